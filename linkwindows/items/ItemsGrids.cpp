// The item link window's grids: the host items (read-only, costing methods by name), the link rows
// with their Details button, the selection rows of a link under it, and their navigators.
#include "linkwindows/items/Uitems.h"

#include "linkwindows/items/ItemsRes.h"
#include "platform/core/Errors.h"
#include "platform/ui/Module.h"

namespace pond::links {

namespace {

using ui::grid::Column;
using ui::grid::ColumnButton;
using ui::grid::NavigatorButton;

// The host's costing method numbers; another number shows as stored.
const std::vector<std::pair<std::string, std::string>> kCostingMethods = {
    {"1", "Avg Cost"}, {"2", "Std Cost"}, {"3", "LIFO"}, {"4", "FIFO"}, {"5", "Last Cost"}};

Column column(const char* field, int width, const char* title, bool readOnly = false)
{
    Column c;
    c.field = field;
    c.width = width;
    c.title = title;
    c.readOnly = readOnly;
    return c;
}

Column withButton(Column c, ColumnButton button)
{
    c.button = button;
    return c;
}

Column upperCase(Column c)
{
    c.upperCase = true;
    return c;
}

Column mapped(Column c, const std::vector<std::pair<std::string, std::string>>& shown)
{
    c.displayValues = shown;
    return c;
}

HWND createStatic(HWND parent, int id, HFONT font)
{
    // The label starts empty and without size: itemlbl() writes the count and the anchors give it
    // its place. SS_NOPREFIX shows an ampersand in the text as it is.
    HWND label = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ui::moduleInstance(), nullptr);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return label;
}

HWND createButton(HWND parent, int id, const char* text, HFONT font)
{
    HWND button = CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                                  parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ui::moduleInstance(),
                                  nullptr);
    if (!button)
        throw Error(std::string("Could not create the button \"") + text + "\"");
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return button;
}

} // namespace

// Runs after createControls, which keeps the top bar first in the Tab order, and before
// FormCreate, which attaches the table models and places the controls. Until then each control has
// an empty rectangle and the grids have columns but no data. The window handle and font_ must be
// set by now.
void Titems::createGrids()
{
    HWND self = hwnd();
    const RECT none{0, 0, 0, 0};

    hostGrid.create(self, IDL_ITEMS_HOST, none);
    hostGrid.setLayoutKey("software\\norvane\\katlex\\detailvendorgrid1", true);
    hostGrid.setColumns({column("itemcode", 15, "Item Code", true),
                         column("itemdescription", 20, "Description", true),
                         column("mostrecentcost", 10, "Most recent cost", true),
                         mapped(column("costingmethod", 10, "Costing method", true), kCostingMethods)});
    hostGrid.setReadOnly(true);
    // Makes this grid the source for linking by mouse: wwDBGrid2DragDrop reads itemcode from the
    // source grid's model and writes it to the current link row.
    hostGrid.setDragSource(true);
    SetWindowContextHelpId(hostGrid.hwnd(), kHelpHostGrid);

    linkGrid.create(self, IDL_ITEMS_LINKS, none);
    linkGrid.setLayoutKey("software\\norvane\\katlex\\itmgrid", true);
    // Only itemcode and altcode3 can be typed into here; the other three columns are read-only.
    // itemcode holds the link itself, the same field that a drop writes.
    linkGrid.setColumns({upperCase(column("itemcode", 20, "TS ItemCode")),
                         column("katlexcode", 12, "KATLEX UPC Vendor/ItemCode", true),
                         column("altcode3", 20, "Description"),
                         column("altcode1", 20, "Vendor Catelog No", true),
                         withButton(column("altcode2", 5, "Details", true), ColumnButton::Expand)});
    SetWindowContextHelpId(linkGrid.hwnd(), kHelpLinkGrid);
    // No source is turned down while dragging; wwDBGrid2DragDrop sorts it out later and does
    // nothing when the source's model is not a TableModel.
    linkGrid.onDragOver = [](ui::grid::DataGrid&, POINT) { return true; };
    linkGrid.onDragDrop = [this](ui::grid::DataGrid& source, POINT) { wwDBGrid2DragDrop(source); };
    linkGrid.onContextMenu = [this](ui::grid::DataGrid&, POINT screen) { showPopup(screen); };
    linkGrid.onKey = [this](ui::grid::DataGrid&, WPARAM key) {
        // GetKeyState is negative while the key is down. For a plain Z it is 0 or 1, so the
        // handler returns false and claims nothing.
        if (key != 'Z' || GetKeyState(VK_CONTROL) >= 0)
            return false;
        // Posting instead of calling lets the grid finish with the key first, since
        // undoAcceptClick works on this same grid.
        PostMessageA(hwnd(), WM_COMMAND, IDM_ITEMS_UNDO_ACCEPT, 0); // run as the menu item runs
        return true;
    };

    detailGrid.create(self, IDL_ITEMS_DETAILS, none);
    detailGrid.setLayoutKey("software\\norvane\\katlex\\detailitmgrid", false);
    detailGrid.setColumns({column("CatNum", 24, "Catalog No."),
                           column("Desc", 30, "Description"),
                           column("Qty2", 4, "Qty 2 Break"),
                           column("Qty3", 4, "Qty 3 Break"),
                           column("UOM", 1, "UOM"),
                           column("ListPrice", 10, "List Price"),
                           column("Col1Price", 10, "Column 1 Price"),
                           column("Col2Price", 10, "Column 2 Price"),
                           column("Col3Price", 10, "Column 3 Price"),
                           column("Resale", 10, "Resale"),
                           column("UserCode", 12, "User Code"),
                           column("AltDesc1", 30, "Alternate Description"),
                           column("MfrName", 35, "Manufacturer's Name")});
    // The detail grid must exist before it is attached. layout() closes it through linkGrid each
    // time the window is laid out, and setUpLayout gives it no anchor.
    linkGrid.setDetail(&detailGrid);

    hostNavigator.create(self, none, ui::grid::kMoveButtons);
    // onMessage lays the window out on WM_SIZE once hostCount is set, so the top bar buttons that
    // layout() moves must be created before this line.
    hostCount = createStatic(self, IDT_ITEMS_HOST_COUNT, font_);
    linkNavigator.create(self, none, ui::grid::kAllButtons);
    linkCount = createStatic(self, IDT_ITEMS_LINK_COUNT, font_);
    createButton(self, IDB_ITEMS_FINISH, "&Finish", font_);
    createButton(self, IDB_ITEMS_HELP, "&Help", font_);

    progress.create(self, none);
    // create takes no id, so the id is set afterwards.
    SetWindowLongPtrA(progress.hwnd(), GWLP_ID, IDC_ITEMS_PROGRESS);
    ShowWindow(progress.hwnd(), SW_HIDE);
}

} // namespace pond::links
