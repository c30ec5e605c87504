#include "platform/ui/grid/DataGrid.h"

#include "platform/core/Errors.h"
#include "platform/core/Messages.h"
#include "platform/core/Text.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Module.h"
#include "platform/win/Gdi.h"
#include "platform/win/Registry.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

namespace pond::ui::grid {

namespace {

constexpr const char* kGridProperty = "Pondrick.DataGrid";
constexpr UINT kShowReadError = WM_APP + 0x47;  // posted: one box for a failed read while painting
constexpr int kDragThreshold = 10;              // pixels the pointer moves before a press becomes a drag
constexpr int kBlockRows = 64;                  // rows read at once when painting finds none cached
constexpr const char* kDeleteQuestion = "Delete record?";

int averageCharWidth(HWND window) {
    win::WindowDC dc(window);
    if (!dc)
        return 7;
    win::SelectedObject font(dc.get(), reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc.get(), &metrics);
    return metrics.tmAveCharWidth > 0 ? metrics.tmAveCharWidth : 7;
}

std::string fieldValueName(int index) { return "Field" + std::to_string(index + 1); }

// While one lives, a shown list view paints nothing; the outermost paints it whole once at its end.
// Laid out while shown, a list view paints at every step: under Wine each column width set scrolls
// and erases the columns after it there and then, and a scroll bar that comes resizes it.
class PaintingHeld {
public:
    PaintingHeld(HWND list, int& depth)
        : list_(list && (GetWindowLongA(list, GWL_STYLE) & WS_VISIBLE) ? list : nullptr), depth_(depth)
    {
        if (list_ && depth_++ == 0)
            SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
    }
    ~PaintingHeld()
    {
        if (!list_ || --depth_ != 0 || !IsWindow(list_))
            return;
        SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(list_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    PaintingHeld(const PaintingHeld&) = delete;
    PaintingHeld& operator=(const PaintingHeld&) = delete;

private:
    HWND list_; // null for a hidden list view: nothing to hold, and showing it again is not ours to do
    int& depth_;
};

} // namespace

// What the grid holds beyond its settings: the rows on screen, the editor and the drag.
struct DataGrid::State {
    std::vector<int> fields;        // model field of each column, -1 when the model has none
    std::int64_t cacheFirst = -1;   // position of cache[0]
    RowTexts cache;
    bool readFailed = false;        // until the data changes: one message, no reading
    std::string readError;
    bool syncing = false;           // the grid itself is moving the list view's focus
    int charWidth = 7;
    int currentColumn = 0;
    bool keyHandled = false;        // the last key down was onKey's: its character is not typed

    bool storedLayout = false;      // the columns' widths came from the stored layout
    std::vector<int> natural;       // each column's fitted width, in pixels
    int filledColumn = -1;          // the column fillWidth widened, and the width it gave it
    int filledWidth = 0;
    bool filling = false;
    int paintingHeld = 0;           // PaintingHeld nesting

    HWND editor = nullptr;
    int editColumn = -1;

    bool armed = false;             // a press on a drag source, not yet a drag
    bool dragging = false;
    POINT pressedAt{};
    DataGrid* target = nullptr;     // the grid under the pointer that accepts the drag
};

DataGrid::DataGrid() : state_(std::make_unique<State>()) {}

// The layout is saved while the list view still exists to be asked for widths and order. The
// subclass goes before DestroyWindow, so WM_DESTROY does not reach onListMessage and save a second
// time. If the parent destroyed the window earlier, list_ is already null and this part is
// skipped. The model is only unregistered from, not deleted.
DataGrid::~DataGrid() {
    if (model_)
        model_->removeListener(*this);
    if (list_) {
        guarded([&] { saveLayout(); });
        RemoveWindowSubclass(list_, &DataGrid::listProc, 1);
        RemovePropA(list_, kGridProperty);
        stopReflecting();
        DestroyWindow(list_);
    }
}

// LVS_OWNERDATA makes the list view ask for texts instead of storing them. The property lets
// fromHandle find the grid from a window, and the subclass with id 1 routes the window's messages
// to listProc.
void DataGrid::create(HWND parent, int id, RECT bounds) {
    list_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | LVS_REPORT | LVS_OWNERDATA |
                                LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                            bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), moduleInstance(), nullptr);
    if (!list_)
        throw Error("Could not create a data grid");
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(parent, WM_GETFONT, 0, 0));
    SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font : GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP);
    SetPropA(list_, kGridProperty, this);
    SetWindowSubclass(list_, &DataGrid::listProc, 1, reinterpret_cast<DWORD_PTR>(this));
    reflectFrom(list_);
    // Measured after WM_SETFONT, because column widths are counted in characters of that font.
    state_->charWidth = averageCharWidth(list_);
}

