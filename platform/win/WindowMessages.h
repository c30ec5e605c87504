#pragma once
// Names programs share through the system: window messages and clipboard formats registered by
// name (their numbers differ from session to session), and a message to every top-level window.
#include <windows.h>

namespace pond::win {

// The session's number for the name; raises OsError when the system refuses it.
UINT registerWindowMessage(const char* name);
UINT registerClipboardFormat(const char* name);

// Sends `message` to every top-level window with `wParam` and 0 as lParam, and returns once each
// has handled it. A window that does not answer (hung) is skipped, and none is waited for longer
// than `timeoutMs`.
void broadcastMessage(UINT message, WPARAM wParam, UINT timeoutMs);

} // namespace pond::win
