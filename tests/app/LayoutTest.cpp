// Every window at the main window's first size and at a large one: the work windows open whole inside
// the main window, every control lies inside its window, and every caption of a static, a button, a
// check box, a radio button and a group box fits its control in the control's own font.
#include "AppFixture.h"

#include "app/UAbout.h"
#include "app/UMain.h"
#include "app/Uindustry.h"
#include "data/DataModule.h"
#include "linkwindows/items/ItemsRes.h"
#include "linkwindows/vendors/UVendorLookup.h"
#include "linkwindows/vendors/Uven.h"
#include "linkwindows/vendors/UvenRes.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Module.h"
#include "platform/win/Registry.h"
#include "pricepush/window/ItemImportRes.h"
#include "resources/resource.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

using namespace pond;
using namespace pond::test;

namespace {

std::string classOf(HWND window)
{
    // A class name longer than 63 characters would be cut; the names compared in these tests are
    // far shorter.
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string captionOf(HWND window)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The caption as drawn: "&x" shows "x", "&&" one "&".
std::string drawnCaption(HWND control)
{
    const std::string text = captionOf(control);
    // A static with SS_NOPREFIX draws its ampersands as they stand, so its text is returned
    // untouched. The class has to be tested first, because the same style bit means BS_BITMAP on a
    // button.
    if (classOf(control) == "Static" && (GetWindowLongA(control, GWL_STYLE) & SS_NOPREFIX))
        return text;
    std::string drawn;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            // Steps over the marker and takes the next character literally, so "Save && &Exit"
            // becomes "Save & Exit". A lone ampersand at the end is dropped.
            if (++i == text.size())
                break;
        }
        drawn += text[i];
    }
    return drawn;
}