// The detail grid was placed against the old bounds, so it is closed rather than left in the wrong
// place.
void DataGrid::setBounds(RECT bounds) {
    closeDetail();
    MoveWindow(list_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
}

DataGrid* DataGrid::fromHandle(HWND list) {
    return list ? static_cast<DataGrid*>(GetPropA(list, kGridProperty)) : nullptr;
}

// ---------------------------------------------------------------- what it shows

void DataGrid::setModel(GridModel* model) {
    const PaintingHeld held(list_, state_->paintingHeld);
    endEdit(false);
    closeDetail();
    if (model_)
        model_->removeListener(*this);
    model_ = model;
    if (model_)
        model_->addListener(*this);
    modelChanged(ModelChange::DataChanged);
    if (model_)
        fitColumns();
}

void DataGrid::setLayoutKey(std::string key, bool addNewFields) {
    layoutKey_ = std::move(key);
    addNewFields_ = addNewFields;
}

void DataGrid::setColumns(std::vector<Column> columns) {
    endEdit(false);
    if (!layoutKey_.empty()) {
        std::vector<LayoutEntry> stored;
        if (auto key = win::RegistryKey::openCurrentUser(layoutKey_))
            for (int i = 0;; ++i) {
                auto text = key.readString(fieldValueName(i));
                if (!text)
                    break;
                if (auto entry = parseLayoutEntry(*text))
                    stored.push_back(*entry);
            }
        // A stored layout counts when it names a field of the grid: applyLayout keeps it then.
        state_->storedLayout = std::any_of(stored.begin(), stored.end(), [&](const LayoutEntry& entry) {
            return std::any_of(columns.begin(), columns.end(),
                               [&](const Column& c) { return equalsIgnoringCase(c.field, entry.field); });
        });
        columns = applyLayout(columns, stored, addNewFields_);
    }
    columns_ = std::move(columns);
    if (!list_)
        return;
    const PaintingHeld held(list_, state_->paintingHeld);
    while (ListView_DeleteColumn(list_, 0)) {
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
        column.fmt = columns_[i].alignRight ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.pszText = const_cast<char*>(columns_[i].title.c_str());
        column.cx = columns_[i].width * state_->charWidth + 12;
        column.iSubItem = static_cast<int>(i);
        SendMessageA(list_, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    state_->currentColumn = 0;
    modelChanged(ModelChange::DataChanged);
    fitColumns();
}

namespace {
// Pixels of a cell's or a header's text in the list view's font; beyond it the padding the list
// view draws either side.
class TextMeasure {
public:
    explicit TextMeasure(HWND list)
        : dc_(list), font_(dc_.get(), reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)))
    {
    }
    int width(const std::string& text) const
    {
        SIZE size{};
        if (dc_ && !text.empty())
            GetTextExtentPoint32A(dc_.get(), text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }

private:
    win::WindowDC dc_;
    win::SelectedObject font_; // after the context, so that it is put back before the context goes
};

constexpr int kCellPadding = 14, kHeaderPadding = 20, kSampleRows = 100;
} // namespace

void DataGrid::fitColumns() {
    State& s = *state_;
    if (!list_ || columns_.empty())
        return;
    const PaintingHeld held(list_, s.paintingHeld);
    // The first rows stand for the usual texts; a read that fails leaves the widths as set up.
    // They are read as painting reads them, into the rows on screen: a failed read shows its one
    // message and is not tried again until the data changes.
    RowTexts sample;
    if (model_ && !s.storedLayout) {
        std::int64_t rows = 0;
        guarded([&] { rows = std::min<std::int64_t>(model_->rowCount(), kSampleRows); });
        if (rows > 0 && readBlock(0, static_cast<int>(rows)))
            sample = s.cache;
    }
    const TextMeasure measure(list_);
    s.natural.assign(columns_.size(), 0);
    s.filledColumn = -1;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        const int set = column.width * s.charWidth + 12;
        int width = set;
        if (!s.storedLayout && !sample.empty()) {
            int content = 0;
            for (const auto& row : sample)
                if (i < row.size())
                    content = std::max(content, measure.width(column.shown(row[i])) + kCellPadding);
            // One long text does not make the column wider than twice its set width; a column that
            // takes typing keeps its set width for what is typed.
            content = std::min(content, 2 * set);
            width = column.readOnly || readOnly_ ? content : std::max(set, content);
        }
        if (!s.storedLayout && !column.widest.empty())
            width = std::max(width, measure.width(column.widest) + kCellPadding);
        if (column.button == ColumnButton::DropDown && !s.storedLayout) // a stored width holds the button
            width += GetSystemMetrics(SM_CXVSCROLL);
        width = std::max(width, measure.width(column.title) + kHeaderPadding);
        s.natural[i] = width;
        ListView_SetColumnWidth(list_, static_cast<int>(i), width);
    }
    fillWidth();
}

void DataGrid::fillWidth() {
    State& s = *state_;
    if (!list_ || columns_.empty() || s.natural.size() != columns_.size() || s.filling)
        return;
    s.filling = true;
    std::vector<int> order(columns_.size());
    if (!ListView_GetColumnOrderArray(list_, static_cast<int>(order.size()), order.data()))
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
    const int last = order.back();
    RECT client{};
    GetClientRect(list_, &client);
    int others = 0;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (static_cast<int>(i) != last)
            others += ListView_GetColumnWidth(list_, static_cast<int>(i));
    // A list view whose painting is held shows the vertical scroll bar its rows need only when the
    // painting comes back: the last column takes the room left beside the bar already, so that the
    // bar's coming resizes no column.
    if (s.paintingHeld > 0 && !(GetWindowLongA(list_, GWL_STYLE) & WS_VSCROLL) &&
        ListView_GetItemCount(list_) > ListView_GetCountPerPage(list_))
        client.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (s.filledColumn >= 0 && s.filledColumn != last && s.filledColumn < static_cast<int>(s.natural.size()) &&
        ListView_GetColumnWidth(list_, s.filledColumn) == s.filledWidth) {
        // The columns were reordered: the one widened before goes back to its own width.
        others -= s.filledWidth - s.natural[static_cast<size_t>(s.filledColumn)];
        ListView_SetColumnWidth(list_, s.filledColumn, s.natural[static_cast<size_t>(s.filledColumn)]);
    }
    const int width = std::max(s.natural[static_cast<size_t>(last)], static_cast<int>(client.right) - others);
    if (ListView_GetColumnWidth(list_, last) != width)
        ListView_SetColumnWidth(list_, last, width);
    s.filledColumn = last;
    s.filledWidth = width;
    s.filling = false;
}

void DataGrid::saveLayout() {
    if (layoutKey_.empty() || !list_ || columns_.empty())
        return;
    std::vector<int> order(columns_.size());
    if (!ListView_GetColumnOrderArray(list_, static_cast<int>(order.size()), order.data()))
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
    auto key = win::RegistryKey::createCurrentUser(layoutKey_);
    for (size_t i = 0; i < order.size(); ++i) {
        const Column& column = columns_.at(static_cast<size_t>(order[i]));
        int pixels = ListView_GetColumnWidth(list_, order[i]);
        // The room a wide window gave the last column is not kept for a narrower one.
        if (order[i] == state_->filledColumn && pixels == state_->filledWidth &&
            static_cast<size_t>(order[i]) < state_->natural.size())
            pixels = state_->natural[static_cast<size_t>(order[i])];
        int width = std::max(1, (pixels - 12 + state_->charWidth / 2) / state_->charWidth);
        key.writeString(fieldValueName(static_cast<int>(i)), formatLayoutEntry({column.field, width, column.title}));
    }
    // Entries beyond the columns stored now would come back as columns on the next opening.
    for (int i = static_cast<int>(order.size()); key.deleteValue(fieldValueName(i)); ++i) {
    }
}

void DataGrid::setReadOnly(bool readOnly) {
    if (readOnly)
        endEdit(false);
    readOnly_ = readOnly;
}

// Dropping the cache makes the next paint read from the model again. A failed read stays in force
// here: only DataChanged clears readFailed.
void DataGrid::repaint() {
    state_->cache.clear();
    state_->cacheFirst = -1;
    if (list_)
        InvalidateRect(list_, nullptr, FALSE);
}

// ---------------------------------------------------------------- model to grid

void DataGrid::modelChanged(ModelChange change) {
    if (!list_)
        return;
    State& s = *state_;
    s.fields.clear();
    for (const Column& column : columns_)
        s.fields.push_back(model_ ? model_->fieldIndex(column.field) : -1);
    if (change == ModelChange::DataChanged) {
        s.readFailed = false;
        closeDetail();
        std::int64_t count = 0;
        // A failing count leaves 0, so the grid shows no rows instead of keeping ones it cannot
        // read.
        guarded([&] { count = model_ ? model_->rowCount() : 0; });
        // The list view counts rows in an int: a table beyond that shows its first 2^31 - 1 rows.
        int items = static_cast<int>(std::min<std::int64_t>(count, 0x7FFFFFFF));
        // The flags keep the scroll position and leave out the list view's own full redraw, since
        // repaint invalidates the window just below.
        if (ListView_GetItemCount(list_) != items)
            ListView_SetItemCountEx(list_, items, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        repaint();
    } else if (change == ModelChange::RowChanged) {
        // Only the current row's texts are stale.
        std::int64_t current = -1;
        guarded([&] { current = model_ ? model_->currentRow() : -1; });
        // The block is dropped as a whole when it holds the current row; the redraw of that one
        // row then reads a new block.
        if (current >= s.cacheFirst && current < s.cacheFirst + static_cast<std::int64_t>(s.cache.size())) {
            s.cache.clear();
            s.cacheFirst = -1;
        }
        if (current >= 0)
            ListView_RedrawItems(list_, static_cast<int>(current), static_cast<int>(current));
    }
    if (change != ModelChange::RowChanged)
        closeDetail();
    // The list view's focus follows the model's current row.
    std::int64_t current = -1;
    guarded([&] { current = model_ ? model_->currentRow() : -1; });
    // Both sides use -1 for no row, so an empty grid compares equal and nothing is touched.
    int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
    if (current != focused) {
        // Setting item state sends LVN_ITEMCHANGED before the call returns. The flag makes the
        // handler ignore it; otherwise the grid would answer its own change by moving the model
        // again.
        s.syncing = true;
        if (focused >= 0)
            ListView_SetItemState(list_, focused, 0, LVIS_FOCUSED | LVIS_SELECTED);
        if (current >= 0) {
            ListView_SetItemState(list_, static_cast<int>(current), LVIS_FOCUSED | LVIS_SELECTED,
                                  LVIS_FOCUSED | LVIS_SELECTED);
            ListView_EnsureVisible(list_, static_cast<int>(current), FALSE);
        }
        s.syncing = false;
    }
}

// ---------------------------------------------------------------- notifications

void DataGrid::setSortMark(int column, bool ascending)
{
    HWND header = ListView_GetHeader(list_);
    for (int i = 0; i < Header_GetItemCount(header); ++i) {
        HDITEMA item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, i, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == column)
            item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
        Header_SetItem(header, i, &item);
    }
}

bool DataGrid::onReflectedNotify(NMHDR& header, LRESULT& result) {
    State& s = *state_;
    switch (header.code) {
    case LVN_COLUMNCLICK: {
        const int column = reinterpret_cast<NMLISTVIEW&>(header).iSubItem;
        if (onColumnClick && column >= 0 && column < static_cast<int>(columns_.size()))
            onColumnClick(*this, column);
        return true;
    }
    case LVN_GETDISPINFOA: {
        auto& info = reinterpret_cast<NMLVDISPINFOA&>(header);
        if (!(info.item.mask & LVIF_TEXT) || !info.item.pszText || info.item.cchTextMax <= 0)
            return true;
        info.item.pszText[0] = '\0';
        size_t column = static_cast<size_t>(info.item.iSubItem);
        if (column >= columns_.size())
            return true;
        std::int64_t row = info.item.iItem;
        bool cached = row >= s.cacheFirst && row < s.cacheFirst + static_cast<std::int64_t>(s.cache.size());
        if (!cached)
            cached = readBlock(row, kBlockRows);
        std::string text;
        if (cached) {
            const auto& texts = s.cache[static_cast<size_t>(row - s.cacheFirst)];
            if (column < texts.size())
                text = columns_[column].shown(texts[column]);
        }
        if (columns_[column].button == ColumnButton::Expand)
            text = detailRow_ == row ? "[-]" : "[+]";
        strncpy(info.item.pszText, text.c_str(), static_cast<size_t>(info.item.cchTextMax) - 1);
        info.item.pszText[info.item.cchTextMax - 1] = '\0';
        return true;
    }
    case LVN_ODCACHEHINT: {
        auto& hint = reinterpret_cast<NMLVCACHEHINT&>(header);
        std::int64_t from = hint.iFrom, to = hint.iTo;
        bool covered = from >= s.cacheFirst && to < s.cacheFirst + static_cast<std::int64_t>(s.cache.size());
        if (!covered && to >= from)
            readBlock(from, static_cast<int>(std::max<std::int64_t>(to - from + 1, kBlockRows)));
        return true;
    }
    case LVN_ODFINDITEMA:
        result = -1; // typing a letter moves nothing: it starts an edit instead
        return true;
    case LVN_ITEMCHANGED: {
        auto& change = reinterpret_cast<NMLISTVIEW&>(header);
        if (s.syncing || !model_ || change.iItem < 0 || !(change.uNewState & LVIS_FOCUSED) ||
            (change.uOldState & LVIS_FOCUSED))
            return true;
        // The keyboard moved the focus: the model's row follows, posting a pending edit first.
        bool moved = guarded([&] {
            endEdit(true);
            model_->moveTo(change.iItem);
        });
        if (!moved)
            modelChanged(ModelChange::RowMoved); // back to the row that could not be left
        return true;
    }
    case NM_CUSTOMDRAW: {
        auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(header);
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
            // Rows are asked about only where something of ours is drawn on them: a paint without
            // the tint and without the current row's marks is the list view's own, and under Wine
            // asking about every row costs about a quarter of a scroll's painting.
            result = rowBackground || currentRowMarked() ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
            return true;
        }
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            // Only the current row carries marks of its own: the current cell and the drop-down button.
            int row = static_cast<int>(draw.nmcd.dwItemSpec);
            bool isCurrent = (ListView_GetItemState(list_, row, LVIS_FOCUSED) & LVIS_FOCUSED) != 0;
            if (rowBackground && !(ListView_GetItemState(list_, row, LVIS_SELECTED) & LVIS_SELECTED))
                if (const COLORREF tint = rowBackground(row); tint != CLR_DEFAULT)
                    draw.clrTextBk = tint;
            result = isCurrent ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
            return true;
        }
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT) {
            int row = static_cast<int>(draw.nmcd.dwItemSpec);
            bool isCurrent = (ListView_GetItemState(list_, row, LVIS_FOCUSED) & LVIS_FOCUSED) != 0;
            for (size_t i = 0; i < columns_.size(); ++i) {
                RECT cell{};
                if (!ListView_GetSubItemRect(list_, row, static_cast<int>(i), LVIR_BOUNDS, &cell))
                    continue;
                if (i == 0) // the first column's bounds are the whole row's
                    cell.right = cell.left + ListView_GetColumnWidth(list_, 0);
                if (columns_[i].button == ColumnButton::DropDown && isCurrent) {
                    RECT button{std::max(cell.left, cell.right - GetSystemMetrics(SM_CXVSCROLL)), cell.top + 1,
                                cell.right - 1, cell.bottom - 1};
                    DrawFrameControl(draw.nmcd.hdc, &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
                }
                if (isCurrent && static_cast<int>(i) == s.currentColumn && GetFocus() == list_)
                    DrawFocusRect(draw.nmcd.hdc, &cell);
            }
            result = CDRF_DODEFAULT;
            return true;
        }
        result = CDRF_DODEFAULT;
        return true;
    }
    }
    return false;
}

