/*
 * Registers shared names with the system and broadcasts messages. A zero from either registration
 * means failure and raises at once, before another call can replace the thread's last error.
 */
#include "WindowMessages.h"

#include "platform/win/OsError.h"

namespace pond::win {

namespace {

UINT registered(UINT number)
{
    if (!number)
        raiseLastOsError();
    return number;
}

} // namespace

UINT registerWindowMessage(const char* name) { return registered(RegisterWindowMessageA(name)); }

UINT registerClipboardFormat(const char* name) { return registered(RegisterClipboardFormatA(name)); }

void broadcastMessage(UINT message, WPARAM wParam, UINT timeoutMs)
{
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(HWND_BROADCAST, message, wParam, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, timeoutMs, &ignored);
}

} // namespace pond::win
