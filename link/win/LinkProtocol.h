#pragma once
// The catalog link's names as every program of the link registers them: three window messages and the
// clipboard format of the selection text. The numbers differ from session to session.
#include "platform/win/WindowMessages.h"

namespace pond::link {

struct LinkMessages {
    UINT WM_Link_Request = 0;   // "RUD Automated LINK Request": wParam, the window to link back to
    UINT WM_Link_Performed = 0; // "RUD Automated LINK Performed": a selection is on the clipboard
    UINT WM_Link_Cancelled = 0; // "RUD Automated LINK Canceled": wParam, the window ending the link
    UINT CF_MyFormat = 0;       // "RUD LINK Ver 1.0": zero-terminated ANSI selection text

    // Raises OsError when the system refuses a name.
    static LinkMessages registerAll();
};

// Sends to every top-level window with `window` as wParam and 0 as lParam, and returns once each has
// handled it. A window that does not answer (hung) is skipped rather than waited for.
void broadcastLinkMessage(UINT message, HWND window);

} // namespace pond::link
