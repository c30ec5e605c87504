#pragma once
// A menu loaded or created for a while (a pop-up menu), destroyed when its owner lets go of it. A
// menu a window holds as its menu bar goes with the window instead.
#include "Handle.h"

#include <windows.h>

namespace pond::win {

struct MenuTraits {
    using Type = HMENU;
    static Type null() { return nullptr; }
    static void release(Type menu) { DestroyMenu(menu); }
};

using Menu = UniqueHandle<MenuTraits>;

} // namespace pond::win