BOOL CALLBACK collect(HWND window, LPARAM found)
{
    // Returning TRUE keeps the enumeration going; FALSE would stop it at the first control and
    // leave the rest unchecked.
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

bool shownOnScreen(HWND control)
{
    // IsWindowVisible also looks at the ancestors, so a control on a hidden panel counts as not
    // shown even when its own visible style is set.
    return IsWindowVisible(control) != FALSE;
}

// What of `window` is not shown whole: captions wider or taller than the room their control gives
// them, measured with the control's font (WM_GETFONT), and controls reaching past their parent.
std::vector<std::string> cutOff(HWND window)
{
    std::vector<std::string> found;
    std::vector<HWND> controls;
    // The enumeration goes down through nested panels as well, which is why each control is
    // measured against its own parent below and not against the window passed in.
    EnumChildWindows(window, &collect, reinterpret_cast<LPARAM>(&controls));
    for (HWND control : controls) {
        // A list view's header and editor are the list view's own business.
        if (!shownOnScreen(control) || classOf(GetParent(control)) == "SysListView32")
            continue;
        const std::string name = classOf(control) + " \"" + captionOf(control) + "\"";
        RECT inParent, parentArea;
        GetWindowRect(control, &inParent);
        // Passing two points converts both corners of the rectangle from screen to parent
        // coordinates. The parent's client area starts at 0,0 there, so its right and bottom are
        // its width and height.
        MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&inParent), 2);
        GetClientRect(GetParent(control), &parentArea);
        if (inParent.left < 0 || inParent.top < 0 || inParent.right > parentArea.right ||
            inParent.bottom > parentArea.bottom)
            found.push_back(name + " reaches past its window");

        const bool button = classOf(control) == "Button", label = classOf(control) == "Static";
        if (!button && !label)
            continue;
        const LONG style = GetWindowLongA(control, GWL_STYLE);
        // Buttons and statics use the same low style bits for different meanings, so the mask has
        // to follow the class.
        const LONG type = style & (button ? BS_TYPEMASK : SS_TYPEMASK);
        if (label && type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE &&
            type != SS_LEFTNOWORDWRAP)
            continue; // a picture or a frame
        const std::string text = drawnCaption(control);
        if (text.empty())
            continue;
        RECT client;
        GetClientRect(control, &client);
        HDC dc = GetDC(control);
        // The text must be measured in the font the control draws with, not the one a fresh device
        // context carries. A control that was given no font answers null; the selection then does
        // nothing and the system font stays in place.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
        SIZE extent{};
        // This measures one unbroken line and knows nothing of mnemonics, which is why the markers
        // were taken out of the text beforehand.
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        int room = client.right;
        bool fits = true;
        if (button) {
            switch (type) {
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON: {
                room -= 2 * 4; // the edges and the focus frame
                BITMAP glyph{};
                // A bitmap on the button shares the row with the caption, so its width is taken
                // off too: a client area 80 wide with a glyph 18 wide leaves 80 - 8 - 18 = 54
                // pixels for the text.
                if (HGDIOBJ image = reinterpret_cast<HGDIOBJ>(SendMessageA(control, BM_GETIMAGE, IMAGE_BITMAP, 0));
                    image && GetObjectA(image, sizeof glyph, &glyph))
                    room -= glyph.bmWidth;
                break;
            }
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON:
            case BS_3STATE:
            case BS_AUTO3STATE:
                room -= GetSystemMetrics(SM_CXMENUCHECK) + 4; // the box and the gap after it
                break;
            case BS_GROUPBOX:
                room -= 2 * 8; // the frame's line before and after the caption
                break;
            default:
                // Setting the room to the text's own width makes the width test pass for such
                // buttons; their height is still checked.
                room = extent.cx; // drawn by its owner
            }
            fits = extent.cx <= room && extent.cy <= client.bottom;
        } else {
            fits = extent.cx <= room && extent.cy <= client.bottom;
            // Only these three styles break lines. For SS_SIMPLE and SS_LEFTNOWORDWRAP the
            // one-line measurement is final.
            if (!fits && (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)) {
                // A label that wraps: its words on as many lines as its height holds.
                RECT needed{0, 0, client.right, 0};
                // DT_CALCRECT draws nothing: it grows the bottom to the height of the wrapped
                // lines, and widens the right edge if a single word is broader than the label.
                // Text 150 wide in a label 100 wide and 32 high, at 13 a line, takes two lines, 26
                // high, and fits.
                DrawTextA(dc, text.c_str(), -1, &needed,
                          DT_CALCRECT | DT_WORDBREAK | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
                fits = needed.right <= client.right && needed.bottom <= client.bottom;
                // The message below then gives the wrapped size, not the length of the single
                // line.
                extent = {needed.right, needed.bottom};
            }
        }
        // The control's font must not stay selected in the device context when that is given back.
        SelectObject(dc, old);
        ReleaseDC(control, dc);
        if (!fits)
            found.push_back(name + " needs " + std::to_string(extent.cx) + "x" + std::to_string(extent.cy) +
                            " pixels, has " + std::to_string(room) + "x" + std::to_string(client.bottom));
    }
    return found;
}

// Runs `action` on the next modal dialog of ours once it shows, from inside its own loop.
std::function<void(ui::Dialog&)>& dialogAction()
{
    // A timer callback has no argument for its caller's data, so the action waits in this one
    // slot. Only one can be pending: a second one set before the dialog shows replaces the first.
    static std::function<void(ui::Dialog&)> action;
    return action;
}

void CALLBACK driveDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    // Until a dialog is current and visible the callback does nothing and the timer simply fires
    // again, so slow opening does no harm.
    ui::Dialog* dialog = ui::Dialog::current();
    if (dialog && dialog->hwnd() && IsWindowVisible(dialog->hwnd())) {
        // The timer goes first: an action that runs a message loop of its own would otherwise be
        // entered a second time.
        KillTimer(nullptr, timer);
        // The action is moved to a local before it runs, so it may itself set the action for a
        // further dialog.
        auto action = std::move(dialogAction());
        action(*dialog);
    }
}

void whenDialogShown(std::function<void(ui::Dialog&)> action)
{
    dialogAction() = std::move(action);
    // Call this before opening the dialog, because the opening call blocks. The timer belongs to
    // no window; the dialog's own message loop dispatches it, which puts the action inside that
    // loop.
    SetTimer(nullptr, 0, 30, &driveDialog);
}

