// The push preview's dialog: its grid, filter, order and export.
#include "pricepush/preview/TPushPreview.h"

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/ui/Module.h"
#include "pricepush/preview/PushPreviewDialogRes.h"

#include <commdlg.h>

#include <fstream>

namespace pond::pricepush {

namespace {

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

std::uint16_t filterOf(int entry)
{
    if (entry <= 0 || isUnchangedEntry(entry))
        return 0;
    if (entry == 1)
        return kAllFlags;
    return static_cast<std::uint16_t>(1u << (entry - 2));
}

} // namespace

TPushPreview::TPushPreview(const ChangeList& changes)
    : Dialog(IDD_PUSH_PREVIEW), chooseFile(&askForCsvFile), changes_(changes), model_(changes)
{
}

TPushPreview::~TPushPreview() = default;

void TPushPreview::onInit()
{
    grid_.create(hwnd(), IDC_PREVIEW_GRID, RECT{0, 0, 10, 10});
    // After the filter in the Tab order, before the buttons.
    SetWindowPos(grid_.hwnd(), item(IDT_PREVIEW_COUNT), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    using ui::grid::Column;
    const std::vector<std::string>& titles = previewColumnTitles();
    const std::vector<std::string> fields = model_.fieldNames();
    const int widths[kPreviewColumns] = {12, 12, 9, 15, 9, 12, 8, 34};
    std::vector<Column> columns;
    for (int i = 0; i < kPreviewColumns; ++i)
        columns.push_back({.field = fields[static_cast<size_t>(i)], .width = widths[i], .title = titles[static_cast<size_t>(i)],
                           .readOnly = true});
    grid_.setColumns(columns);
    grid_.setReadOnly(true);
    grid_.setModel(&model_);
    grid_.onColumnClick = [this](ui::grid::DataGrid&, int column) { sortBy(column); };

    HWND filter = item(IDL_PREVIEW_FILTER);
    for (const std::string& entry : filterEntries())
        SendMessageA(filter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    SendMessageA(filter, CB_SETCURSEL, 0, 0);
    layOut();
    showCount();
}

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
    MoveWindow(item(IDB_PREVIEW_EXPORT), area.right - unit.left - 2 * buttonWidth - unit.left, buttonTop, buttonWidth,
               buttonHeight, TRUE);
    grid_.setBounds(RECT{unit.left, unit.top, area.right - unit.left, buttonTop - unit.left});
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
    SendMessageA(item(IDL_PREVIEW_FILTER), CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    model_.setFilter(filterOf(entry), isUnchangedEntry(entry));
    showCount();
}

void TPushPreview::sortBy(int column)
{
    ascending_ = column == sortColumn_ ? !ascending_ : true;
    sortColumn_ = column;
    model_.sortBy(static_cast<PreviewColumn>(column), ascending_);
    grid_.setSortMark(column, ascending_);
}

void TPushPreview::exportClick()
{
    if (std::optional<std::string> path = chooseFile(hwnd()))
        exportTo(*path);
}

void TPushPreview::exportTo(const std::string& path) const
{
    std::ofstream out(ansiPath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        throw Error("The preview could not be written to " + path);
    changes_.writeCsv(model_.shown(), out);
    out.close();
    if (!out)
        throw Error("The preview could not be written to " + path);
}

bool TPushPreview::onCommand(int id, int code)
{
    switch (id) {
    case IDB_PREVIEW_EXPORT: exportClick(); return true;
    case IDL_PREVIEW_FILTER:
        if (code == CBN_SELCHANGE)
            chooseFilter(static_cast<int>(SendMessageA(item(IDL_PREVIEW_FILTER), CB_GETCURSEL, 0, 0)));
        return true;
    }
    return false;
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
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&dialog))
        return std::nullopt;
    return std::string(file);
}

} // namespace pond::pricepush