// Whether a paint may draw the current row's marks: its drop-down button or the current cell's
// focus rectangle (see the item post-paint above), the row being on screen.
bool DataGrid::currentRowMarked() const {
    const int current = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
    if (current < 0)
        return false;
    const bool dropDown = std::any_of(columns_.begin(), columns_.end(),
                                      [](const Column& c) { return c.button == ColumnButton::DropDown; });
    if (!dropDown && GetFocus() != list_)
        return false;
    RECT row{}, client{}, shared{};
    GetClientRect(list_, &client);
    return ListView_GetItemRect(list_, current, &row, LVIR_BOUNDS) && IntersectRect(&shared, &row, &client);
}

// Painting reads a block of rows at once. A failed read empties the block and posts one message;
// nothing is read again until the data changes, so a paint shows one box, not one per row.
bool DataGrid::readBlock(std::int64_t first, int count) {
    State& s = *state_;
    // A suspended model gives blank cells without counting as a failed read, so a later paint may
    // try again.
    if (!model_ || model_->suspended() || s.readFailed)
        return false;
    try {
        model_->readRows(first, count, s.fields, s.cache);
        s.cacheFirst = first;
        return !s.cache.empty();
    } catch (const std::exception& error) {
        s.cache.clear();
        s.cacheFirst = -1;
        s.readFailed = true;
        s.readError = error.what();
        // Posted instead of shown here, because a message box runs its own message loop and could
        // start another paint inside this one.
        PostMessageA(list_, kShowReadError, 0, 0);
        return false;
    }
}

