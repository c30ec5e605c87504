#pragma once
// The suggested links dialog of the item and vendor link windows: one row per catalog row without a
// link, showing one candidate at a time (catalog row, suggested host code and description,
// confidence, evidence). Keys on the grid: Enter accepts the selected row's candidate, Delete rejects
// it, Right arrow or N shows the row's next candidate, Ctrl+Z undoes the last accept; the buttons do
// the same, and "Accept all at or above [95] %" accepts every row whose candidate reaches the
// percentage, in one run. A refused accept shows the link file rule's message in one box; the row
// stays. The review (SuggestionReview) does the work; the dialog shows it.
#include "linkwindows/common/SuggestionReview.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridModel.h"

#include <string>

namespace pond::links {

// What the rows are called in one link window.
struct SuggestionTitles {
    std::string caption;     // "Suggested Item Links"
    std::string catalogCode; // the column of the catalog row's key: "KATLEX UPC"
    std::string catalogText; // "Catalog No. / Description"
    std::string hostCode;    // "Suggested Item"
    std::string hostText;    // "Description"
};

// The review's open rows as a grid's rows, read-only.
class SuggestionsModel : public ui::grid::GridModel {
public:
    // In the order shown: what decides first (the row, the code offered, how sure), then the two
    // descriptions side by side, then why.
    enum Field { CatalogCode, HostCode, Confidence, Candidate, CatalogText, HostText, Evidence, kFields };
    explicit SuggestionsModel(SuggestionReview& review) : review_(review) {}

    std::vector<std::string> fieldNames() const override;
    std::int64_t rowCount() override { return static_cast<std::int64_t>(review_.open().size()); }
    std::int64_t currentRow() override;
    void moveTo(std::int64_t row) override;
    void readRows(std::int64_t firstRow, int count, const std::vector<int>& fields, ui::grid::RowTexts& texts) override;
    void refresh() override {}

    // The review's index of the current row, or none.
    std::optional<std::size_t> current();
    // After the review changed: the same row stays current where it can, else the one at its place.
    void changed(std::optional<std::size_t> keep);
    std::string cellText(std::size_t index, int field) const;

private:
    SuggestionReview& review_;
    std::int64_t current_ = 0;
};

class TSuggestions : public ui::Dialog {
public:
    static constexpr int kDefaultThreshold = 95; // per cent

    TSuggestions(SuggestionReview& review, SuggestionTitles titles);
    ~TSuggestions() override;

    // The commands, as the keys and buttons run them.
    void acceptClick();
    void rejectClick();
    void nextClick();
    void undoClick();
    void acceptAllClick();
    void helpClick();

    ui::grid::DataGrid& grid() { return grid_; }
    SuggestionsModel& model() { return model_; }

protected:
    void onInit() override;
    bool onCommand(int id, int code) override;
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool onGridKey(WPARAM key);
    void afterChange(std::optional<std::size_t> keep);
    void showCount();

    SuggestionReview& review_;
    SuggestionTitles titles_;
    SuggestionsModel model_;
    ui::grid::DataGrid grid_;
};

// The rows of a suggestion run (the engine's rows: catalogCode, catalogNumber, catalogDescription and
// their suggestions with code, description, confidence and evidence) as the review takes them.
template <class Run>
std::vector<SuggestionRow> suggestionRows(const Run& run)
{
    std::vector<SuggestionRow> rows;
    for (const auto& found : run.rows) {
        SuggestionRow row{found.catalogCode, found.catalogNumber, {}};
        if (!found.catalogDescription.empty())
            row.catalogText += (row.catalogText.empty() ? "" : " / ") + found.catalogDescription;
        for (const auto& candidate : found.suggestions)
            row.candidates.push_back({candidate.code, candidate.description, candidate.confidence, candidate.evidence});
        rows.push_back(std::move(row));
    }
    return rows;
}

// Runs `step`, then shows what it wrote in `grid`, also when an error ended it.
template <class Step>
void repaintAfter(ui::grid::DataGrid& grid, Step&& step)
{
    try {
        step();
    } catch (...) {
        grid.repaint();
        throw;
    }
    grid.repaint();
}

// "Suggest Links" of a link window once the suggestions are made: the rows whose every candidate was
// rejected before are left out, and the dialog opens over `owner` unless no row is left, which a
// note says instead. Rejections the private store cannot keep are noted first.
void reviewSuggestions(std::vector<SuggestionRow> rows, LinkTarget& target, RejectedSuggestions& rejections,
                       AcceptedLinks& accepted, SuggestionTitles titles, HWND owner);

} // namespace pond::links
