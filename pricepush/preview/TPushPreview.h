#pragma once
// The preview of a Send To PO/IV run: every change the run would make for the choices made, in a
// read-only grid sortable by any column (a click on its header; another click turns the order),
// filtered by flag, and exported to CSV. Tables and fields show by their plain names, amounts in the
// user's currency format, right-aligned; flagged rows are tinted; the totals show below. Given the
// catalog lines, each can be left out by hand and the totals follow. The caller builds the changes
// and runs the lines left in when the user chooses so; the dialog writes nothing but the file the
// user chooses.
#include "platform/ui/Dialog.h"
#include "platform/ui/grid/DataGrid.h"
#include "pricepush/preview/PreviewModel.h"

#include <functional>
#include <optional>
#include <string>

namespace pond::pricepush {

class TPushPreview : public ui::Dialog {
public:
    explicit TPushPreview(const ChangeList& changes);
    ~TPushPreview() override;

    // With `lines` (not owned) the first column shows whether each row's catalog line is left in;
    // Space or a click on it toggles the current row's line, and "&Update these changes" runs the
    // lines left in.
    TPushPreview(const ChangeList& changes, PreviewLines* lines);
    ui::grid::DataGrid& grid() { return grid_; }
    PreviewModel& model() { return model_; }

    // The filter list's entries: "All changes", "Flagged changes", one per flag, then "Unchanged".
    void chooseFilter(int entry);
    void sortBy(int column); // as a header click does
    // "Export...": asks for a file, then writes the rows as shown.
    void exportClick();
    void exportTo(const std::string& path) const;

    // "Totals: 5 changes, 1 item and 2 supplier rows created, 3 flagged", over the price lines left in.
    std::string totalsText() const;
    // Leaves the current row's catalog line out, or in again, as Space does.
    void toggleCurrentLine();
    // Whether the user chose "&Update these changes": the caller then runs the lines left in.
    bool updateChosen() const { return updateChosen_; }

    // Asks for the CSV file to write; nothing when the user cancels. Tests replace it.
    std::function<std::optional<std::string>(HWND owner)> chooseFile;

protected:
    void onInit() override;
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // "&Update these changes": ends the dialog with the lines left in, when any price line is.
    void updateClick();
    void layOut();
    void showCount();
    int fittedWidth(int column) const; // in average characters
    // The grid's columns before the change list's: the one of the check marks, with lines.
    int leadingColumns() const { return lines_ ? 1 : 0; }
    void showTotals();

    const ChangeList& changes_;
    PreviewLines* lines_ = nullptr;
    PreviewModel model_;
    ui::grid::DataGrid grid_;
    int sortColumn_ = -1;
    bool ascending_ = true;
    bool updateChosen_ = false;
};

// The save dialog for a CSV file, starting at "preview.csv".
std::optional<std::string> askForCsvFile(HWND owner);

} // namespace pond::pricepush
