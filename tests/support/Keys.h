#pragma once
// A key as typed: posted to the focused control and taken through the frame's loop, as the user's
// keyboard would deliver it.
#include "platform/ui/Mdi.h"

#include <windows.h>

namespace pond::test {

inline void pressKey(ui::MdiFrame& frame, UINT key)
{
    HWND focus = GetFocus();
    PostMessageA(focus, WM_KEYDOWN, key, 1);
    PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
    frame.processPendingMessages();
}

} // namespace pond::test
