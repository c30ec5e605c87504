// The preview of a push: its rows, their texts, order, filter and CSV.
#include "pricepush/preview/PushPreview.h"

#include "platform/core/Errors.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

namespace pond::pricepush {

// --- the list

const std::vector<std::string>& previewColumnTitles()
{
    // The titles stand in the order of PreviewColumn, because writeCsvRows walks the columns by
    // number under this header.
    static const std::vector<std::string> titles = {"Item code", "Catalog code", "Table",        "Field",
                                                    "Old value", "New value",    "Change %",     "Flags",
                                                    "Stored table", "Stored field"};
    return titles;
}

namespace {

// Stands in a row for a value that is absent, so that a real 0 stays distinct from none. It equals
// nothing, itself included, so it has to be tested with isnan.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

std::string numberText(double value)
{
    if (std::isnan(value))
        return {};
    return generalNumber(value, '.');
}

} // namespace

// Stores a text in the shared pool and returns its offset, which stays valid when the pool grows
// and moves. Offset 0 is the empty text. From a pool of one byte, "AB12" gets offset 1 and the
// next text offset 6, after the closing zero.
std::uint32_t ChangeList::keep(std::string_view text)
{
    if (text.empty())
        return 0;
    // Offsets are 32 bits wide; past that range a cut-off offset would point into another row's
    // text.
    if (pool_.size() + text.size() + 1 > std::numeric_limits<std::uint32_t>::max())
        throw Error("The preview is too large to hold");
    const auto offset = static_cast<std::uint32_t>(pool_.size());
    pool_.insert(pool_.end(), text.begin(), text.end());
    pool_.push_back('\0');
    return offset;
}

void ChangeList::add(const LineChanges& line)
{
    ++lines_;
    itemsCreated_ += line.createItem;
    supplierRowsCreated_ += line.vendor == LineChanges::VendorStep::Append;
    // Kept once for the line and shared by its rows, which saves repeating both codes for each
    // field.
    const std::uint32_t item = keep(line.itemcode), catalog = keep(line.catalogCode);
    for (const FieldChange& change : line.changes) {
        Row row;
        row.item = item;
        row.catalog = catalog;
        row.table = change.table;
        row.field = change.field;
        row.flags = change.flags;
        row.writes = change.writes;
        row.isText = change.isText;
        row.oldValue = change.oldValue.value_or(kNone);
        row.newValue = change.newValue.value_or(kNone);
        row.oldText = keep(change.oldText);
        row.newText = keep(change.newText);
        // Only a field that is really written to a table, with a value equal to the old one, is
        // unchanged. A row that is not written, or has no table, stays among the changes even when
        // its values agree.
        row.unchanged = change.writes && change.table != ChangeTable::None && !change.changes();
        unchanged_ += row.unchanged;
        rows_.push_back(row);
    }
}

void ChangeList::reserveLines(std::size_t lines)
{
    // Two changes and two short texts a line, as a push that writes the cost and the vendor's price has.
    rows_.reserve(2 * lines);
    pool_.reserve(32 * lines);
}

void ChangeList::clear()
{
    rows_.clear();
    // The single zero byte must be there before any keep(), since offset 0 has to read as the
    // empty text.
    pool_.assign(1, '\0');
    lines_ = 0;
    unchanged_ = 0;
    itemsCreated_ = supplierRowsCreated_ = 0;
}

// Gives the value that sorting and text() share, or nothing for a text row, an absent value or a
// column without numbers.
std::optional<double> ChangeList::number(std::size_t index, PreviewColumn column) const
{
    const Row& row = rows_[index];
    if (row.isText)
        return std::nullopt;
    double value = kNone;
    switch (column) {
    case PreviewColumn::Old: value = row.oldValue; break;
    case PreviewColumn::New: value = row.newValue; break;
    case PreviewColumn::Percent:
        // The percentage needs both values and an old one other than 0. Dividing by the absolute
        // old value makes the sign follow the direction: from -50 to -40 is 10 / 50 * 100 = +20, a
        // rise.
        if (row.writes && !std::isnan(row.oldValue) && !std::isnan(row.newValue) && row.oldValue != 0)
            value = (row.newValue - row.oldValue) / std::fabs(row.oldValue) * 100;
        break;
    default: break;
    }
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

std::string ChangeList::text(std::size_t index, PreviewColumn column) const
{
    const Row& row = rows_[index];
    switch (column) {
    case PreviewColumn::Item: return std::string(pooled(row.item));
    case PreviewColumn::Catalog: return std::string(pooled(row.catalog));
    case PreviewColumn::Table: return plainTableName(row.table);
    case PreviewColumn::Field: return plainFieldName(row.field);
    case PreviewColumn::StoredTable: return tableName(row.table);
    case PreviewColumn::StoredField: return row.field;
    case PreviewColumn::Old:
    case PreviewColumn::New: {
        if (row.isText)
            return std::string(pooled(column == PreviewColumn::Old ? row.oldText : row.newText));
        std::optional<double> value = number(index, column);
        return value ? numberText(*value) : std::string();
    }
    case PreviewColumn::Percent: {
        std::optional<double> value = number(index, column);
        if (!value)
            return {};
        char text[40];
        // The sign is always written and one decimal kept: 12.34 gives "+12.3", -4 gives "-4.0".
        std::snprintf(text, sizeof text, "%+.1f", *value);
        return text;
    }
    case PreviewColumn::Flags: return flagText(row.flags);
    }
    return {};
}

PreviewTotals ChangeList::totals() const
{
    PreviewTotals totals;
    totals.changes = changeRows();
    totals.itemsCreated = itemsCreated_;
    totals.supplierRowsCreated = supplierRowsCreated_;
    // Flags on unchanged rows are left out, in step with PreviewLines::add, which counts them the
    // same way for each line.
    for (const Row& row : rows_)
        totals.flagged += !row.unchanged && row.flags != 0;
    return totals;
}

// Returns row indexes in the order the rows were added. Changes and unchanged rows never come
// together; `unchanged` picks one side. One shared bit is enough to meet `anyOf`: flags 5 meet 4
// but not 2, while 0 lets rows without flags through too.
std::vector<std::uint32_t> ChangeList::select(std::uint16_t anyOf, bool unchanged) const
{
    std::vector<std::uint32_t> chosen;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].unchanged == unchanged && (anyOf == 0 || (rows_[i].flags & anyOf)))
            chosen.push_back(static_cast<std::uint32_t>(i));
    return chosen;
}