bool DataGrid::onReflectedContextMenu(POINT screen) {
    if (!onContextMenu)
        return false;
    onContextMenu(*this, screen);
    return true;
}

// ---------------------------------------------------------------- rows and cells

std::int64_t DataGrid::rowAt(POINT point) const {
    LVHITTESTINFO hit{};
    hit.pt = point;
    int row = static_cast<int>(SendMessageA(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (row < 0 || !(hit.flags & LVHT_ONITEM))
        return -1;
    return row;
}

int DataGrid::columnAt(POINT point) const {
    LVHITTESTINFO hit{};
    hit.pt = point;
    if (SendMessageA(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)) < 0)
        return -1;
    return hit.iSubItem >= 0 && static_cast<size_t>(hit.iSubItem) < columns_.size() ? hit.iSubItem : -1;
}

// Makes the row and column under the point current, ending an open edit first. An error from
// storing the edit leaves through here before anything moves, so the row with the refused text
// stays current.
bool DataGrid::makeCurrentAt(POINT point) {
    std::int64_t row = rowAt(point);
    if (row < 0 || !model_)
        return false;
    if (GetFocus() != list_)
        SetFocus(list_);
    endEdit(true);
    int column = columnAt(point);
    // Set before the row moves, so the redraw after the move already marks the new cell.
    if (column >= 0)
        state_->currentColumn = column;
    if (model_->currentRow() != row)
        model_->moveTo(row);
    else
        ListView_RedrawItems(list_, static_cast<int>(row), static_cast<int>(row));
    return true;
}

// ---------------------------------------------------------------- editing

bool DataGrid::editorOpen() const { return state_->editor != nullptr; }

// Opens the editor over a cell of the current row, or does nothing where editing is not possible.
// Callers therefore check state_->editor afterwards when they need one.
void DataGrid::beginEdit(int column) {
    State& s = *state_;
    if (readOnly_ || !model_ || !model_->canModify() || column < 0 || static_cast<size_t>(column) >= columns_.size())
        return;
    const Column& definition = columns_[static_cast<size_t>(column)];
    if (definition.readOnly || s.fields[static_cast<size_t>(column)] < 0)
        return;
    std::int64_t row = model_->currentRow();
    if (row < 0)
        return;
    // A former edit is stored first, and its error stops the new one. Scrolling the row into view
    // must come before measuring the cell, or the editor would sit at the old place.
    endEdit(true);
    ListView_EnsureVisible(list_, static_cast<int>(row), FALSE);
    RECT cell{};
    ListView_GetSubItemRect(list_, static_cast<int>(row), column, LVIR_BOUNDS, &cell);
    if (column == 0)
        cell.right = cell.left + ListView_GetColumnWidth(list_, 0);
    // The drop-down button stays uncovered, so it can still be clicked during an edit.
    if (definition.button == ColumnButton::DropDown)
        cell.right -= GetSystemMetrics(SM_CXVSCROLL);
    // The editor starts from the stored value, not the text from displayValues, because endEdit
    // compares and writes the typed text as the stored value.
    RowTexts texts;
    model_->readRows(row, 1, {s.fields[static_cast<size_t>(column)]}, texts);
    std::string text = texts.empty() ? std::string() : texts.front().front();
    s.editor = CreateWindowExA(0, "EDIT", text.c_str(),
                               WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | (definition.upperCase ? ES_UPPERCASE : 0),
                               cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, list_, nullptr,
                               moduleInstance(), nullptr);
    if (!s.editor)
        return;
    SendMessageA(s.editor, WM_SETFONT, SendMessageA(list_, WM_GETFONT, 0, 0), FALSE);
    // Id 2 tells listProc that a message belongs to the editor and not to the list view.
    SetWindowSubclass(s.editor, &DataGrid::listProc, 2, reinterpret_cast<DWORD_PTR>(this));
    s.editColumn = column;
    s.currentColumn = column;
    // With the whole text selected, the first typed character replaces it.
    SendMessageA(s.editor, EM_SETSEL, 0, -1);
    SetFocus(s.editor);
}

// Closes the editor and, with `keep`, passes its text to the model. Without an open editor it does
// nothing, so callers need not check. Dropping the text leaves other changes already made to the
// row alone; those are undone by the model's cancel.
void DataGrid::endEdit(bool keep) {
    State& s = *state_;
    HWND editor = s.editor;
    if (!editor)
        return;
    s.editor = nullptr; // before anything that may move the focus and end it again
    int column = s.editColumn;
    s.editColumn = -1;
    // One place more than the text for the terminator; the resize then cuts to the characters
    // really copied.
    std::string text(static_cast<size_t>(GetWindowTextLengthA(editor)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(editor, text.data(), static_cast<int>(text.size()))));
    // Asked before the window goes. The focus returns to the list view only if the editor had it,
    // so a click on another control keeps the focus there.
    bool hadFocus = GetFocus() == editor;
    // Removed first, so the focus loss caused by destroying the window does not come back to
    // listProc.
    RemoveWindowSubclass(editor, &DataGrid::listProc, 2);
    DestroyWindow(editor);
    if (hadFocus)
        SetFocus(list_);
    if (!keep || !model_ || column < 0)
        return;
    int field = s.fields[static_cast<size_t>(column)];
    RowTexts before;
    // Unchanged text is not written, as setText would put the row into editing for nothing.
    model_->readRows(model_->currentRow(), 1, {field}, before);
    if (!before.empty() && before.front().front() == text)
        return; // nothing typed: no edit begun
    model_->setText(field, text); // the rule's error goes to the caller; the old value stays
}

bool DataGrid::postPendingEdit() {
    return guarded([&] {
        endEdit(true);
        if (model_ && model_->editing())
            model_->post();
    });
}

// Deletes the current row after a question.
void DataGrid::deleteCurrentRow() {
    if (readOnly_ || !model_ || !model_->canModify() || model_->rowCount() == 0)
        return;
    // The editor closes before the question: the message box takes the focus, and the editor's
    // focus loss would store the text.
    endEdit(false);
    if (!messages().confirm(kDeleteQuestion))
        return;
    // Changes not yet posted are given up first, so the deletion does not start from a row still
    // in editing.
    if (model_->editing())
        model_->cancel();
    model_->deleteCurrent();
}

// ---------------------------------------------------------------- detail grid

void DataGrid::setDetail(DataGrid* detail) {
    closeDetail();
    detail_ = detail;
    if (detail_ && detail_->hwnd())
        ShowWindow(detail_->hwnd(), SW_HIDE);
}

// A detailRow_ of 0 or more means the detail is open. It is reset before the redraw, so the row is
// painted with "[+]" again. Text in an open editor of the detail is dropped.
void DataGrid::closeDetail() {
    if (detailRow_ < 0)
        return;
    std::int64_t row = detailRow_;
    detailRow_ = -1;
    if (detail_ && detail_->hwnd()) {
        detail_->endEdit(false);
        ShowWindow(detail_->hwnd(), SW_HIDE);
    }
    if (list_ && row < ListView_GetItemCount(list_))
        ListView_RedrawItems(list_, static_cast<int>(row), static_cast<int>(row));
}

// ---------------------------------------------------------------- drag and drop

bool DataGrid::dragging() const { return state_->dragging; }

namespace {
// The window a drag stays inside: the work window (an MDI child or a top-level window) of the grid.
HWND workWindowOf(HWND control) {
    // An MDI child is itself a child window, so its extended style is tested before the walk looks
    // for a window without WS_CHILD.
    for (HWND w = control; w; w = GetParent(w)) {
        if (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_MDICHILD)
            return w;
        if (!(GetWindowLongA(w, GWL_STYLE) & WS_CHILD))
            return w;
    }
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------- the list view's own messages

LRESULT CALLBACK DataGrid::listProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                    DWORD_PTR self) {
    auto* grid = reinterpret_cast<DataGrid*>(self);
    if (id == 2) { // the in-place editor
        // Without this a dialog would take Enter, Escape and Tab for itself before the editor saw
        // them.
        if (message == WM_GETDLGCODE)
            return DLGC_WANTALLKEYS | DefSubclassProc(hwnd, message, wParam, lParam);
        if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_UP ||
                                      wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT ||
                                      wParam == VK_TAB)) {
            HWND list = grid->list_;
            // Enter stores the text and posts the row; Escape drops the text and cancels the row's
            // changes; the other keys store the text only. An error from endEdit skips the post,
            // but the editor is closed by then.
            guarded([&] {
                bool keep = wParam != VK_ESCAPE;
                grid->endEdit(keep);
                if (wParam == VK_RETURN && grid->model_)
                    grid->model_->post();
                else if (wParam == VK_ESCAPE && grid->model_ && grid->model_->editing())
                    grid->model_->cancel();
            });
            // The list view moves as it would; a Tab goes on to the window's next control.
            if (wParam != VK_RETURN && wParam != VK_ESCAPE)
                PostMessageA(list, WM_KEYDOWN, wParam, lParam);
            // The editor window is destroyed at this point, so the key must not go on to its
            // default handling.
            return 0;
        }
        if (message == WM_CHAR && (wParam == '\r' || wParam == 27 || wParam == '\t'))
            return 0; // no beep
        if (message == WM_KILLFOCUS) {
            // Default handling comes first because endEdit destroys this window. The handle test
            // passes over a focus loss that endEdit itself caused, since it clears the editor
            // field at its start.
            LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
            if (grid->state_->editor == hwnd)
                guarded([&] { grid->endEdit(true); });
            return result;
        }
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
    LRESULT result = 0;
    bool handled = false;
    guarded([&] { result = grid->onListMessage(message, wParam, lParam); handled = true; });
    (void)handled;
    return result;
}

LRESULT DataGrid::onListMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    State& s = *state_;
    auto pointOf = [](LPARAM l) { return POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))}; };
    switch (message) {
    case kShowReadError:
        if (s.readFailed)
            messages().error(errorBoxText(s.readError));
        return 0;
    case WM_GETDLGCODE:
    {
        // Arrows are the grid's; typed characters and Enter too where it edits; Tab, and Escape
        // outside an edit, stay with the window.
        bool edits = model_ && model_->canModify() && !readOnly_;
        LRESULT wanted = DLGC_WANTARROWS | (edits ? DLGC_WANTCHARS : 0);
        if (lParam) {
            auto* msg = reinterpret_cast<MSG*>(lParam);
            if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && edits)
                return wanted | DLGC_WANTMESSAGE;
            if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && model_ && model_->editing())
                return wanted | DLGC_WANTMESSAGE;
        }
        return wanted;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        POINT point = pointOf(lParam);
        SetFocus(list_);
        std::int64_t row = rowAt(point);
        int column = columnAt(point);
        bool wasCurrent = row >= 0 && model_ && model_->currentRow() == row;
        if (row >= 0)
            makeCurrentAt(point);
        if (message == WM_LBUTTONDOWN && row >= 0 && column >= 0 && onCellClick) {
            bool handled = false;
            guarded([&] { handled = onCellClick(*this, column); });
            if (handled)
                return 0;
        }
        if (message == WM_LBUTTONDOWN && row >= 0 && column >= 0) {
            const Column& definition = columns_[static_cast<size_t>(column)];
            if (definition.button == ColumnButton::Expand && detail_) {
                if (detailRow_ == row) {
                    closeDetail();
                } else {
                    closeDetail();
                    RECT item{}, area{};
                    ListView_GetItemRect(list_, static_cast<int>(row), &item, LVIR_BOUNDS);
                    GetClientRect(list_, &area);
                    int height = std::max<int>(area.bottom / 2, 80);
                    RECT bounds{item.left + 16, item.bottom, area.right - 4, std::min<LONG>(item.bottom + height, area.bottom)};
                    MapWindowPoints(list_, GetParent(list_), reinterpret_cast<POINT*>(&bounds), 2);
                    detailRow_ = row;
                    SetWindowPos(detail_->hwnd(), HWND_TOP, bounds.left, bounds.top, bounds.right - bounds.left,
                                 bounds.bottom - bounds.top, SWP_SHOWWINDOW);
                    ListView_RedrawItems(list_, static_cast<int>(row), static_cast<int>(row));
                }
                return 0;
            }
            if (definition.button == ColumnButton::DropDown && wasCurrent && onDropDown) {
                RECT cell{};
                ListView_GetSubItemRect(list_, static_cast<int>(row), column, LVIR_BOUNDS, &cell);
                if (column == 0)
                    cell.right = cell.left + ListView_GetColumnWidth(list_, 0);
                if (point.x >= cell.right - GetSystemMetrics(SM_CXVSCROLL) && !readOnly_) {
                    onDropDown(*this);
                    return 0;
                }
            }
        }
        if (dragSource_ && row >= 0) {
            s.armed = true;
            s.dragging = false;
            s.target = nullptr;
            s.pressedAt = point;
            SetCapture(list_);
            return 0;
        }
        if (message == WM_LBUTTONDOWN && wasCurrent && column >= 0)
            beginEdit(column);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s.armed && GetCapture() == list_) {
            POINT point = pointOf(lParam);
            if (!s.dragging && (std::abs(point.x - s.pressedAt.x) >= kDragThreshold ||
                                std::abs(point.y - s.pressedAt.y) >= kDragThreshold))
                s.dragging = true;
            if (s.dragging) {
                POINT screen = point;
                ClientToScreen(list_, &screen);
                HWND under = WindowFromPoint(screen);
                DataGrid* target = fromHandle(under);
                if (!target && under)
                    target = fromHandle(GetParent(under)); // over the header or an editor
                s.target = nullptr;
                if (target && target != this && workWindowOf(target->list_) == workWindowOf(list_) &&
                    target->onDragOver) {
                    POINT inTarget = screen;
                    ScreenToClient(target->list_, &inTarget);
                    if (target->onDragOver(*this, inTarget))
                        s.target = target;
                }
                SetCursor(LoadCursor(nullptr, s.target ? IDC_ARROW : IDC_NO));
            }
            return 0;
        }
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        if (s.armed) {
            POINT point = pointOf(lParam);
            bool dropped = s.dragging && s.target;
            DataGrid* target = s.target;
            s.armed = s.dragging = false;
            s.target = nullptr;
            if (GetCapture() == list_)
                ReleaseCapture();
            if (dropped) {
                POINT inTarget = point;
                MapWindowPoints(list_, target->list_, &inTarget, 1);
                // Errors of the drop are its own: shown with their text, the row left as it was.
                guarded([&] {
                    target->makeCurrentAt(inTarget);
                    if (target->onDragDrop)
                        target->onDragDrop(*this, inTarget);
                });
            }
            if (message == WM_RBUTTONUP && !dropped && onContextMenu) {
                POINT screen = point;
                ClientToScreen(list_, &screen);
                onContextMenu(*this, screen);
            }
            return 0;
        }
        if (message == WM_RBUTTONUP && onContextMenu) {
            POINT screen = pointOf(lParam);
            ClientToScreen(list_, &screen);
            onContextMenu(*this, screen);
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        s.armed = s.dragging = false;
        s.target = nullptr;
        break;
    case WM_LBUTTONDBLCLK: {
        POINT point = pointOf(lParam);
        if (rowAt(point) < 0)
            return 0;
        makeCurrentAt(point);
        if (onDoubleClick)
            onDoubleClick(*this);
        else
            beginEdit(columnAt(point));
        return 0;
    }
    case WM_CONTEXTMENU:
        if (onContextMenu) {
            POINT screen = pointOf(lParam);
            if (screen.x == -1 && screen.y == -1) { // from the keyboard: at the current row
                RECT item{};
                std::int64_t row = model_ ? model_->currentRow() : -1;
                if (row >= 0)
                    ListView_GetItemRect(list_, static_cast<int>(row), &item, LVIR_LABEL);
                screen = {item.left + 4, item.bottom};
                ClientToScreen(list_, &screen);
            }
            onContextMenu(*this, screen);
            return 0;
        }
        break;
    case WM_KEYDOWN: {
        s.keyHandled = false;
        bool control = GetKeyState(VK_CONTROL) < 0;
        if (s.armed && wParam == VK_ESCAPE) {
            ReleaseCapture();
            return 0;
        }
        if (onKey) {
            bool handled = false;
            guarded([&] { handled = onKey(*this, wParam); });
            if (handled) {
                s.keyHandled = true;
                return 0;
            }
        }
        switch (wParam) {
        case VK_DELETE:
            if (control)
                deleteCurrentRow();
            return 0;
        case VK_INSERT:
            return 0; // no inserts
        case VK_LEFT:
        case VK_RIGHT:
            if (!columns_.empty()) {
                s.currentColumn = std::clamp(s.currentColumn + (wParam == VK_LEFT ? -1 : 1), 0,
                                             static_cast<int>(columns_.size()) - 1);
                if (model_ && model_->currentRow() >= 0)
                    ListView_RedrawItems(list_, static_cast<int>(model_->currentRow()),
                                         static_cast<int>(model_->currentRow()));
            }
            return 0;
        case VK_F2:
            beginEdit(s.currentColumn);
            return 0;
        case VK_RETURN:
            if (model_ && model_->editing())
                model_->post();
            else
                beginEdit(s.currentColumn);
            return 0;
        case VK_ESCAPE:
            if (model_ && model_->editing())
                model_->cancel();
            return 0;
        }
        break;
    }
    case WM_CHAR:
        if (s.keyHandled) {
            s.keyHandled = false;
            return 0;
        }
        if (wParam >= 32 && wParam != 127 && GetKeyState(VK_CONTROL) >= 0) {
            beginEdit(s.currentColumn);
            if (s.editor) {
                SetWindowTextA(s.editor, "");
                SendMessageA(s.editor, WM_CHAR, wParam, lParam);
            }
            return 0;
        }
        if (wParam == '\r' || wParam == 27)
            return 0;
        break;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
        endEdit(true);
        closeDetail();
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (model_ && model_->currentRow() >= 0)
            ListView_RedrawItems(list_, static_cast<int>(model_->currentRow()), static_cast<int>(model_->currentRow()));
        break;
    case WM_NOTIFY: {
        // The header's: a column dragged or resized ends an edit whose editor would be misplaced.
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && (header->code == HDN_BEGINTRACKA || header->code == HDN_BEGINTRACKW ||
                       header->code == HDN_BEGINDRAG))
            endEdit(true);
        break;
    }
    case WM_SIZE: {
        LRESULT result = DefSubclassProc(list_, message, wParam, lParam);
        fillWidth();
        return result;
    }
    case WM_DESTROY:
        saveLayout();
        break;
    case WM_NCDESTROY: {
        RemoveWindowSubclass(list_, &DataGrid::listProc, 1);
        RemovePropA(list_, kGridProperty);
        stopReflecting();
        HWND list = list_;
        list_ = nullptr;
        s.editor = nullptr;
        return DefSubclassProc(list, message, wParam, lParam);
    }
    }
    return DefSubclassProc(list_, message, wParam, lParam);
}

} // namespace pond::ui::grid
