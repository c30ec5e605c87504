/*
 * Opens the item link window inside the main frame and connects its grids, buttons and counts to
 * the tables of the data module. The constructor goes through fixed stages: the window, its
 * controls, its grids, then FormCreate() to open the tables, attach the models and lay everything
 * out, and FormShow() to write the counts. From then on onMessage() directs the work: commands go
 * to the click handlers, a new size leads to layout(), and closing saves the placement before the
 * base class acts on it.
 */
#include "links/items/Uitems.h"

#include "links/items/ItemsRes.h"
#include "platform/core/Errors.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Module.h"

#include <commctrl.h>

namespace pond::links {

namespace {

using ui::scaled;

// The layout, in pixels at 96 DPI.
constexpr int kTopBar = 41, kLeftPanel = 345, kBottomBar = 89;
constexpr int kButtonHeight = 25, kNavigatorButton = 25, kMargin = 8;


// Created without a size, since layout() places it later. An error here leaves through the
// constructor, so no window with a missing control stays open.
HWND createControl(HWND parent, const char* className, const char* text, DWORD style, int id, HFONT font)
{
    HWND control = CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ui::moduleInstance(), nullptr);
    if (!control)
        throw Error(std::string("Could not create the control \"") + text + "\"");
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// Takes unscaled numbers and scales them itself, whereas the setBounds calls in layout() are
// handed numbers that are already scaled.
void place(HWND control, int left, int top, int width, int height)
{
    MoveWindow(control, scaled(left), scaled(top), scaled(width), scaled(height), TRUE);
}

// The last two arguments are edges, not a width and a height as in place().
RECT bounds(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

} // namespace

Titems& Titems::open(ui::MdiFrame& frame, data::TDMKATLEX& dm, WindowPlacement placement)
{
    // Has to come before the constructor, whose initialisers already dereference the tables for
    // the models. Only the pointers are tested; a table that is merely closed is opened in
    // FormCreate().
    for (db::Table* table : {dm.venitm.get(), dm.katlex.get(), dm.items.get(), dm.katlexvendors.get(), dm.TRImportlu.get()})
        if (!table)
            throw Error("The item link file cannot be shown: the add-on's data files are not open");
    return *new Titems(frame, dm, std::move(placement));
}

Titems::Titems(ui::MdiFrame& frame, data::TDMKATLEX& dm, WindowPlacement placement)
    : dm_(dm), hostModel_(*dm.items), linkModel_(*dm.katlex), detailModel_(*dm.TRImportlu),
      placement_(std::move(placement))
{
    // A window that uses the system font answers WM_GETFONT with null, hence the stock font below.
    // Neither font is created here, so neither is this window's to delete.
    font_ = reinterpret_cast<HFONT>(SendMessageA(frame.hwnd(), WM_GETFONT, 0, 0));
    if (!font_)
        font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    createChild(frame, kCaption, {kSmallestWidth, kSmallestHeight},
                WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_THICKFRAME);
    // The MDI client gives every child a minimise box; this window has none.
    SetWindowLongA(hwnd(), GWL_STYLE, GetWindowLongA(hwnd(), GWL_STYLE) & ~WS_MINIMIZEBOX);
    // Windows keeps the old frame after a style change until SWP_FRAMECHANGED makes it work the
    // frame out again; the other flags leave place, size and stacking alone.
    SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // Should a step fail, the window base's destructor takes the window down with the object, and
    // the error reaches the command that opened it.
    createControls();
    createGrids();
    // Needs the grids to exist for their models; FormShow() in turn reads record counts from the
    // tables opened here.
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
    // Each entry ties a button's id to its text and help number; the same id has to appear in
    // layout() for its place and in command() for its action.
    for (const TopButton& b : {TopButton{IDB_ITEMS_AUTORECONCILE, "&Auto Reconcile Items", kHelpAutoReconcile},
                               TopButton{IDB_ITEMS_UPC, "Use &UPC Itemcode as TS Item Code", kHelpUpc},
                               TopButton{IDB_ITEMS_CATALOG, "Use &Vendor Catalog No as TS Item Code", kHelpCatalog},
                               TopButton{IDB_ITEMS_FULL_UPC, "Use &Full UPC code as TS Item Code", kHelpFullUpc}})
        SetWindowContextHelpId(createControl(self, "BUTTON", b.text, WS_TABSTOP | BS_PUSHBUTTON, b.id, font_), b.help);
}

// At 144 DPI, where scaled(96) is 144, a client area 1500 pixels wide is laid out as 1000.
void Titems::layout()
{
    RECT client;
    GetClientRect(hwnd(), &client);
    // Laid out in 96-DPI pixels, so the client size goes back to them first.
    const int width = MulDiv(client.right, 96, scaled(96)), height = MulDiv(client.bottom, 96, scaled(96));

    int left = kMargin;
    // The two arrays run in parallel, so a width belongs to the id at the same position. With gaps
    // of 4 the buttons start at 8, 152, 366 and 605.
    const int buttonWidths[] = {140, 210, 235, 215};
    const int ids[] = {IDB_ITEMS_AUTORECONCILE, IDB_ITEMS_UPC, IDB_ITEMS_CATALOG, IDB_ITEMS_FULL_UPC};
    for (int i = 0; i < 4; ++i) {
        place(control(ids[i]), left, (kTopBar - kButtonHeight) / 2, buttonWidths[i], kButtonHeight);
        left += buttonWidths[i] + kMargin / 2;
    }

    const int bottom = height - kBottomBar;
    // Both grids scale the same kLeftPanel for their common edge, so rounding cannot open a gap
    // between them.
    hostGrid.setBounds(bounds(0, scaled(kTopBar), scaled(kLeftPanel), scaled(bottom)));
    linkGrid.setBounds(bounds(scaled(kLeftPanel), scaled(kTopBar), scaled(width), scaled(bottom)));

    // From here down the bottom bar is filled: navigators and buttons first, then the counts, then
    // the progress bar.
    const int barTop = bottom + kMargin;
    hostNavigator.setBounds(bounds(scaled(kMargin), scaled(barTop), scaled(kMargin + 6 * kNavigatorButton),
                                   scaled(barTop + kNavigatorButton)));
    place(hostCount, kMargin, barTop + kNavigatorButton + 6, kLeftPanel - 2 * kMargin, 16);
    const int linkLeft = kLeftPanel + kMargin;
    linkNavigator.setBounds(bounds(scaled(linkLeft), scaled(barTop), scaled(linkLeft + 8 * kNavigatorButton),
                                   scaled(barTop + kNavigatorButton)));
    place(linkCount, linkLeft, barTop + kNavigatorButton + 6, 260, 16);
    // Counted from the right edge: Help ends 8 before it, and Finish ends 4 before Help, so both
    // follow the window's width.
    place(control(IDB_ITEMS_FINISH), width - 2 * 80 - kMargin - 4, barTop, 80, kButtonHeight);
    place(control(IDB_ITEMS_HELP), width - 80 - kMargin, barTop, 80, kButtonHeight);
    // Ends 8 above the lower edge. The counts end 34 above it and this bar begins at 24, so the
    // two do not overlap.
    place(progress.hwnd(), kMargin, height - 8 - 16, width - 2 * kMargin, 16);
}

void Titems::FormCreate()
{
    // The tables belong to the data module and may already be open, so only the closed ones are
    // opened.
    for (db::Table* table : {dm_.venitm.get(), dm_.katlex.get(), dm_.items.get(), dm_.katlexvendors.get(),
                             dm_.TRImportlu.get()})
        if (!table->active())
            table->open();
    hostGrid.setModel(&hostModel_);
    linkGrid.setModel(&linkModel_);
    detailGrid.setModel(&detailModel_);
    hostNavigator.setGrid(&hostGrid);
    linkNavigator.setGrid(&linkGrid);
    // Called by the runs as they end, also after an error, when both tables may show their rows
    // again.
    runs_.repaintGrids = [this] {
        hostGrid.repaint();
        linkGrid.repaint();
    };
    // Without a load function the window is simply shown. The name "items" must be the same as in
    // FormClose(), or a saved placement is not found again.
    if (placement_.load)
        placement_.load(hwnd(), "items");
    else
        ShowWindow(hwnd(), SW_SHOWNORMAL);
    // Called directly so that the controls get their places even if showing the window brought no
    // size message.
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
    // Runs while the window still exists, since its handle is what the placement is read from.
    if (placement_.save)
        placement_.save(hwnd(), "items");
}

// Posted rather than sent, so the button's click has been dealt with completely before the window
// starts to close.
void Titems::btncloseClick() { PostMessageA(hwnd(), WM_CLOSE, 0, 0); }

void Titems::btnHelpClick() { ui::helpRouter().showContext(kHelpWindow); }

// True means the command is used up; with false onMessage() passes it on to the base class. Button
// clicks and the pop-up menu's choice both arrive here.
bool Titems::command(int id)
{
    switch (id) {
    case IDB_ITEMS_AUTORECONCILE: autoreconcileClick(); return true;
    case IDB_ITEMS_UPC: btnupcClick(); return true;
    case IDB_ITEMS_CATALOG: btntravenClick(); return true;
    case IDB_ITEMS_FULL_UPC: btnFullUPCClick(); return true;
    case IDB_ITEMS_FINISH: btncloseClick(); return true;
    case IDB_ITEMS_HELP: btnHelpClick(); return true;
    case IDM_ITEMS_DELETE_ALL: deleteallClick(); return true;
    case IDOK: pressFocusedButton(); return true;
    case IDCANCEL: return true; // Escape leaves the window open: "&Finish" closes it
    }
    return false;
}

// Enter reaches the window as IDOK: it presses the button that has the focus, as in a dialog.
void Titems::pressFocusedButton()
{
    HWND focus = GetFocus();
    char className[16] = {};
    // The focus may be in a grid or outside this window, and Enter then does nothing. A class name
    // too long for the buffer is cut off at 15 characters and so cannot pass for "Button". The
    // click sent below comes back through command() under the button's own id.
    if (focus && IsChild(hwnd(), focus) && GetClassNameA(focus, className, sizeof className) &&
        lstrcmpiA(className, "Button") == 0)
        SendMessageA(focus, BM_CLICK, 0, 0);
}

void Titems::showPopup(POINT screen)
{
    HMENU menu = LoadMenuA(ui::moduleInstance(), MAKEINTRESOURCEA(IDR_ITEMS_POPUP));
    if (!menu)
        return;
    // A menu loaded this way and not attached to a window must be destroyed by its user; the
    // destructor does so on every way out.
    struct Owned {
        HMENU menu;
        ~Owned() { DestroyMenu(menu); }
    } owned{menu};
    // Windows gives -1 for both coordinates when the menu is asked for with the keyboard.
    if (screen.x == -1 && screen.y == -1) { // from the keyboard: at the grid's corner
        RECT r;
        GetWindowRect(linkGrid.hwnd(), &r);
        screen = {r.left + 8, r.top + 8};
    }
    // A loaded menu is a bar, which cannot pop up itself, so its first submenu is shown. The
    // choice comes back as WM_COMMAND to this window.
    TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, hwnd(), nullptr);
}

LRESULT Titems::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (command(LOWORD(wParam)))
            return 0;
        break;
    case WM_SIZE: {
        // The base class goes first, because an MDI child's default handling of this message also
        // keeps the frame's maximised state in order.
        LRESULT result = MdiChild::onMessage(message, wParam, lParam);
        // Size messages already arrive while the window is being created, before there is anything
        // to place. A minimised window has no area worth laying out.
        if (wParam != SIZE_MINIMIZED && hostCount)
            layout();
        return result;
    }
    case WM_GETMINMAXINFO: {
        LRESULT result = MdiChild::onMessage(message, wParam, lParam);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        // Written after the base class has filled in its own limits, which would otherwise replace
        // this smallest size.
        limits->ptMinTrackSize = {scaled(kSmallestWidth), scaled(kSmallestHeight)};
        return result;
    }
    case WM_CLOSE:
        // Saves first and then falls through to the base class, which does the closing.
        FormClose();
        break;
    }
    return MdiChild::onMessage(message, wParam, lParam);
}

} // namespace pond::links
