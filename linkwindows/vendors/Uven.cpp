// Tven: creation, layout, closing and help.
#include "linkwindows/vendors/Uven.h"

#include "linkwindows/vendors/UvenRes.h"
#include "platform/core/Errors.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Module.h"
#include "platform/win/Menu.h"
#include "resources/help/HelpIds.h"

#include <commctrl.h>

#include <algorithm>

namespace pond::links {

// FormCreate sets it once the child window exists, and the destructor clears it.
Tven* ven = nullptr;

namespace {

// The layout's design, its client area in pixels at 96 DPI: the host vendor grid keeps its width,
// the link grid takes the spare room, the bottom bar stays at the bottom.
constexpr int kDesignWidth = 700, kDesignHeight = 360, kTopBar = 41, kBottomBar = 70, kVendorPanel = 281;
// The grids keep at least this height.
constexpr int kSmallestGrids = 100;

// Help topics of the window and its controls.
constexpr int kHelpWindow = IDH_VENDOR_LINKS, kHelpAutoReconcile = IDH_AUTO_RECONCILE_VENDORS,
              kHelpVendorGrid = IDH_VENDOR_GRID, kHelpLinkGrid = IDH_VENDOR_LINK_GRID;

ui::grid::Column column(const char* field, int width, const char* title, bool readOnly,
                        ui::grid::ColumnButton button = ui::grid::ColumnButton::None)
{
    // The title is what the user reads, while the field name picks the value from the grid's
    // model.
    ui::grid::Column made;
    made.field = field;
    made.width = width;
    made.title = title;
    made.readOnly = readOnly;
    made.button = button;
    return made;
}

// A null pointer means the table was never made available and raises an error naming it. A table
// already active is left as it is.
void openIfClosed(std::unique_ptr<db::Table>& table, const char* what)
{
    if (!table)
        throw Error(std::string("The ") + what + " is not available: its data files are not open");
    if (!table->active())
        table->open();
}

// F4 or Alt+Down on the link grid opens the vendor lookup, as on a drop-down combo.
LRESULT CALLBACK lookupKeys(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR window)
{
    // With Alt held, Windows sends WM_SYSKEYDOWN instead of WM_KEYDOWN, so the two keys need
    // separate tests. Alt+F4 matches neither and keeps its usual meaning.
    if ((message == WM_KEYDOWN && wParam == VK_F4) || (message == WM_SYSKEYDOWN && wParam == VK_DOWN)) {
        // Posted rather than called, so the modal lookup starts after this key message is
        // finished. Returning 0 keeps the key from the grid.
        PostMessageA(reinterpret_cast<HWND>(window), WM_COMMAND, IDM_VEN_LOOKUP, 0);
        return 0;
    }
    // A subclass has to come off before its window is gone. The procedure and the id 1 must match
    // the SetWindowSubclass call in createControls.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(list, &lookupKeys, 1);
    return DefSubclassProc(list, message, wParam, lParam);
}

} // namespace

// Only the command table is filled here; the window and its controls come later, in FormCreate.
Tven::Tven(data::TDMKATLEX& dm, VendorLinksContext context) : dm_(dm), context_(std::move(context))
{
    registerCommands();
}

Tven::~Tven()
{
    // Another window may have taken the pointer since, and its entry must stay.
    if (ven == this)
        ven = nullptr;
}

Tven& Tven::open(ui::MdiFrame& frame, data::TDMKATLEX& dm, VendorLinksContext context)
{
    // Must come before the construction: the initializer of rejections_ already dereferences
    // dm_.trreject.
    if (!dm.trreject)
        throw Error("The vendor link file cannot be shown: the add-on's data files are not open");
    auto* window = new Tven(dm, std::move(context));
    try {
        window->FormCreate(frame);
    } catch (...) {
        // The owner of the object depends on how far FormCreate got. Before createChild made a
        // window, nothing else would free the object; afterwards a delete here would free it a
        // second time.
        if (window->hwnd())
            DestroyWindow(window->hwnd()); // the child frees itself
        else
            delete window;
        throw;
    }
    return *window;
}

void Tven::FormCreate(ui::MdiFrame& frame)
{
    openIfClosed(dm_.Vendors, "host vendor master");
    openIfClosed(dm_.katlexvendors, "vendor link file");
    openIfClosed(dm_.katlex, "item link file");
    // The window's own copy of the host vendors, in the order the vendor master gives them (by code).
    Dspven_.DataSet = dm_.Vendors.get();
    // Reads through Dspven_, so the provider needs its DataSet first.
    Cdsven_.open();
    // Has to exist before createControls, which hands it to the link grid.
    linkModel_ = std::make_unique<ui::grid::TableModel>(*dm_.katlexvendors);

    // The design's outer size at 96 DPI; a smaller main window shrinks it to its client area.
    createChild(frame, kCaption, SIZE{kDesignWidth + 16, kDesignHeight + 27}, WS_OVERLAPPEDWINDOW & ~WS_MINIMIZEBOX);
    ven = this;
    // Set before createControls, whose buttons take this font as they are made.
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    createControls();
    setUpLayout();
    // A WM_SIZE that came during createChild was skipped because the controls did not exist yet,
    // so the first placing is done by hand.
    layout();
    SetFocus(linkGrid_.hwnd());
}

void Tven::createControls()
{
    // Buttons start with no size; setUpLayout and layout give them their places.
    auto button = [&](const char* caption, int id, DWORD style) {
        HWND made = CreateWindowExA(0, "BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0, hwnd(),
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ui::moduleInstance(), nullptr);
        SendMessageA(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return made;
    };
    // Created in the Tab order.
    autoreconcile_ = button("&Auto Reconcile Vendors", IDB_VEN_AUTORECONCILE, BS_PUSHBUTTON);
    SetWindowContextHelpId(autoreconcile_, kHelpAutoReconcile);
    ui::StatusBar::setHint(autoreconcile_, kAutoReconcileHint);
    toolTip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd(), nullptr, ui::moduleInstance(), nullptr);
    if (toolTip_) {
        TOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        // TTF_IDISHWND says that uId holds a window handle. TTF_SUBCLASS lets the tooltip watch
        // the button's mouse messages itself, so nothing has to be relayed from here.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd();
        tool.uId = reinterpret_cast<UINT_PTR>(autoreconcile_);
        tool.lpszText = const_cast<char*>(kAutoReconcileHint);
        SendMessageA(toolTip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        // A tooltip breaks its text into lines only once a maximum width is set; the long hint
        // would otherwise be one line.
        SendMessageA(toolTip_, TTM_SETMAXTIPWIDTH, 0, ui::scaled(320));
    }

    suggest_ = button("&Suggest Links", IDB_VEN_SUGGEST, BS_PUSHBUTTON);
    SetWindowContextHelpId(suggest_, IDH_SUGGESTIONS);
    vendorGrid_.create(hwnd(), IDL_VEN_VENDORS, RECT{});
    vendorGrid_.setReadOnly(true);
    vendorGrid_.setColumns({column("VENDOR", 10, "Vendor", true), column("VNAME", 30, "Name", true)});
    vendorGrid_.setModel(&vendorModel_);
    vendorGrid_.setDragSource(true);
    SetWindowContextHelpId(vendorGrid_.hwnd(), kHelpVendorGrid);

    linkGrid_.create(hwnd(), IDL_VEN_LINKS, RECT{});
    // Only the host vendor's code can be edited; the two manufacturer columns are there to read.
    linkGrid_.setColumns({column("TSvendor", 20, "TS Vendor ID", false, ui::grid::ColumnButton::DropDown),
                          column("katlexven", 14, "Katlex Mfr Name", true),
                          column("altven1", 10, "KATLEX MFR Code", true)});
    linkGrid_.setModel(linkModel_.get());
    SetWindowContextHelpId(linkGrid_.hwnd(), kHelpLinkGrid);
    // The window's handle travels as the reference data, and lookupKeys posts the lookup command
    // to it.
    SetWindowSubclass(linkGrid_.hwnd(), &lookupKeys, 1, reinterpret_cast<DWORD_PTR>(hwnd()));
    linkGrid_.onDropDown = [this](ui::grid::DataGrid&) { ui::guarded([&] { venlookDropDown(); }); };
    linkGrid_.onContextMenu = [this](ui::grid::DataGrid&, POINT screen) { showLinkMenu(screen); };
    linkGrid_.onKey = [this](ui::grid::DataGrid&, WPARAM key) {
        // GetKeyState is negative while a key is down, so zero or more means that Ctrl is up. The
        // grid then handles the key itself.
        if (key != 'Z' || GetKeyState(VK_CONTROL) >= 0)
            return false;
        PostMessageA(hwnd(), WM_COMMAND, IDM_VEN_UNDO_ACCEPT, 0); // run as the menu item runs
        return true;
    };
    // Every drag is accepted while it moves; the source is checked only at the drop, where one not
    // from the vendor grid does nothing.
    linkGrid_.onDragOver = [](ui::grid::DataGrid&, POINT) { return true; };
    linkGrid_.onDragDrop = [this](ui::grid::DataGrid& source, POINT) {
        if (&source == &vendorGrid_)
            wwDBGrid1DragDrop();
    };

    vendorNavigator_.create(hwnd(), RECT{}, ui::grid::kMoveButtons);
    vendorNavigator_.setGrid(&vendorGrid_);
    linkNavigator_.create(hwnd(), RECT{}, ui::grid::kAllButtons);
    linkNavigator_.setGrid(&linkGrid_);

    finish_ = button("&Finish", IDB_VEN_FINISH, BS_DEFPUSHBUTTON);
    help_ = button("&Help", IDB_VEN_HELP, BS_PUSHBUTTON);
    SetWindowContextHelpId(hwnd(), kHelpWindow);

    progress_.create(hwnd(), RECT{});
    ShowWindow(progress_.hwnd(), SW_HIDE);
}

// Records each control's rectangle in the 700 by 360 design and the edges it follows. Nothing
// moves until layout applies them to the real client area. The controls must exist, since their
// handles are stored.
void Tven::setUpLayout()
{
    using ui::kAnchorBottom, ui::kAnchorLeft, ui::kAnchorRight, ui::kAnchorTop, ui::scaled;
    auto at = [](int left, int top, int right, int bottom) {
        return RECT{scaled(left), scaled(top), scaled(right), scaled(bottom)};
    };
    // The bottom bar begins at 360 - 70 = 290 and its buttons at 296, all in design pixels before
    // scaling.
    const int bottom = kDesignHeight - kBottomBar, row = bottom + 6;
    const unsigned bottomLeft = kAnchorLeft | kAnchorBottom, bottomRight = kAnchorRight | kAnchorBottom;
    anchors_.setDesign({scaled(kDesignWidth), scaled(kDesignHeight)});
    anchors_.add(autoreconcile_, RECT{scaled(8), scaled(8), scaled(8) + ui::fittedButtonWidth(autoreconcile_, scaled(170)),
                                      scaled(8 + 25)},
                 ui::kAnchorTopLeft);
    // Starts four design pixels after the first button's right edge. At 96 DPI with a first button
    // 170 wide, that button ends at 178 and this one begins at 182. Both lines must use the same
    // width expression.
    const int suggestLeft = scaled(8 + 4) + ui::fittedButtonWidth(autoreconcile_, scaled(170));
    anchors_.add(suggest_, RECT{suggestLeft, scaled(8), suggestLeft + ui::fittedButtonWidth(suggest_, scaled(100)), scaled(8 + 25)},
                 ui::kAnchorTopLeft);
    // Without a right anchor the width stays at 281 however wide the window gets; the link grid
    // beside it is tied to all edges and takes the difference.
    anchors_.add(vendorGrid_.hwnd(), at(0, kTopBar, kVendorPanel, bottom), kAnchorLeft | kAnchorTop | kAnchorBottom);
    anchors_.add(linkGrid_.hwnd(), at(kVendorPanel, kTopBar, kDesignWidth, bottom), ui::kAnchorAll);
    anchors_.add(vendorNavigator_.hwnd(), at(8, row, 8 + 6 * 25, row + 25), bottomLeft);
    anchors_.add(linkNavigator_.hwnd(), at(kVendorPanel + 8, row, kVendorPanel + 8 + 8 * 25, row + 25), bottomLeft);
    anchors_.add(finish_, at(kDesignWidth - 170, row, kDesignWidth - 95, row + 25), bottomRight);
    anchors_.add(help_, at(kDesignWidth - 87, row, kDesignWidth - 12, row + 25), bottomRight);
    // Lies below the buttons, which end at 296 + 25 = 321, while the gauge runs from 330 to 350.
    anchors_.add(progress_.hwnd(), at(8, bottom + 40, kDesignWidth - 8, bottom + 60), bottomLeft | kAnchorRight);
}

void Tven::layout()
{
    RECT client;
    GetClientRect(hwnd(), &client);
    anchors_.apply(client);
}

// Goes through WM_CLOSE, so this button also posts a pending edit first and can be refused like
// any other way of closing. Being posted, it lets the button's own handler return before the
// window is destroyed.
void Tven::finishcloseClick() { PostMessageA(hwnd(), WM_CLOSE, 0, 0); }

void Tven::btnHelpClick() { ui::helpRouter().showContext(kHelpWindow); }

// Runs while the window still exists, because savePlacement needs its handle. The callback may be
// left empty.
void Tven::FormClose()
{
    if (context_.savePlacement)
        context_.savePlacement(hwnd());
}

// One table serves the buttons, the pop-up menu and the commands posted by lookupKeys and the link
// grid's onKey. A new command id does nothing until it is entered here.
void Tven::registerCommands()
{
    commands_.on(IDB_VEN_AUTORECONCILE, [this] { autoreconcileClick(); });
    commands_.on(IDB_VEN_FINISH, [this] { finishcloseClick(); });
    commands_.on(IDB_VEN_HELP, [this] { btnHelpClick(); });
    commands_.on(IDM_VEN_DELETE_ALL, [this] { deleteallClick(); });
    commands_.on(IDM_VEN_LOOKUP, [this] { venlookDropDown(); });
    commands_.on(IDB_VEN_SUGGEST, [this] { suggestClick(); });
    commands_.on(IDM_VEN_UNDO_ACCEPT, [this] { undoAcceptClick(); });
}

void Tven::showLinkMenu(POINT screen)
{
    win::Menu menu(LoadMenuA(ui::moduleInstance(), MAKEINTRESOURCEA(IDR_VEN_POPUP)));
    if (!menu)
        return;
    // TPM_RETURNCMD returns the chosen id instead of sending WM_COMMAND, so the command is run
    // below. Zero means that the menu was dismissed.
    int chosen = TrackPopupMenu(GetSubMenu(menu.get(), 0), TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                                hwnd(), nullptr);
    if (chosen)
        ui::guarded([&] { runCommand(chosen); });
}

LRESULT Tven::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // Sizes arrive from the moment the window is created; finish_ stays null until
        // createControls has made it.
        if (finish_)
            layout();
        break; // the MDI child's own handling follows
    case WM_GETMINMAXINFO: {
        // The base class fills the structure first; only the smallest size is then replaced.
        LRESULT result = MdiChild::onMessage(message, wParam, lParam);
        // The height works out as 360 - (360 - 41 - 70) + 100 = 211: both bars plus the smallest
        // grids. It is turned into an outer size because ptMinTrackSize measures the whole window,
        // frame included.
        const SIZE smallest = ui::outerSize(hwnd(), {ui::scaled(kDesignWidth),
                                                     ui::scaled(kDesignHeight - (kDesignHeight - kTopBar - kBottomBar) +
                                                                kSmallestGrids)});
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {smallest.cx, smallest.cy};
        return result;
    }
    case DM_GETDEFID:
        // Dialog key handling asks this to learn which button Enter presses.
        return MAKELRESULT(IDB_VEN_FINISH, DC_HASDEFID);
    case WM_CLOSE:
        // A vendor set into the row and not yet posted is written first; refused, the window stays.
        if (!linkGrid_.postPendingEdit())
            return 0;
        ui::guarded([&] { FormClose(); });
        break; // the MDI child's own handling destroys the window
    // A parent gets WM_DESTROY before its children are destroyed, so the grids still exist here to
    // let go of their models, and the navigators of their grids.
    case WM_DESTROY:
        vendorNavigator_.setGrid(nullptr);
        linkNavigator_.setGrid(nullptr);
        vendorGrid_.setModel(nullptr);
        linkGrid_.setModel(nullptr);
        break;
    }
    return MdiChild::onMessage(message, wParam, lParam);
}

} // namespace pond::links