// Reorders the given indexes only; the rows stay put, so offsets and line numbers tied to them
// remain right.
void ChangeList::sort(std::vector<std::uint32_t>& order, PreviewColumn column, bool ascending) const
{
    const bool numeric = column == PreviewColumn::Old || column == PreviewColumn::New || column == PreviewColumn::Percent;
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        if (numeric) {
            std::optional<double> x = number(a, column), y = number(b, column);
            // Numbers are compared as values, since as text "10" would come before "9". Equal
            // numbers fall through to the text comparison.
            if (x && y) {
                if (*x != *y)
                    return ascending ? *x < *y : *x > *y;
            } else if (x || y) {
                return x.has_value(); // rows without a number go last either way
            }
            // two texts (a supplier's item code) or none: by text
        }
        const std::string p = text(a, column), q = text(b, column);
        const int order = compareIgnoringCase(p, q);
        // Descending order turns the comparison round instead of reversing the result, so that
        // ties keep their earlier order under the stable sort.
        return ascending ? order < 0 : order > 0;
    };
    std::stable_sort(order.begin(), order.end(), before);
}

void ChangeList::writeCsvHeader(std::ostream& out)
{
    const std::vector<std::string>& titles = previewColumnTitles();
    for (std::size_t i = 0; i < titles.size(); ++i)
        out << (i ? "," : "") << csvField(titles[i]);
    out << "\r\n";
}

void ChangeList::writeCsvRows(const std::vector<std::uint32_t>& order, std::ostream& out) const
{
    for (std::uint32_t row : order) {
        for (int column = 0; column < kPreviewColumns; ++column)
            out << (column ? "," : "") << csvField(text(row, static_cast<PreviewColumn>(column)));
        out << "\r\n";
    }
    // A failed stream stays failed, so one check after the loop also catches an earlier row or the
    // header.
    if (!out)
        throw Error("The preview could not be written");
}

void ChangeList::writeCsv(const std::vector<std::uint32_t>& order, std::ostream& out) const
{
    writeCsvHeader(out);
    writeCsvRows(order, out);
}

ChangeList previewPush(PricePush& push)
{
    ChangeList list;
    // A negative count is taken as 0; cast directly it would ask for an enormous reserve.
    list.reserveLines(static_cast<std::size_t>(std::max<std::int64_t>(0, push.linesToPreview())));
    push.previewEach([&](const TItmRec&, const LineChanges& line) { list.add(line); });
    return list;
}

// Holds one catalog line in memory at a time, so neither the row count nor the pool's size limit
// bounds the push. Returns the rows written, not the lines; the header is not counted.
std::int64_t writePreviewCsv(PricePush& push, std::ostream& out)
{
    ChangeList::writeCsvHeader(out);
    ChangeList one; // a line at a time
    std::vector<std::uint32_t> order;
    std::int64_t written = 0;
    push.previewEach([&](const TItmRec&, const LineChanges& line) {
        one.clear();
        one.add(line);
        // The list was cleared for this line, so its indexes start at 0 again and the order must
        // be selected anew.
        order = one.select(0);
        one.writeCsvRows(order, out);
        written += static_cast<std::int64_t>(order.size());
    });
    // With no lines to preview, writeCsvRows never runs and this is the only check on the header.
    if (!out)
        throw Error("The preview could not be written");
    return written;
}

} // namespace pond::pricepush
