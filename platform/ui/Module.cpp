/*
 * Finds the module this code is linked into and scales 96-DPI pixels to the screen, working out
 * module and DPI once each.
 */
#include "Module.h"

#include "platform/win/Gdi.h"

namespace pond::ui {

HINSTANCE moduleInstance()
{
    static HMODULE module = [] {
        HMODULE found = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&moduleInstance), &found);
        return found;
    }();
    return module;
}

int scaled(int pixels)
{
    static int dpi = [] {
        const int value = win::screenPixelsPerInch();
        return value > 0 ? value : 96;
    }();
    // At 144 DPI, 10 becomes 15.
    return MulDiv(pixels, dpi, 96);
}

} // namespace pond::ui
