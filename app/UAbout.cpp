#include "UAbout.h"

#include "app/Session.h"
#include "app/Uutils.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Module.h"
#include "resources/resource.h"

#include <algorithm>

namespace pond::app {

TAbout::TAbout() : ui::Dialog(IDD_ABOUT)
{
    commands_.on(IDB_ABOUT_FINISH, [this] { end(IDOK); });
}

TAbout::~TAbout() = default;

void TAbout::onInit()
{
    using ui::scaled;
    setClientSize(328, 156);
    textFont_ = win::createFont("MS Sans Serif", 10);
    SendMessageA(item(IDT_ABOUT_TEXT), WM_SETFONT, reinterpret_cast<WPARAM>(textFont_.get()), TRUE);

    // Pixel layout: text on the left, the picture stretched into 129 by 129 on the right. The text has
    // 160 by 48 pixels; a font that needs another line gets it rather than losing the last words.
    char text[256] = {};
    GetWindowTextA(item(IDT_ABOUT_TEXT), text, sizeof text);
    RECT needed{0, 0, scaled(160), 0};
    {
        win::WindowDC dc(item(IDT_ABOUT_TEXT));
        win::SelectedObject font(dc.get(), textFont_.get());
        DrawTextA(dc.get(), text, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    const int textHeight = std::max<int>(scaled(48), needed.bottom);
    const int versionTop = scaled(12) + textHeight + scaled(12);
    MoveWindow(item(IDT_ABOUT_TEXT), scaled(10), scaled(12), scaled(160), textHeight, TRUE);
    MoveWindow(item(IDT_VERSION_CAPTION), scaled(10), versionTop, scaled(45), scaled(16), TRUE);
    MoveWindow(item(IDT_VERSION), scaled(56), versionTop, scaled(120), scaled(16), TRUE);
    MoveWindow(item(IDC_ABOUT_PICTURE), scaled(190), scaled(12), scaled(129), scaled(129), TRUE);
    MoveWindow(item(IDB_ABOUT_FINISH), scaled(10), scaled(118), scaled(90), scaled(27), TRUE);
    ui::Button(item(IDB_ABOUT_FINISH)).setGlyph(IDB_FINISH);

    version_ = GetVersionInfo(AddBackSlash(session().sysshared) + "\\pondrick.dll", "FileVersion");
    SetWindowTextA(item(IDT_VERSION), version_.c_str());
}

} // namespace pond::app
