// The preview's rows for the grid.
#include "pricepush/preview/PreviewModel.h"

#include <algorithm>

namespace pond::pricepush {

// The line's rows must already stand at the end of `changes`, and calls must come in list order
// without gaps: the loop appends one entry per row to lineOfRow_, which is later indexed by the
// row's number in the change list.
void PreviewLines::add(std::string key, const LineChanges& line, const ChangeList& changes, std::size_t firstRow)
{
    Line added{std::move(key), ShownLine::of(line), {}, true};
    added.adds.itemsCreated = line.createItem;
    added.adds.supplierRowsCreated = line.vendor == LineChanges::VendorStep::Append;
    for (std::size_t row = firstRow; row < changes.size(); ++row) {
        // An unchanged row counts neither as a change nor as flagged, but still gets its
        // lineOfRow_ entry below.
        if (!changes.unchanged(row)) {
            ++added.adds.changes;
            added.adds.flagged += changes.flags(row) != 0;
        }
        // The line itself is pushed after the loop, so the size now is the index it will get: the
        // third line's rows all store 2.
        lineOfRow_.push_back(static_cast<std::uint32_t>(lines_.size()));
    }
    lines_.push_back(std::move(added));
}

std::size_t PreviewLines::includedCount() const
{
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [](const Line& line) { return line.included; }));
}

PreviewTotals PreviewLines::totals() const
{
    PreviewTotals totals;
    for (const Line& line : lines_) {
        if (!line.included)
            continue;
        totals.changes += line.adds.changes;
        totals.itemsCreated += line.adds.itemsCreated;
        totals.supplierRowsCreated += line.adds.supplierRowsCreated;
        totals.flagged += line.adds.flagged;
    }
    return totals;
}

KeptLines PreviewLines::kept() const
{
    KeptLines kept;
    for (const Line& line : lines_)
        if (line.included)
            kept.emplace(line.key, line.shown);
    return kept;
}

void previewLines(PricePush& push, ChangeList& changes, PreviewLines& lines)
{
    changes.reserveLines(static_cast<std::size_t>(std::max<std::int64_t>(0, push.linesToPreview())));
    push.previewEach([&](const TItmRec& record, const LineChanges& line) {
        // Taken before the line's rows are added, so that `first` marks where they begin; a line
        // that adds no rows gives an empty range.
        const std::size_t first = changes.size();
        changes.add(line);
        lines.add(push.lineKey(record), line, changes, first);
    });
}

// The rows are selected here once, so changes added to the list later show only after the next
// setFilter.
PreviewModel::PreviewModel(const ChangeList& changes, std::function<std::string(double)> amountText)
    : changes_(changes), amountText_(std::move(amountText))
{
    rebuild();
}

bool PreviewModel::flagged(std::int64_t row) const
{
    return row >= 0 && row < static_cast<std::int64_t>(shown_.size()) &&
           changes_.flags(shown_[static_cast<std::size_t>(row)]) != 0;
}

// `row` is a position in the grid, not in the change list, and is not checked here: the caller
// keeps it within rowCount(), as readRows does.
std::string PreviewModel::cellText(std::int64_t row, PreviewColumn column) const
{
    const std::uint32_t index = shown_[static_cast<std::size_t>(row)];
    // This field lies past the change list's own columns, so it is answered before the list is
    // asked.
    if (static_cast<int>(column) == kIncludeField)
        return !lines_ ? std::string() : lines_->included(lines_->lineOfRow(index)) ? "Yes" : "No";
    if (amountText_ && (column == PreviewColumn::Old || column == PreviewColumn::New))
        if (std::optional<double> amount = changes_.amount(index, column))
            return amountText_(*amount);
    return changes_.text(index, column);
}

std::vector<std::string> PreviewModel::fieldNames() const
{
    return {"item", "catalog", "table", "field", "old", "new", "percent", "flags", "stored table", "stored field", "include"};
}

bool PreviewModel::toggleCurrentLine()
{
    if (!lines_ || shown_.empty())
        return false;
    // Two steps lead from the grid to the line: shown_ gives the change list's row, lineOfRow its
    // catalog line. Other shown rows of that line change too, hence DataChanged.
    lines_->toggle(lines_->lineOfRow(shown_[static_cast<std::size_t>(current_)]));
    notify(ui::grid::ModelChange::DataChanged);
    return true;
}

void PreviewModel::moveTo(std::int64_t row)
{
    if (shown_.empty())
        return;
    // With 10 rows, a move to 25 lands on 9. The empty case has returned above because clamp needs
    // its upper bound not below 0.
    current_ = std::clamp<std::int64_t>(row, 0, rowCount() - 1);
    notify(ui::grid::ModelChange::RowMoved);
}

void PreviewModel::readRows(std::int64_t firstRow, int count, const std::vector<int>& fields, ui::grid::RowTexts& texts)
{
    texts.clear();
    // Rows before the start are skipped, not shifted: firstRow -2 with count 5 gives rows 0, 1 and
    // 2.
    for (std::int64_t row = std::max<std::int64_t>(firstRow, 0); row < firstRow + count && row < rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int field : fields)
            cells.push_back(field >= 0 && field <= kIncludeField ? cellText(row, static_cast<PreviewColumn>(field))
                                                                  : std::string());
        texts.push_back(std::move(cells));
    }
}

void PreviewModel::setFilter(std::uint16_t anyOf, bool unchanged)
{
    filter_ = anyOf;
    unchanged_ = unchanged;
    rebuild();
}

void PreviewModel::sortBy(PreviewColumn column, bool ascending)
{
    order_ = {column, ascending};
    // Sorts the rows as they now stand, and equal rows keep their places: sorting by item and then
    // by table leaves the items in order within a table. A rebuild starts from list order and
    // applies the last sort only.
    changes_.sort(shown_, column, ascending);
    current_ = 0;
    notify(ui::grid::ModelChange::DataChanged);
}

void PreviewModel::rebuild()
{
    shown_ = changes_.select(filter_, unchanged_);
    if (order_)
        changes_.sort(shown_, order_->first, order_->second);
    current_ = 0;
    notify(ui::grid::ModelChange::DataChanged);
}

} // namespace pond::pricepush
