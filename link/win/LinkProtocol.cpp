#include "link/win/LinkProtocol.h"

#include "platform/win/OsError.h"

namespace pond::link {

namespace {

UINT registered(UINT number)
{
    if (!number)
        win::raiseLastOsError();
    return number;
}

// Per window: long enough for a busy catalog application, short enough that a stuck one cannot hold
// the add-on.
const UINT kBroadcastTimeoutMs = 5000;

} // namespace

LinkMessages LinkMessages::registerAll()
{
    LinkMessages names;
    names.WM_Link_Request = registered(RegisterWindowMessageA("RUD Automated LINK Request"));
    names.WM_Link_Performed = registered(RegisterWindowMessageA("RUD Automated LINK Performed"));
    names.WM_Link_Cancelled = registered(RegisterWindowMessageA("RUD Automated LINK Canceled"));
    names.CF_MyFormat = registered(RegisterClipboardFormatA("RUD LINK Ver 1.0"));
    return names;
}

void broadcastLinkMessage(UINT message, HWND window)
{
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(HWND_BROADCAST, message, reinterpret_cast<WPARAM>(window), 0,
                        SMTO_NORMAL | SMTO_ABORTIFHUNG, kBroadcastTimeoutMs, &ignored);
}

} // namespace pond::link
