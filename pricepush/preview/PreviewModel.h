#pragma once
// A push's preview as a grid's rows: read-only, in the order and under the flag filter chosen, the
// amounts in the form the owner gives (the user's currency format).
#include "platform/ui/grid/GridModel.h"
#include "pricepush/PushPreview.h"

#include <functional>

namespace pond::pricepush {

class PreviewModel : public ui::grid::GridModel {
public:
    // `changes` is not owned; it must outlive the model. Without `amountText` amounts show as stored.
    explicit PreviewModel(const ChangeList& changes, std::function<std::string(double)> amountText = {});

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
    std::function<std::string(double)> amountText_;
    std::vector<std::uint32_t> shown_;
    std::int64_t current_ = 0;
    std::uint16_t filter_ = 0;
    bool unchanged_ = false;
    std::optional<std::pair<PreviewColumn, bool>> order_;
};

} // namespace pond::pricepush
