#include "Uutils.h"

#include "platform/win/IniFile.h"
#include "platform/win/Registry.h"

#include <shellapi.h>

#include <cstdio>
#include <vector>

namespace pond::app {

namespace {

// The three defaults take their values at the first placement loaded.
int DefLeft = 0, DefHeight = 0, DefWidth = 0;

const char* const kPlacementKey = "Software\\Norvane\\";

// Positions and sizes of windows lie far inside this range; a value outside it is not one we wrote,
// and would overflow the clamping below.
constexpr int kPlacementLimit = 32767;

// A missing value, text that is no integer and a number out of range all give the fallback:
// "40000" is treated as if nothing were stored.
int storedInteger(const win::RegistryKey& key, const char* name, int fallback)
{
    int value = 0;
    std::optional<std::string> text = key.readString(name);
    if (!text || !win::parseInteger(*text, value) || value < -kPlacementLimit || value > kPlacementLimit)
        return fallback;
    return value;
}

bool isMdiChild(HWND form) { return (GetWindowLongA(form, GWL_EXSTYLE) & WS_EX_MDICHILD) != 0; }

// The window's outer rectangle, relative to its parent's client area for a child window.
RECT placement(HWND form)
{
    RECT r;
    GetWindowRect(form, &r);
    // GetParent also returns the owner of a top-level window, so the WS_CHILD test is needed to
    // keep such a window in screen coordinates. The rectangle is mapped as two points.
    if (HWND parent = GetParent(form); parent && (GetWindowLongA(form, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Asks the window itself for its minimum. The structure starts at zero, so a window that leaves it
// alone sets no lower bound.
SIZE smallestSize(HWND form)
{
    MINMAXINFO limits{};
    SendMessageA(form, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    return {limits.ptMinTrackSize.x, limits.ptMinTrackSize.y};
}

// The main window of an MDI child: client area -> frame.
HWND mainWindowOf(HWND child)
{
    HWND client = GetParent(child);
    return client ? GetParent(client) : nullptr;
}

} // namespace

std::string GetVersionInfo(const std::string& fileName, const std::string& name)
{
    const std::string fallback = "7,0,0,0";
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(fileName.c_str(), &ignored);
    if (size == 0)
        return fallback;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(fileName.c_str(), 0, size, data.data()))
        return fallback;
    struct Translation {
        WORD language, codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation))
        return fallback;
    // Language and code page are four hex digits each: 0x0409 with code page 1252 (0x04e4) selects
    // the block "040904e4".
    char block[128];
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\%s", translations[0].language,
                  translations[0].codePage, name.c_str());
    char* value = nullptr;
    if (!VerQueryValueA(data.data(), block, reinterpret_cast<void**>(&value), &length) || !value || length == 0)
        return fallback;
    // The reported length can include the terminating zero; strnlen leaves it out and never reads
    // past the value.
    return std::string(value, strnlen(value, length));
}

void ExecuteFile(const std::string& fileName, HWND parent)
{
    ShellExecuteA(parent, nullptr, fileName.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void positiononload(HWND form, const std::string& name)
{
    if (DefLeft == 0)
        DefLeft = 10;
    if (DefHeight == 0)
        DefHeight = 400;
    if (DefWidth == 0)
        DefWidth = 600;

    win::RegistryKey key = win::RegistryKey::readCurrentUser(kPlacementKey + name);
    int top = storedInteger(key, "Top", 0);
    if (top < 0)
        top = 0;
    int left = storedInteger(key, "Left", DefLeft);
    if (left < 0)
        left = 0;
    int height = storedInteger(key, "Height", DefHeight);
    int width = storedInteger(key, "Width", DefWidth);
    if (isMdiChild(form)) {
        RECT main{};
        GetWindowRect(mainWindowOf(form), &main);
        int mainHeight = main.bottom - main.top, mainWidth = main.right - main.left;
        if (top + height > mainHeight - 100)
            height = mainHeight - 100 - top;
        if (left + width > mainWidth - 30)
            width = mainWidth - 30 - left;
    }
    SIZE smallest = smallestSize(form);
    height = std::max<int>(height, smallest.cy);
    width = std::max<int>(width, smallest.cx);
    if (isMdiChild(form)) {
        // Opened whole inside the main window's client area: a larger window shrinks to it, down to
        // its smallest size, and one that would reach past its right or bottom edge moves in.
        RECT area{};
        GetClientRect(GetParent(form), &area);
        width = std::max<int>(std::min<int>(width, area.right), smallest.cx);
        height = std::max<int>(std::min<int>(height, area.bottom), smallest.cy);
        left = std::max(0, std::min<int>(left, area.right - width));
        top = std::max(0, std::min<int>(top, area.bottom - height));
    }
    bool maximised = storedInteger(key, "Initmax", 0) != 0;

    // The normal placement first, so that restoring a maximised window brings back the stored one.
    ShowWindow(form, SW_SHOWNORMAL);
    SetWindowPos(form, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (maximised)
        ShowWindow(form, SW_MAXIMIZE);
}

void positiononclose(HWND form, const std::string& name)
{
    win::RegistryKey key = win::RegistryKey::createCurrentUser(kPlacementKey + name);
    // A maximised window stores only the flag. Its rectangle would be the maximised one and would
    // overwrite the normal placement kept from an earlier close.
    if (IsZoomed(form)) {
        key.writeString("Initmax", "1");
        return;
    }
    // For a child window these are parent client coordinates, the same ones SetWindowPos takes
    // when the placement is loaded.
    RECT r = placement(form);
    key.writeString("Initmax", "0");
    key.writeString("Top", std::to_string(r.top));
    key.writeString("Left", std::to_string(r.left));
    key.writeString("Height", std::to_string(r.bottom - r.top));
    key.writeString("Width", std::to_string(r.right - r.left));
}

} // namespace pond::app