// Brings up the main window over a freshly laid down host for each test, and provides the opening
// and closing of work windows with the checks common to both tests.
class LayoutTest : public AppTest {
protected:
    LayoutTest()
    {
        // These keys are cleared before the windows exist, so that nothing an earlier run left
        // there can affect them, and again at the end.
        for (const char* key : {"Software\\Norvane\\items", "Software\\Norvane\\ven", "Software\\Norvane\\ItemImport"})
            win::RegistryKey::deleteCurrentUserTree(key);
        // The host's folders have to be there before the main window is constructed, since its
        // constructor already lays down the data store.
        host.layDown();
        main = std::make_unique<app::TMain1>();
        main->FormCreate();
    }
    ~LayoutTest() override
    {
        // A failed test may leave a work window open. It is destroyed directly, without WM_CLOSE,
        // before the main window object goes; the data module is freed last.
        for (HWND child : main->children())
            DestroyWindow(child);
        main.reset();
        data::FreeDMKATLEX();
        for (const char* key : {"Software\\Norvane\\items", "Software\\Norvane\\ven", "Software\\Norvane\\ItemImport"})
            win::RegistryKey::deleteCurrentUserTree(key);
    }

    // Opens the work window of the menu command and checks it lies whole inside the client area.
    HWND openWorkWindow(int command)
    {
        // The command is sent, not posted, so its handler has finished on return; the messages it
        // left in the queue are then worked off before anything is measured.
        SendMessageA(main->hwnd(), WM_COMMAND, command, 0);
        main->processPendingMessages();
        std::vector<HWND> children = main->children();
        if (children.size() != 1) {
            ADD_FAILURE() << "command " << command << " opened " << children.size() << " windows "
                          << (shown.errors.empty() ? "" : shown.errors.front());
            // Callers skip the window on null and go on to the next one, so one that fails to open
            // does not hide the results of the others.
            return nullptr;
        }
        RECT placed, area;
        GetWindowRect(children[0], &placed);
        MapWindowPoints(nullptr, main->client(), reinterpret_cast<POINT*>(&placed), 2);
        GetClientRect(main->client(), &area);
        EXPECT_GE(placed.left, 0);
        EXPECT_GE(placed.top, 0);
        EXPECT_LE(placed.right, area.right) << "wider than the main window's client area";
        EXPECT_LE(placed.bottom, area.bottom) << "taller than the main window's client area";
        return children[0];
    }

    void close(HWND window)
    {
        SendMessageA(window, WM_CLOSE, 0, 0);
        main->processPendingMessages();
        // The next work window depends on this: the commands that open one are refused while
        // another child window is open.
        EXPECT_EQ(main->childCount(), 0);
    }

    std::unique_ptr<app::TMain1> main;
};

