#pragma once
// A data grid over the list view in virtual mode: it shows a GridModel's rows on demand, shares the
// model's current row both ways, edits the current row in place through the model (so a dataset's
// rules run and their messages show), deletes it on Ctrl+Delete after "Delete record?", never
// inserts, keeps its column layout in the registry, opens a detail grid under a row, and drags rows
// to other grids of its window without OLE.
//
//     DataGrid links;
//     links.create(hwnd(), IDC_ITEMS_LINKGRID, bounds);
//     links.setLayoutKey("software\\norvane\\katlex\\itmgrid", true);
//     links.setColumns({{.field = "itemcode", .width = 20, .title = "TS ItemCode", .upperCase = true},
//                       {.field = "katlexcode", .width = 12, .title = "KATLEX UPC Vendor/ItemCode", .readOnly = true},
//                       {.field = "altcode2", .width = 5, .title = "Details", .readOnly = true,
//                        .button = ColumnButton::Expand}});
//     links.setModel(&linkModel); // a TableModel over DMKATLEX->katlex, owned by the window
//     links.setDetail(&details);  // another DataGrid, created as a child of the same parent
#include "platform/ui/ReflectedControl.h"
#include "platform/ui/grid/Columns.h"
#include "platform/ui/grid/GridModel.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pond::ui::grid {

class DataGrid : private ReflectedControl, private ModelListener {
public:
    DataGrid();
    ~DataGrid(); // saves the layout when a key is set
    DataGrid(const DataGrid&) = delete;
    DataGrid& operator=(const DataGrid&) = delete;

    // The list view, a child of `parent` (whose window base reflects its notifications) with the
    // control id `id`. Moving and sizing: setBounds, or the HWND.
    void create(HWND parent, int id, RECT bounds);
    HWND hwnd() const { return list_; }
    void setBounds(RECT bounds);
    static DataGrid* fromHandle(HWND list); // the grid of a list view, or nullptr

    // --- what it shows
    void setModel(GridModel* model); // not owned; it must outlive the grid or be set back to nullptr
    GridModel* model() const { return model_; }
    // The HKEY_CURRENT_USER key of the stored layout; call before setColumns. With `addNewFields`,
    // columns missing from a stored layout are added at its end.
    void setLayoutKey(std::string key, bool addNewFields);
    void setColumns(std::vector<Column> columns); // applies the stored layout
    // In the order set up, after the stored layout; the user's header drags change only the order shown.
    const std::vector<Column>& columns() const { return columns_; }
    void saveLayout();                            // order, widths and titles as the user left them
    // Sizes the columns to their titles and to the texts of the first rows (a stored layout keeps
    // its widths, widened to the titles); the last column shown takes the room left, so there is
    // no horizontal scroll bar while the columns fit. Setting the model or the columns does it.
    void fitColumns();
    void setReadOnly(bool readOnly);              // no editing and no deleting at all
    bool readOnly() const { return readOnly_; }
    // Reads the rows on screen again.
    void repaint();

    // --- rows and cells; points are in the list view's client coordinates
    std::int64_t rowAt(POINT point) const; // -1 when no row is there
    int columnAt(POINT point) const;       // index into columns(), -1 when none
    // Makes the row under the point current, as a click would; false when no row is there.
    bool makeCurrentAt(POINT point);

    // --- editing the current row in place
    void beginEdit(int column); // opens the editor on the current row's cell of columns()[column]
    void endEdit(bool keep);    // keep: the text goes to the model (edit state, not posted)
    bool editorOpen() const;
    // Writes what the current row holds unposted (an open editor's text, a value set into the row by
    // a lookup): before the window closes or a command that ends the work. The rule's refusal is
    // shown, the row stays in edit and the result is false.
    bool postPendingEdit();
    // Ctrl+Delete and the navigator's Delete: asks "Delete record?" and deletes the current row.
    void deleteCurrentRow();

    // --- the detail grid opened by an Expand column's button under its row; created by the owner as
    // a child of the same parent, over a model that follows this grid's current row.
    void setDetail(DataGrid* detail);
    bool detailOpen() const { return detailRow_ >= 0; }
    void closeDetail();

    // --- events the owner sets
    std::function<void(DataGrid&)> onDropDown;    // a DropDown column's button was pressed
    std::function<void(DataGrid&)> onDoubleClick; // on a row
    std::function<void(DataGrid&, POINT screen)> onContextMenu;
    std::function<void(DataGrid&, int column)> onColumnClick; // a header click; index into columns()
    // A key pressed in the list, before the grid's own handling; true: handled, the grid does nothing.
    std::function<bool(DataGrid&, WPARAM key)> onKey;
    // A left click on a cell, once its row is current; true: handled. Index into columns().
    std::function<bool(DataGrid&, int column)> onCellClick;
    // The background a row is painted on (a row that needs a second look), or CLR_DEFAULT.
    std::function<COLORREF(std::int64_t row)> rowBackground;
    // Shows an arrow in a column's header (ascending or descending), or none for column -1.
    void setSortMark(int column, bool ascending);

    // --- drag and drop between grids of one window. A press on a drag source makes the row under
    // the pointer current; moving 10 pixels with the button held starts the drag. Over a grid whose
    // onDragOver accepts, the drop first makes the row under the pointer current, as a click would
    // (none on an empty grid), then calls its onDragDrop with the source grid.
    void setDragSource(bool enabled) { dragSource_ = enabled; }
    std::function<bool(DataGrid& source, POINT point)> onDragOver; // unset: refuses
    std::function<void(DataGrid& source, POINT point)> onDragDrop;
    bool dragging() const;

private:
    struct State;
    bool onReflectedNotify(NMHDR& header, LRESULT& result) override;
    bool onReflectedContextMenu(POINT screen) override;
    void modelChanged(ModelChange change) override;
    bool readBlock(std::int64_t first, int count); // into the cache; false when nothing was read
    bool currentRowMarked() const;
    void fillWidth(); // the last column shown takes the room the others leave
    static LRESULT CALLBACK listProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self);
    LRESULT onListMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND list_ = nullptr;
    GridModel* model_ = nullptr;
    std::vector<Column> columns_;
    std::string layoutKey_;
    bool addNewFields_ = true;
    bool readOnly_ = false;
    bool dragSource_ = false;
    DataGrid* detail_ = nullptr;
    std::int64_t detailRow_ = -1;
    std::unique_ptr<State> state_;
};

} // namespace pond::ui::grid
