// The push preview's dialog: its grid, filter, order and export.
#include "pricepush/preview/TPushPreview.h"

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/ui/Module.h"
#include "pricepush/log/LogText.h"
#include "pricepush/preview/PushPreviewDialogRes.h"
#include "resources/help/HelpIds.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <fstream>

namespace pond::pricepush {

namespace {

// Runs the push preview as a dialog around one model: the grid draws from it, and filter choices,
// header clicks and line toggles act on it, after which the count, the sort mark or the totals are
// refreshed. The change list is only read; when catalog lines are given, the totals and the update
// button follow the lines left in. The positions in the filter list carry meaning: two fixed
// entries, then the flags in bit order, then the unchanged fields, and the code that turns an
// entry into a flag mask relies on that order.
std::vector<std::string> filterEntries()
{
    std::vector<std::string> entries = {"All changes", "Flagged changes"};
    for (const std::string& name : flagNames())
        entries.push_back("Flag: " + name);
    entries.push_back("Unchanged");
    return entries;
}

// The last entry lists the fields that stay as they are; the others filter the changes.
bool isUnchangedEntry(int entry) { return entry == static_cast<int>(filterEntries().size()) - 1; }

// Turns a filter entry into the mask the model filters by, where 0 means no flag condition. A
// combo box without a selection reports -1, which also ends up as 0. The unchanged entry gives 0
// too, so callers must pass isUnchangedEntry along to tell it from the first entry.
std::uint16_t filterOf(int entry)
{
    if (entry <= 0 || isUnchangedEntry(entry))
        return 0;
    if (entry == 1)
        return kAllFlags;
    // Flag entries start at position 2, so entry 2 gives bit 0 (1) and entry 5 gives bit 3 (8,
    // ItemCreated).
    return static_cast<std::uint16_t>(1u << (entry - 2));
}

// A light yellow behind the rows that deserve a second look.
constexpr COLORREF kFlaggedTint = RGB(255, 242, 204);

std::string count(std::size_t n, const char* one, const char* more)
{
    return std::to_string(n) + " " + (n == 1 ? one : more);
}

} // namespace

TPushPreview::TPushPreview(const ChangeList& changes) : TPushPreview(changes, nullptr) {}

// Both the change list and the lines are held by reference or pointer, so they must outlive the
// dialog. A null `lines` gives the plain preview, without check marks or the update button.
TPushPreview::TPushPreview(const ChangeList& changes, PreviewLines* lines)
    : Dialog(IDD_PUSH_PREVIEW), chooseFile(&askForCsvFile), changes_(changes), lines_(lines),
      model_(changes, &amountCurrency)
{
    model_.setLines(lines);
    commands_.on(IDB_PREVIEW_EXPORT, [this] { exportClick(); });
    commands_.on(IDB_PREVIEW_UPDATE, [this] { updateClick(); });
    commands_.on(IDL_PREVIEW_FILTER, CBN_SELCHANGE, [this] {
        chooseFilter(static_cast<int>(SendMessageA(item(IDL_PREVIEW_FILTER), CB_GETCURSEL, 0, 0)));
    });
}

std::string TPushPreview::totalsText() const
{
    // With lines the totals come from them, so a line left out by hand drops out of the sums; the
    // change list's own totals would still count it.
    const PreviewTotals totals = lines_ ? lines_->totals() : changes_.totals();
    return "Totals: " + count(totals.changes, "change", "changes") + ", " +
           count(totals.itemsCreated, "item", "items") + " and " +
           count(totals.supplierRowsCreated, "supplier row", "supplier rows") + " created, " +
           std::to_string(totals.flagged) + " flagged";
}

int TPushPreview::fittedWidth(int column) const
{
    // The title and the widest text among the first rows, in average characters, within bounds.
    std::size_t widest = previewColumnTitles()[static_cast<std::size_t>(column)].size() + 2;
    // Only the first 2000 rows shown are measured, which bounds the time for a huge preview; a
    // wider text further down does not widen the column.
    const auto rows = static_cast<std::int64_t>(std::min<std::size_t>(model_.shown().size(), 2000));
    for (std::int64_t row = 0; row < rows; ++row)
        widest = std::max(widest, model_.cellText(row, static_cast<PreviewColumn>(column)).size() + 1);
    // Digits and currency signs are wider than the font's average character.
    const auto shown = static_cast<PreviewColumn>(column);
    // A widest text of 12 becomes 12 + 3 + 1 = 16 before the bounds of 6 and 44 apply.
    if (shown == PreviewColumn::Old || shown == PreviewColumn::New || shown == PreviewColumn::Percent)
        widest += widest / 4 + 1;
    return static_cast<int>(std::clamp<std::size_t>(widest, 6, 44));
}

TPushPreview::~TPushPreview() = default;

void TPushPreview::onInit()
{
    SetWindowContextHelpId(hwnd(), IDH_PREVIEW);
    // The size here is a placeholder; layOut sets the real bounds further down.
    grid_.create(hwnd(), IDC_PREVIEW_GRID, RECT{0, 0, 10, 10});
    // After the filter in the Tab order, before the buttons.
    SetWindowPos(grid_.hwnd(), item(IDT_PREVIEW_COUNT), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    using ui::grid::Column;
    const std::vector<std::string>& titles = previewColumnTitles();
    const std::vector<std::string> fields = model_.fieldNames();
    std::vector<Column> columns;
    // The check mark column goes in front, so every later grid column is one higher than its
    // PreviewColumn; leadingColumns() gives that shift and has to agree with what is added here.
    if (lines_)
        columns.push_back({.field = fields[PreviewModel::kIncludeField],
                           .width = 8,
                           .title = "Include",
                           .readOnly = true,
                           .upperCase = false,
                           .displayValues = {},
                           .button = ui::grid::ColumnButton::None,
                           .alignRight = false});
    for (int i = 0; i < kShownPreviewColumns; ++i) {
        const auto column = static_cast<PreviewColumn>(i);
        columns.push_back({.field = fields[static_cast<size_t>(i)],
                           .width = fittedWidth(i),
                           .title = titles[static_cast<size_t>(i)],
                           .readOnly = true,
                           .upperCase = false,
                           .displayValues = {},
                           .button = ui::grid::ColumnButton::None,
                           .alignRight = column == PreviewColumn::Old || column == PreviewColumn::New ||
                                         column == PreviewColumn::Percent});
    }
    grid_.setColumns(columns);
    grid_.setReadOnly(true);
    grid_.setModel(&model_);
    grid_.rowBackground = [this](std::int64_t row) { return model_.flagged(row) ? kFlaggedTint : CLR_DEFAULT; };
    // Grid columns are turned back into change list columns here; a click on the check mark header
    // sorts nothing.
    grid_.onColumnClick = [this](ui::grid::DataGrid&, int column) {
        if (column >= leadingColumns())
            sortBy(column - leadingColumns());
    };
    if (lines_) {
        grid_.onKey = [this](ui::grid::DataGrid&, WPARAM key) {
            if (key != VK_SPACE)
                return false;
            toggleCurrentLine();
            return true;
        };
        grid_.onCellClick = [this](ui::grid::DataGrid&, int column) {
            if (column != 0)
                return false;
            toggleCurrentLine();
            return true;
        };
    } else {
        ShowWindow(item(IDB_PREVIEW_UPDATE), SW_HIDE);
    }
    showTotals();

    HWND filter = item(IDL_PREVIEW_FILTER);
    for (const std::string& entry : filterEntries())
        SendMessageA(filter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    // Selecting an entry from code sends no CBN_SELCHANGE, so the count is written explicitly
    // below.
    SendMessageA(filter, CB_SETCURSEL, 0, 0);
    layOut();
    showCount();
}

// Places the controls from the right edge leftwards: Cancel, Export, then Update when there are
// lines. The totals get the width that remains, and the grid the height above the button row.
void TPushPreview::layOut()
{
    RECT area;
    GetClientRect(hwnd(), &area);
    RECT unit{6, 24, 6, 26}; // margins in dialog units: sides, top, the button row below
    MapDialogRect(hwnd(), &unit);
    RECT button;
    GetWindowRect(item(IDCANCEL), &button);
    const int buttonWidth = button.right - button.left, buttonHeight = button.bottom - button.top;
    const int buttonTop = area.bottom - unit.left - buttonHeight;
    MoveWindow(item(IDCANCEL), area.right - unit.left - buttonWidth, buttonTop, buttonWidth, buttonHeight, TRUE);
    // Export takes Cancel's width. From here on exportLeft holds the left edge of the leftmost
    // button, which the totals text must stop short of.
    int exportLeft = static_cast<int>(area.right - unit.left - 2 * buttonWidth - unit.left);
    MoveWindow(item(IDB_PREVIEW_EXPORT), exportLeft, buttonTop, buttonWidth, buttonHeight, TRUE);
    if (lines_) {
        RECT update;
        GetWindowRect(item(IDB_PREVIEW_UPDATE), &update);
        const int updateWidth = update.right - update.left;
        exportLeft -= updateWidth + unit.left;
        MoveWindow(item(IDB_PREVIEW_UPDATE), exportLeft, buttonTop, updateWidth, buttonHeight, TRUE);
    }
    RECT totals;
    GetWindowRect(item(IDT_PREVIEW_TOTALS), &totals);
    const int totalsHeight = totals.bottom - totals.top;
    // The text is centred on the button row: a 13 pixel text beside a 23 pixel button starts 5
    // pixels lower. Its width leaves one margin on either side and is held at 0 when the buttons
    // take up all the room.
    MoveWindow(item(IDT_PREVIEW_TOTALS), unit.left, buttonTop + (buttonHeight - totalsHeight) / 2,
               std::max(0, exportLeft - 2 * static_cast<int>(unit.left)), totalsHeight, TRUE);
    grid_.setBounds(RECT{unit.left, unit.top, area.right - unit.left, buttonTop - unit.left});
}

void TPushPreview::showTotals()
{
    SetWindowTextA(item(IDT_PREVIEW_TOTALS), totalsText().c_str());
    // Follows each toggle, so the button is enabled only while at least one line is left in.
    if (lines_)
        EnableWindow(item(IDB_PREVIEW_UPDATE), lines_->includedCount() > 0);
}

void TPushPreview::toggleCurrentLine()
{
    if (model_.toggleCurrentLine())
        showTotals();
}

void TPushPreview::showCount()
{
    std::string text = model_.showsUnchanged()
                           ? std::to_string(model_.rowCount()) + " unchanged"
                           : std::to_string(model_.rowCount()) + " of " + std::to_string(changes_.changeRows()) + " changes";
    text += ", " + std::to_string(changes_.lines()) + " catalog items";
    if (!model_.showsUnchanged() && changes_.unchangedRows() > 0)
        text += ", " + std::to_string(changes_.unchangedRows()) + " unchanged not listed";
    SetWindowTextA(item(IDT_PREVIEW_COUNT), text.c_str());
}

void TPushPreview::chooseFilter(int entry)
{
    // Keeps the list in step when the filter is chosen by a call instead of by the user; it does
    // not trigger the selection handler again.
    SendMessageA(item(IDL_PREVIEW_FILTER), CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    model_.setFilter(filterOf(entry), isUnchangedEntry(entry));
    showCount();
}

void TPushPreview::sortBy(int column)
{
    // The same column again turns the order, another one starts ascending. sortColumn_ starts at
    // -1, so the first sort is ascending whichever column it is.
    ascending_ = column == sortColumn_ ? !ascending_ : true;
    sortColumn_ = column;
    model_.sortBy(static_cast<PreviewColumn>(column), ascending_);
    // The model takes the change list's column, the grid its own: with lines, sorting by Old (4)
    // marks grid column 5.
    grid_.setSortMark(column + leadingColumns(), ascending_);
}

void TPushPreview::exportClick()
{
    if (std::optional<std::string> path = chooseFile(hwnd()))
        exportTo(*path);
}

void TPushPreview::exportTo(const std::string& path) const
{
    // Binary mode keeps the CR LF that writeCsv puts out; text mode on Windows would turn it into
    // CR CR LF.
    std::ofstream out(ansiPath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        throw Error("The preview could not be written to " + path);
    changes_.writeCsv(model_.shown(), out);
    // Closing flushes the buffer, so a full disk may show only now; the stream is therefore
    // checked after it and not before.
    out.close();
    if (!out)
        throw Error("The preview could not be written to " + path);
}

void TPushPreview::updateClick()
{
    // The choice is recorded before the dialog ends, because the caller reads updateChosen()
    // afterwards.
    if (lines_ && lines_->includedCount() > 0) {
        updateChosen_ = true;
        end(IDOK);
    }
}

INT_PTR TPushPreview::onMessage(UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        layOut();
        return TRUE;
    case WM_GETMINMAXINFO: {
        auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
        limits.ptMinTrackSize = {ui::scaled(420), ui::scaled(240)};
        return TRUE;
    }
    // A parent gets WM_DESTROY before its child windows are destroyed, so the grid lets go of the
    // model while its own window still exists. The message then goes on to the default handling.
    case WM_DESTROY: grid_.setModel(nullptr); break;
    }
    return FALSE;
}

std::optional<std::string> askForCsvFile(HWND owner)
{
    char file[MAX_PATH] = "preview.csv";
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = "CSV files (*.csv)\0*.csv\0All files (*.*)\0*.*\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.lpstrDefExt = "csv";
    // OFN_NOCHANGEDIR keeps browsing from changing the process's current folder, on which relative
    // paths elsewhere would depend.
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&dialog))
        return std::nullopt;
    return std::string(file);
}

} // namespace pond::pricepush
