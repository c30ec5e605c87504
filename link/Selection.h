#pragma once
// The text a catalog application leaves on the clipboard: a header line naming the columns, then one
// catalog item per line, fields separated by TABs. This unit turns that text into the values of the
// selection table's rows; writing them (edit or append by UPC) is the caller's.
//
//     SelectionReader reader(text, userLocaleNumber());
//     while (std::optional<SelectionRow> row = reader.next())   // raises SelectionError at a bad line
//         store(*row);
//
// Rows handed out before a SelectionError are complete and meant to be kept.
#include "DecimalNumber.h"
#include "platform/core/Errors.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pond::link {

// The catalog columns the selection table keeps, in the order their fields are set.
enum class Column {
    UPC,
    MfrName,
    CatNum,
    Desc,
    UOM,
    ChangeSymbo,
    ListPrice,
    Col1Price,
    Col2Price,
    Col3Price,
    Resale,
    Qty2,
    Qty3,
    ComCode,
    UserCode,
    AltDesc1,
};
inline constexpr std::size_t kColumnCount = 16;

struct ColumnDefinition {
    Column column;
    std::string_view header;  // the catalog's column name
    std::string_view field;   // the TRImport field it fills
    bool isNumber;            // a price; otherwise text of at most `size` characters
    std::size_t size;
};

const std::array<ColumnDefinition, kColumnCount>& selectionColumns();
const ColumnDefinition& definitionOf(Column column);

inline constexpr std::size_t kUpcLength = 12;

// One catalog item as the selection gives it. An empty value means "leave the stored field as it is":
// the column is not in the header, or the price is missing or not a number. The UPC is always there,
// cut to the key's 12 characters, and never empty or blanks only.
class SelectionRow {
public:
    const std::string& upc() const { return *text(Column::UPC); }
    const std::optional<std::string>& text(Column column) const { return text_[index(column)]; }
    std::optional<double> number(Column column) const { return number_[index(column)]; }
    std::size_t line() const { return line_; } // 1 is the header line

    void setText(Column column, std::string value) { text_[index(column)] = std::move(value); }
    // The text of a column, to be filled in place (its buffer is kept from the row's last use).
    std::string& textBuffer(Column column)
    {
        std::optional<std::string>& text = text_[index(column)];
        if (!text)
            text.emplace();
        return *text;
    }
    void clearText(Column column) { text_[index(column)].reset(); }
    void setNumber(Column column, std::optional<double> value) { number_[index(column)] = value; }
    void setLine(std::size_t line) { line_ = line; }

private:
    static std::size_t index(Column column) { return static_cast<std::size_t>(column); }

    std::array<std::optional<std::string>, kColumnCount> text_;
    std::array<std::optional<double>, kColumnCount> number_ {};
    std::size_t line_ = 0;
};

// Why an import stops: the line (1 is the header) and, when a field is missing, the column's
// position in the header (1 is the first; 0 when the header has no such column).
class SelectionError : public Error {
public:
    SelectionError(const std::string& message, std::size_t line, std::size_t column)
        : Error(message), line_(line), column_(column) {}
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }

private:
    std::size_t line_;
    std::size_t column_;
};

// Where a catalog item stands in the text, checked and ready to be read: its characters (without the
// line break), its line (1 is the header) and its UPC as stored (commas removed, cut to the key).
struct SelectionLine {
    std::string_view text;
    std::size_t number = 0;
    std::array<char, kUpcLength> upcChars {};
    std::size_t upcLength = 0;

    std::string_view upc() const { return std::string_view(upcChars.data(), upcLength); }
};

class SelectionReader {
public:
    // Reads `text` in place, without a copy: it must outlive the reader and the lines it hands out.
    // Commas are dropped from every value as it is read (thousands separators in prices, noise in text).
    SelectionReader(std::string_view text, NumberConversion toNumber);
    SelectionReader(std::string&& text, NumberConversion toNumber) = delete; // would be gone at once

    // The next catalog item, or nothing after the last line. Raises SelectionError at a line that
    // cannot be stored; reading stops there for good.
    std::optional<SelectionRow> next();

    // The same check as next() without reading the values: where the next item is and its UPC.
    std::optional<SelectionLine> nextLine();
    // The values of a line that nextLine handed out, into `row` (its buffers are reused).
    void read(const SelectionLine& line, SelectionRow& row);

    // The header's position of each known column (0-based), absent when no header field names it.
    std::optional<std::size_t> position(Column column) const { return positions_[static_cast<std::size_t>(column)]; }

private:
    bool nextRawLine(std::string_view& line);
    SelectionLine check(std::string_view line);

    std::string_view text_;
    std::size_t offset_ = 0;
    std::size_t lineNumber_ = 0;
    bool failed_ = false;
    NumberConversion toNumber_;
    std::array<std::optional<std::size_t>, kColumnCount> positions_;
    std::vector<std::string_view> fields_; // of the current line, reused
    std::string number_;                   // a price without its commas, reused
};

// The whole selection at once: the rows before the first bad line, and the error at it, if any.
struct Selection {
    std::vector<SelectionRow> rows;
    std::optional<SelectionError> error;
};
Selection readSelection(std::string_view text, NumberConversion toNumber);

// The text of a memory block that should hold zero-terminated text: up to the first zero byte, or the
// whole block when it holds none.
std::string_view zeroTerminated(std::string_view block);

// The pieces of a line between TABs; a TAB at the end ends the last field and adds no empty one. A
// last piece of commas only counts as nothing, as it would once the commas are gone.
void splitFields(std::string_view line, std::vector<std::string_view>& fields);

// `field` as it is stored: without its commas and cut to `size` characters, into `out`.
void storedText(std::string_view field, std::size_t size, std::string& out);

} // namespace pond::link
