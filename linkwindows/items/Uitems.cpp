/*
 * Builds the item link window and handles its layout, commands and closing. open checks that the
 * tables exist, then the constructor makes the window, its controls and its grids, and FormCreate
 * opens the tables, attaches the models and records the anchors before it lays the window out.
 * registerCommands ties the ids of buttons and menu items to their handlers, while onMessage deals
 * with sizing and closing. The steps depend on that order, since the layout needs the anchors and
 * the anchors need the handles of finished controls.
 */
#include "linkwindows/items/Uitems.h"

#include "linkwindows/items/ItemsRes.h"
#include "platform/core/Errors.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Module.h"
#include "platform/win/Menu.h"

#include <commctrl.h>

namespace pond::links {

namespace {

using ui::scaled;

// The layout, in pixels at 96 DPI. The top bar's buttons take as many rows as the width needs; under
// them the grids and the bottom bar are anchored in an area of kAreaWidth by kAreaHeight: the host
// grid keeps its width, the link grid takes the spare room, the bottom bar stays at the bottom.
constexpr int kAreaWidth = 680, kAreaHeight = 300, kHostPanel = 290;
constexpr int kButtonHeight = 25, kNavigatorButton = 25, kMargin = 8, kGap = 4;
// From top to bottom at 96 DPI: the grids end at 300 - 89 = 211, the bar's buttons take 219 to
// 244, the counts 250 to 266 and the progress bar 276 to 292.
constexpr int kGridBottom = kAreaHeight - 89, kBarTop = kGridBottom + kMargin;

HWND createControl(HWND parent, const char* className, const char* text, DWORD style, int id, HFONT font)
{
    HWND control = CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ui::moduleInstance(), nullptr);
    if (!control)
        throw Error(std::string("Could not create the control \"") + text + "\"");
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

} // namespace

Titems& Titems::open(ui::MdiFrame& frame, data::TDMKATLEX& dm, WindowPlacement placement)
{
    // trreject must exist too, though FormCreate opens only the other five.
    for (db::Table* table : {dm.venitm.get(), dm.katlex.get(), dm.items.get(), dm.katlexvendors.get(), dm.TRImportlu.get(),
                             dm.trreject.get()})
        if (!table)
            throw Error("The item link file cannot be shown: the add-on's data files are not open");
    return *new Titems(frame, dm, std::move(placement));
}

Titems::Titems(ui::MdiFrame& frame, data::TDMKATLEX& dm, WindowPlacement placement)
    : dm_(dm), hostModel_(*dm.items), linkModel_(*dm.katlex), detailModel_(*dm.TRImportlu),
      placement_(std::move(placement))
{
    registerCommands();
    // The font is the frame's own or, when the frame reports none, a stock font; either way it is
    // borrowed and must not be deleted here.
    font_ = reinterpret_cast<HFONT>(SendMessageA(frame.hwnd(), WM_GETFONT, 0, 0));
    if (!font_)
        font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    createChild(frame, kCaption, {kSmallestWidth, kSmallestHeight},
                WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_THICKFRAME);
    // The MDI client gives every child a minimise box; this window has none.
    SetWindowLongA(hwnd(), GWL_STYLE, GetWindowLongA(hwnd(), GWL_STYLE) & ~WS_MINIMIZEBOX);
    // The changed style shows in the caption only after SWP_FRAMECHANGED has the frame worked out
    // again; the other flags leave place, size and order alone.
    SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // Should a step fail, the window base's destructor takes the window down with the object, and
    // the error reaches the command that opened it.
    createControls();
    createGrids();
    FormCreate();
    FormShow();
}

void Titems::createControls()
{
    HWND self = hwnd();
    // Creation order is the Tab order: the top bar, the grids, the navigators, the buttons.
    struct TopButton {
        int id;
        const char* text;
        int help;
    };
    for (const TopButton& b : {TopButton{IDB_ITEMS_AUTORECONCILE, "&Auto Reconcile Items", kHelpAutoReconcile},
                               TopButton{IDB_ITEMS_UPC, "Use &UPC Itemcode as TS Item Code", kHelpUpc},
                               TopButton{IDB_ITEMS_CATALOG, "Use &Vendor Catalog No as TS Item Code", kHelpCatalog},
                               TopButton{IDB_ITEMS_FULL_UPC, "Use &Full UPC code as TS Item Code", kHelpFullUpc},
                               TopButton{IDB_ITEMS_SUGGEST, "&Suggest Links", kHelpSuggest}})
        SetWindowContextHelpId(createControl(self, "BUTTON", b.text, WS_TABSTOP | BS_PUSHBUTTON, b.id, font_), b.help);
}

// Places the buttons from left to right, starts a new row when one would cross the right margin,
// and returns where the anchored area begins. At 96 DPI one row gives 8 + 25 + 8 = 41 and two rows
// give 70.
int Titems::layOutTopBar(int width)
{
    int left = scaled(kMargin), top = scaled(kMargin);
    for (int id : {IDB_ITEMS_AUTORECONCILE, IDB_ITEMS_UPC, IDB_ITEMS_CATALOG, IDB_ITEMS_FULL_UPC, IDB_ITEMS_SUGGEST}) {
        const int buttonWidth = ui::fittedButtonWidth(control(id), scaled(75));
        // A button that is first in its row stays there however narrow the window is; without the
        // first test it would move down and leave an empty row above.
        if (left > scaled(kMargin) && left + buttonWidth > width - scaled(kMargin)) {
            left = scaled(kMargin);
            top += scaled(kButtonHeight + kGap);
        }
        MoveWindow(control(id), left, top, buttonWidth, scaled(kButtonHeight), TRUE);
        left += buttonWidth + scaled(kGap);
    }
    return top + scaled(kButtonHeight + kMargin);
}

// Must run after all controls are created, because the anchors take their handles. The rectangles
// are measured from the area under the top bar, not from the window's client area.
void Titems::setUpLayout()
{
    using ui::kAnchorBottom, ui::kAnchorLeft, ui::kAnchorRight, ui::kAnchorTop;
    auto at = [](int left, int top, int right, int bottom) {
        return RECT{scaled(left), scaled(top), scaled(right), scaled(bottom)};
    };
    anchors_.setDesign({scaled(kAreaWidth), scaled(kAreaHeight)});
    anchors_.add(hostGrid.hwnd(), at(0, 0, kHostPanel, kGridBottom), kAnchorLeft | kAnchorTop | kAnchorBottom);
    anchors_.add(linkGrid.hwnd(), at(kHostPanel, 0, kAreaWidth, kGridBottom), ui::kAnchorAll);
    const unsigned bottomLeft = kAnchorLeft | kAnchorBottom, bottomRight = kAnchorRight | kAnchorBottom;
    const int countTop = kBarTop + kNavigatorButton + 6, linkLeft = kHostPanel + kMargin;
    // At the design width and 96 DPI the six buttons end at 158 and the link navigator's eight at
    // 498, ten pixels short of Finish at 508.
    anchors_.add(hostNavigator.hwnd(), at(kMargin, kBarTop, kMargin + 6 * kNavigatorButton, kBarTop + kNavigatorButton),
                 bottomLeft);
    anchors_.add(hostCount, at(kMargin, countTop, kHostPanel - kMargin, countTop + 16), bottomLeft);
    anchors_.add(linkNavigator.hwnd(),
                 at(linkLeft, kBarTop, linkLeft + 8 * kNavigatorButton, kBarTop + kNavigatorButton), bottomLeft);
    anchors_.add(linkCount, at(linkLeft, countTop, kAreaWidth - kMargin, countTop + 16), bottomLeft | kAnchorRight);
    anchors_.add(control(IDB_ITEMS_FINISH),
                 at(kAreaWidth - 2 * 80 - kMargin - 4, kBarTop, kAreaWidth - 80 - kMargin - 4, kBarTop + kButtonHeight),
                 bottomRight);
    anchors_.add(control(IDB_ITEMS_HELP),
                 at(kAreaWidth - 80 - kMargin, kBarTop, kAreaWidth - kMargin, kBarTop + kButtonHeight), bottomRight);
    anchors_.add(progress.hwnd(), at(kMargin, kAreaHeight - 8 - 16, kAreaWidth - kMargin, kAreaHeight - 8),
                 bottomLeft | kAnchorRight);
}

void Titems::layout()
{
    RECT client;
    GetClientRect(hwnd(), &client);
    linkGrid.closeDetail(); // it would stay where the row was
    // The top bar comes first because its height depends on the width, and the anchored area gets
    // what is left below it.
    const int top = layOutTopBar(client.right);
    anchors_.apply(RECT{0, top, client.right, client.bottom});
}

void Titems::FormCreate()
{
    for (db::Table* table : {dm_.venitm.get(), dm_.katlex.get(), dm_.items.get(), dm_.katlexvendors.get(),
                             dm_.TRImportlu.get()})
        if (!table->active())
            table->open();
    hostGrid.setModel(&hostModel_);
    linkGrid.setModel(&linkModel_);
    detailGrid.setModel(&detailModel_);
    hostNavigator.setGrid(&hostGrid);
    linkNavigator.setGrid(&linkGrid);
    setUpLayout();
    runs_.repaintGrids = [this] {
        hostGrid.repaint();
        linkGrid.repaint();
    };
    // The anchors are in place by now, since a resize while the placement loads runs layout()
    // through WM_SIZE. The layout() below covers the case where no size change came.
    if (placement_.load)
        placement_.load(hwnd(), "items");
    else
        ShowWindow(hwnd(), SW_SHOWNORMAL);
    layout();
}

void Titems::FormShow() { itemlbl(); }

void Titems::itemlbl()
{
    SetWindowTextA(hostCount, ("No. Of Timberline Items- " + std::to_string(dm_.items->recordCount())).c_str());
    SetWindowTextA(linkCount, ("No. Of KATLEX Items - " + std::to_string(dm_.katlex->recordCount())).c_str());
}

void Titems::FormClose()
{
    if (placement_.save)
        placement_.save(hwnd(), "items");
}

// Goes through WM_CLOSE, so Finish gets the same check for unposted edits as the caption's close
// button, and posting lets the click end before the window goes.
void Titems::btncloseClick() { PostMessageA(hwnd(), WM_CLOSE, 0, 0); }

void Titems::btnHelpClick() { ui::helpRouter().showContext(kHelpWindow); }

void Titems::registerCommands()
{
    commands_.on(IDB_ITEMS_AUTORECONCILE, [this] { autoreconcileClick(); });
    commands_.on(IDB_ITEMS_UPC, [this] { btnupcClick(); });
    commands_.on(IDB_ITEMS_CATALOG, [this] { btntravenClick(); });
    commands_.on(IDB_ITEMS_FULL_UPC, [this] { btnFullUPCClick(); });
    commands_.on(IDB_ITEMS_FINISH, [this] { btncloseClick(); });
    commands_.on(IDB_ITEMS_HELP, [this] { btnHelpClick(); });
    commands_.on(IDM_ITEMS_DELETE_ALL, [this] { deleteallClick(); });
    commands_.on(IDB_ITEMS_SUGGEST, [this] { suggestClick(); });
    commands_.on(IDM_ITEMS_UNDO_ACCEPT, [this] { undoAcceptClick(); });
    commands_.on(IDOK, [this] { pressFocusedButton(); });
    commands_.on(IDCANCEL, [] {}); // Escape leaves the window open: "&Finish" closes it
}

// Enter reaches the window as IDOK: it presses the button that has the focus, as in a dialog.
void Titems::pressFocusedButton()
{
    HWND focus = GetFocus();
    char className[16] = {};
    // IsChild leaves out buttons of other windows, and with the focus on anything but a button
    // nothing happens. BM_CLICK makes the button notify its parent, so the press takes the same
    // path as a mouse click.
    if (focus && IsChild(hwnd(), focus) && GetClassNameA(focus, className, sizeof className) &&
        lstrcmpiA(className, "Button") == 0)
        SendMessageA(focus, BM_CLICK, 0, 0);
}

void Titems::showPopup(POINT screen)
{
    win::Menu menu(LoadMenuA(ui::moduleInstance(), MAKEINTRESOURCEA(IDR_ITEMS_POPUP)));
    if (!menu)
        return;
    if (screen.x == -1 && screen.y == -1) { // from the keyboard: at the grid's corner
        RECT r;
        GetWindowRect(linkGrid.hwnd(), &r);
        screen = {r.left + 8, r.top + 8};
    }
    // TrackPopupMenu needs a pop-up, which is the first submenu of the loaded menu. Without
    // TPM_RETURNCMD the choice arrives at this window as WM_COMMAND, as a button's click does.
    TrackPopupMenu(GetSubMenu(menu.get(), 0), TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, hwnd(), nullptr);
}

LRESULT Titems::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE: {
        LRESULT result = MdiChild::onMessage(message, wParam, lParam);
        // WM_SIZE can come while the window is being created, before there are controls to move,
        // hence the test of hostCount; a minimised window has no room to lay out.
        if (wParam != SIZE_MINIMIZED && hostCount)
            layout();
        return result;
    }
    case WM_GETMINMAXINFO: {
        LRESULT result = MdiChild::onMessage(message, wParam, lParam);
        // The base fills in the limits first and only the smallest size is replaced, so its values
        // for a maximised child stay.
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {scaled(kSmallestWidth), scaled(kSmallestHeight)};
        return result;
    }
    case WM_CLOSE:
        // What a grid row holds unposted is written first; refused, the window stays open.
        if (!detailGrid.postPendingEdit() || !linkGrid.postPendingEdit())
            return 0;
        // Comes after both grids have posted, so a refused close saves no placement, and before
        // the base handles WM_CLOSE, while the window handle is still valid.
        FormClose();
        break;
    }
    return MdiChild::onMessage(message, wParam, lParam);
}

} // namespace pond::links
