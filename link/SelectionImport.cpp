#include "link/SelectionImport.h"

#include "link/Selection.h"
#include "platform/core/Errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace pond::link {

namespace {

// The rows of a selection, held until they are stored: one fixed-size record per row, in blocks so
// that millions of rows never need one large allocation. A text column takes a length byte (kAbsent
// when the header lacks the column) and its field's size, which the reader has cut it to; a number
// takes a presence byte and its eight bytes.
class HeldRows {
public:
    HeldRows()
    {
        for (const ColumnDefinition& definition : selectionColumns()) {
            if (!definition.isNumber && definition.size >= kAbsent)
                throw Error("Column " + std::string(definition.header) + " is too wide to be held");
            offsets_[index(definition.column)] = recordSize_;
            recordSize_ += 1 + (definition.isNumber ? sizeof(double) : definition.size);
        }
    }

    void add(const SelectionRow& row)
    {
        if (count_ % kBlockRows == 0)
            blocks_.push_back(std::make_unique<char[]>(kBlockRows * recordSize_));
        char* record = at(count_);
        for (const ColumnDefinition& definition : selectionColumns()) {
            char* value = record + offsets_[index(definition.column)];
            if (definition.isNumber) {
                std::optional<double> number = row.number(definition.column);
                value[0] = number ? 1 : 0;
                if (number)
                    std::memcpy(value + 1, &*number, sizeof(double));
            } else if (const std::optional<std::string>& text = row.text(definition.column)) {
                std::size_t length = std::min(text->size(), definition.size);
                value[0] = static_cast<char>(length);
                std::memcpy(value + 1, text->data(), length);
            } else {
                value[0] = static_cast<char>(kAbsent);
            }
        }
        ++count_;
    }

    std::size_t size() const { return count_; }

    std::optional<std::string_view> text(std::size_t row, Column column) const
    {
        const char* value = at(row) + offsets_[index(column)];
        auto length = static_cast<unsigned char>(value[0]);
        if (length == kAbsent)
            return std::nullopt;
        return std::string_view(value + 1, length);
    }

    std::optional<double> number(std::size_t row, Column column) const
    {
        const char* value = at(row) + offsets_[index(column)];
        if (!value[0])
            return std::nullopt;
        double number = 0;
        std::memcpy(&number, value + 1, sizeof(double));
        return number;
    }

    std::string_view upc(std::size_t row) const { return *text(row, Column::UPC); }

private:
    static constexpr std::size_t kBlockRows = 4096;
    static constexpr unsigned char kAbsent = 0xFF; // longer than any field
    static std::size_t index(Column column) { return static_cast<std::size_t>(column); }
    char* at(std::size_t row) const { return blocks_[row / kBlockRows].get() + (row % kBlockRows) * recordSize_; }

    std::array<std::size_t, kColumnCount> offsets_ {};
    std::size_t recordSize_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t count_ = 0;
};

// The TRImport field of every catalog column, looked up once per import.
using ColumnFields = std::array<db::Field*, kColumnCount>;

ColumnFields fieldsOf(db::Table& trimport)
{
    ColumnFields fields {};
    for (const ColumnDefinition& definition : selectionColumns())
        fields[static_cast<std::size_t>(definition.column)] = &trimport.field(definition.field);
    return fields;
}

// Edits the row of the line's UPC, or appends one: every column the header names, a price only
// when the line gives one. A row that cannot be posted is dropped, not left half-written.
void store(db::Table& trimport, const ColumnFields& fields, const HeldRows& rows, std::size_t row)
{
    db::Field& upc = *fields[static_cast<std::size_t>(Column::UPC)];
    trimport.setKey();
    upc.setString(rows.upc(row));
    bool existing = trimport.gotoKey();
    try {
        if (existing) {
            trimport.edit();
        } else {
            trimport.append();
            upc.setString(rows.upc(row));
        }
        for (const ColumnDefinition& definition : selectionColumns()) {
            if (definition.column == Column::UPC)
                continue;
            db::Field& field = *fields[static_cast<std::size_t>(definition.column)];
            if (definition.isNumber) {
                if (std::optional<double> number = rows.number(row, definition.column))
                    field.setFloat(*number);
            } else if (std::optional<std::string_view> text = rows.text(row, definition.column)) {
                field.setString(*text);
            }
        }
        trimport.post();
    } catch (...) {
        trimport.cancel();
        throw;
    }
}

// The rows in the order of the UPC index; lines of the same UPC keep their order, so the later
// line still wins. Storing in key order keeps the index pages a long import touches, and those a
// walk in UPC order reads afterwards, few and near each other.
std::vector<std::size_t> inUpcOrder(const HeldRows& rows)
{
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows.upc(a) < rows.upc(b); });
    return order;
}

} // namespace

ImportResult importSelection(std::string_view block, data::TDMKATLEX& dm, const NumberConversion& toNumber,
                             const ImportProgress& progress)
{
    ImportResult result;
    if (!dm.TRImport) {
        result.error = "The catalog selection cannot be stored: the private data store is not connected.";
        return result;
    }
    db::Table& trimport = *dm.TRImport;

    // Every line up to the first that cannot be stored; the rows before it are stored all the same.
    HeldRows rows;
    std::optional<SelectionError> stop;
    {
        SelectionReader reader(zeroTerminated(block), toNumber);
        try {
            while (std::optional<SelectionRow> row = reader.next())
                rows.add(*row);
        } catch (const SelectionError& error) {
            stop = error;
        }
    }

    try {
        db::LongRun run(dm.ptrdata);
        db::ControlsDisabled quiet(trimport); // grids over the selection repaint once, at the end
        try {
            trimport.open();
            ColumnFields fields = fieldsOf(trimport);
            for (std::size_t row : inUpcOrder(rows)) {
                store(trimport, fields, rows, row);
                ++result.stored;
                if (progress)
                    progress(result.stored);
            }
        } catch (const Error& error) {
            result.error = error.what();
        }
        // The rows stored before an error stay: the run is committed either way.
        run.finish();
    } catch (const Error& error) {
        // The commit failed, or the run could not start: nothing of this import was kept.
        result.error = error.what();
        result.stored = 0;
    }
    if (stop && !result.error) {
        result.error = stop->what();
        result.errorLine = stop->line();
    }
    return result;
}

} // namespace pond::link
