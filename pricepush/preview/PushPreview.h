#pragma once
// The preview of a push: every change the run would make for the choices given (a field that would
// get the value it holds is no change: it is kept apart, listed only when asked for), found without
// writing anything, held compactly enough for a million items, in any order and under any flag
// filter, and written as CSV. Portable.
#include "pricepush/rules/PriceChanges.h"
#include "pricepush/rules/PricePush.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace pond::pricepush {

// The list shows the first eight columns, the table and the field by their plain names; the CSV
// has the stored names too, for the tools that read it.
enum class PreviewColumn { Item, Catalog, Table, Field, Old, New, Percent, Flags, StoredTable, StoredField };
inline constexpr int kShownPreviewColumns = 8;
inline constexpr int kPreviewColumns = 10;
// The columns' titles, as the list and the CSV header show them.
const std::vector<std::string>& previewColumnTitles();

// What a preview adds up to, over all its price lines.
struct PreviewTotals {
    std::size_t changes = 0;             // rows of fields that change
    std::size_t itemsCreated = 0;        // host items the run would create
    std::size_t supplierRowsCreated = 0; // supplier rows the run would create
    std::size_t flagged = 0;             // rows of changes with a flag
};

// The changes of many price lines. Rows keep their texts in one pool; a row is about 40 bytes.
class ChangeList {
public:
    void add(const LineChanges& line);
    void clear();
    // Room for about this many price lines, so a large preview is not copied as it grows.
    void reserveLines(std::size_t lines);
    std::size_t size() const { return rows_.size(); }
    std::size_t lines() const { return lines_; }
    // The rows of fields that would get the value they hold: kept, listed only when asked for.
    std::size_t unchangedRows() const { return unchanged_; }
    std::size_t changeRows() const { return rows_.size() - unchanged_; }
    PreviewTotals totals() const;

    // A cell as the list shows it: numbers in the general format with a point, the change in per
    // cent with its sign and one decimal, the flags as words.
    std::string text(std::size_t row, PreviewColumn column) const;
    std::uint16_t flags(std::size_t row) const { return rows_[row].flags; }
    // The amount of the old or the new value column; none for a text field or an empty cell.
    std::optional<double> amount(std::size_t row, PreviewColumn column) const { return number(row, column); }
    bool writes(std::size_t row) const { return rows_[row].writes; }
    bool unchanged(std::size_t row) const { return rows_[row].unchanged; }

    // The rows of changes whose flags meet `anyOf` (all of them for 0), in list order; with
    // `unchanged` the rows of fields that stay as they are instead.
    std::vector<std::uint32_t> select(std::uint16_t anyOf, bool unchanged = false) const;
    // Orders `rows` by a column: numbers by value (rows without one last), texts ignoring case; ties
    // keep the list order.
    void sort(std::vector<std::uint32_t>& rows, PreviewColumn column, bool ascending) const;

    // The CSV of `rows`: the header line, then one line per row, each ended by CR LF.
    void writeCsv(const std::vector<std::uint32_t>& rows, std::ostream& out) const;
    static void writeCsvHeader(std::ostream& out);
    void writeCsvRows(const std::vector<std::uint32_t>& rows, std::ostream& out) const;

private:
    struct Row {
        std::uint32_t item = 0, catalog = 0;     // offsets into the pool
        std::uint32_t oldText = 0, newText = 0;  // offsets into the pool (0: the empty text)
        double oldValue = 0, newValue = 0;       // NaN: none
        const char* field = "";
        std::uint16_t flags = 0;
        ChangeTable table = ChangeTable::None;
        bool writes = false, isText = false, unchanged = false;
    };
    std::uint32_t keep(std::string_view text);
    std::string_view pooled(std::uint32_t offset) const { return std::string_view(pool_.data() + offset); }
    std::optional<double> number(std::size_t row, PreviewColumn column) const;

    std::vector<Row> rows_;
    std::vector<char> pool_ = std::vector<char>(1, '\0');
    std::size_t lines_ = 0;
    std::size_t unchanged_ = 0;
    std::size_t itemsCreated_ = 0, supplierRowsCreated_ = 0;
};

// The whole preview of `push`'s choices and mode (PricePush::previewEach).
ChangeList previewPush(PricePush& push);

// The preview of `push`'s choices and mode written as CSV as it is found, in the run's order, in
// memory that does not grow with the number of items; for scheduled runs that only preview.
// Returns the number of rows written.
std::int64_t writePreviewCsv(PricePush& push, std::ostream& out);

} // namespace pond::pricepush
