#pragma once
// A catalog selection handed to the add-on's main window as a catalog application hands it over: the
// text on the clipboard in the link's format, then the link message. False when the clipboard could
// not be opened within two seconds (another program held it).
#include "app/UMain.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace pond::test {

inline bool handOverSelection(app::TMain1& main, const std::string& text)
{
    for (int tries = 0; !OpenClipboard(main.hwnd()); ++tries) {
        if (tries == 100)
            return false;
        Sleep(20);
    }
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    SetClipboardData(main.links.CF_MyFormat, memory);
    CloseClipboard();
    SendMessageA(main.hwnd(), main.links.WM_Link_Performed, 0, 0);
    main.processPendingMessages();
    return true;
}

} // namespace pond::test
