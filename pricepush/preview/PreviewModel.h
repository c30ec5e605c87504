#pragma once
// A push's preview as a grid's rows: read-only, in the order and under the flag filter chosen, the
// amounts in the form the owner gives (the user's currency format).
#include "platform/ui/grid/GridModel.h"
#include "pricepush/preview/PushPreview.h"

#include <functional>

namespace pond::pricepush {

// The catalog lines of a preview, each left in or out by the user (all in at first), with what each
// adds to the totals and what it showed for the run that pushes the lines left in.
class PreviewLines {
public:
    // Adds the line whose rows `changes` took last, from `firstRow` on.
    void add(std::string key, const LineChanges& line, const ChangeList& changes, std::size_t firstRow);
    std::size_t size() const { return lines_.size(); }
    std::size_t lineOfRow(std::uint32_t row) const { return lineOfRow_[row]; }
    bool included(std::size_t line) const { return lines_[line].included; }
    void toggle(std::size_t line) { lines_[line].included = !lines_[line].included; }
    std::size_t includedCount() const;
    // The totals of the lines left in.
    PreviewTotals totals() const;
    // The lines left in, by their keys, for the run.
    KeptLines kept() const;

private:
    struct Line {
        std::string key;
        ShownLine shown;
        PreviewTotals adds;
        bool included = true;
    };
    std::vector<Line> lines_;
    std::vector<std::uint32_t> lineOfRow_; // by row of the change list
};

// The whole preview of `push`'s choices and mode, with its catalog lines.
void previewLines(PricePush& push, ChangeList& changes, PreviewLines& lines);

class PreviewModel : public ui::grid::GridModel {
public:
    // `changes` is not owned; it must outlive the model. Without `amountText` amounts show as stored.
    explicit PreviewModel(const ChangeList& changes, std::function<std::string(double)> amountText = {});
    // The field after the change list's columns: whether a row's catalog line is left in ("Yes", "No").
    static constexpr int kIncludeField = kPreviewColumns;
    // With `lines` (not owned) each row shows whether its catalog line is left in, and can be toggled.
    void setLines(PreviewLines* lines) { lines_ = lines; }
    PreviewLines* lines() const { return lines_; }
    // Leaves the current row's catalog line out, or in again; false without lines or rows.
    bool toggleCurrentLine();

    std::vector<std::string> fieldNames() const override;
    std::int64_t rowCount() override { return static_cast<std::int64_t>(shown_.size()); }
    std::int64_t currentRow() override { return shown_.empty() ? -1 : current_; }
    void moveTo(std::int64_t row) override;
    void readRows(std::int64_t firstRow, int count, const std::vector<int>& fields, ui::grid::RowTexts& texts) override;
    void refresh() override {}

    // Rows of changes whose flags meet `anyOf` (every change for 0), in the order last chosen; with
    // `unchanged` the rows of fields that stay as they are instead.
    void setFilter(std::uint16_t anyOf, bool unchanged = false);
    void sortBy(PreviewColumn column, bool ascending);
    std::uint16_t filter() const { return filter_; }
    bool showsUnchanged() const { return unchanged_; }
    // The rows as shown, as indexes into the change list.
    const std::vector<std::uint32_t>& shown() const { return shown_; }
    // Whether the row shown at `row` carries a flag.
    bool flagged(std::int64_t row) const;
    // A cell as the grid shows it.
    std::string cellText(std::int64_t row, PreviewColumn column) const;

private:
    void rebuild();

    const ChangeList& changes_;
    PreviewLines* lines_ = nullptr;
    std::function<std::string(double)> amountText_;
    std::vector<std::uint32_t> shown_;
    std::int64_t current_ = 0;
    std::uint16_t filter_ = 0;
    bool unchanged_ = false;
    std::optional<std::pair<PreviewColumn, bool>> order_;
};

} // namespace pond::pricepush