TEST_F(LayoutTest, EveryWindowShowsItsControlsWholeAtTheFirstSizeAndALargeOne)
{
    struct Size {
        const char* name;
        int width, height; // 0: the main window's first size
    };
    // The first size has to come first, because nothing sets the main window back once it has been
    // enlarged.
    for (const Size& size : {Size{"first size", 0, 0}, Size{"1280x860", 1280, 860}}) {
        SCOPED_TRACE(size.name);
        if (size.width)
            SetWindowPos(main->hwnd(), nullptr, 0, 0, size.width, size.height, SWP_NOZORDER | SWP_NOMOVE);
        ShowWindow(main->hwnd(), SW_SHOWNORMAL);
        main->processPendingMessages();
        RECT frame;
        GetWindowRect(main->hwnd(), &frame);
        // The first width is scaled with the display, whereas the large size is given in plain
        // pixels and expected back unchanged.
        EXPECT_EQ(frame.right - frame.left, size.width ? size.width : ui::scaled(746));

        for (int command : {IDM_ITEM_LINKS, IDM_VENDOR_LINKS, IDM_SEND_TO_POIV}) {
            HWND window = openWorkWindow(command);
            if (!window)
                continue;
            SCOPED_TRACE(captionOf(window));
            // Comparing with an empty list, instead of asking whether it is empty, makes a failure
            // print every control that is cut off.
            EXPECT_EQ(cutOff(window), std::vector<std::string>{});
            if (command == IDM_VENDOR_LINKS) {
                // This entry stays unless the action runs, so a lookup that never appears fails
                // the comparison instead of passing with an empty list.
                std::vector<std::string> inLookup{"(not shown)"};
                whenDialogShown([&](ui::Dialog& lookup) {
                    inLookup = cutOff(lookup.hwnd());
                    // Without this the call that opened the dialog would not return.
                    lookup.end(IDCANCEL);
                });
                links::ven->venlookDropDown();
                EXPECT_EQ(inLookup, std::vector<std::string>{}) << "the vendor lookup";
            }
            close(window);
        }

        std::vector<std::string> inAbout{"(not shown)"}, inIndustry{"(not shown)"};
        whenDialogShown([&](ui::Dialog& about) {
            inAbout = cutOff(about.hwnd());
            about.end(IDCANCEL);
        });
        app::TAbout().runModal(main->hwnd());
        EXPECT_EQ(inAbout, std::vector<std::string>{}) << "the About box";
        whenDialogShown([&](ui::Dialog& industry) {
            inIndustry = cutOff(industry.hwnd());
            industry.end(IDCANCEL);
        });
        app::Tindustry::choose({"Electrical", "Plumbing", "HVAC"}, main->hwnd());
        EXPECT_EQ(inIndustry, std::vector<std::string>{}) << "the industry dialog";
    }
}

TEST_F(LayoutTest, TheWorkWindowsLayTheirControlsOutAsTheyAreResized)
{
    ShowWindow(main->hwnd(), SW_MAXIMIZE);
    main->processPendingMessages();
    struct Window {
        int command;
        int grower; // the control that takes the room: a grid, or the summary in its panel
    };
    for (const Window& w : {Window{IDM_ITEM_LINKS, IDL_ITEMS_LINKS}, Window{IDM_VENDOR_LINKS, IDL_VEN_LINKS},
                            Window{IDM_SEND_TO_POIV, IDE_SUMMARY}}) {
        HWND window = openWorkWindow(w.command);
        if (!window)
            continue;
        SCOPED_TRACE(captionOf(window));
        MINMAXINFO limits{};
        // Asks the window itself for its smallest size, so the test follows the window's own limit
        // and holds no copy of the numbers.
        SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        HWND grower = GetDlgItem(window, w.grower);
        // GetDlgItem looks at direct children only. Where the control sits in a panel, that panel
        // is a child dialog, found by the system's dialog class name.
        if (!grower)
            grower = GetDlgItem(FindWindowExA(window, nullptr, "#32770", nullptr), w.grower);
        ASSERT_NE(grower, nullptr);
        RECT small, large;
        SetWindowPos(window, nullptr, 0, 0, limits.ptMinTrackSize.x, limits.ptMinTrackSize.y, SWP_NOZORDER | SWP_NOMOVE);
        EXPECT_EQ(cutOff(window), std::vector<std::string>{}) << "at its smallest size";
        GetWindowRect(grower, &small);
        // Grows from the smallest size by 300 across and 200 down, the amounts the comparisons
        // below rely on.
        SetWindowPos(window, nullptr, 0, 0, limits.ptMinTrackSize.x + 300, limits.ptMinTrackSize.y + 200,
                     SWP_NOZORDER | SWP_NOMOVE);
        EXPECT_EQ(cutOff(window), std::vector<std::string>{}) << "larger";
        GetWindowRect(grower, &large);
        EXPECT_GT(large.right - large.left, small.right - small.left);
        // All the height added, and more where the top bar's buttons went from two rows onto one.
        EXPECT_GE(large.bottom - large.top - (small.bottom - small.top), 200);
        close(window);
    }
}

} // namespace
