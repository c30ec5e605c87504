/*
 * Turns the selection text into rows in one forward pass. The reader's constructor takes the
 * header line and notes where each known column stands; nextLine then cuts off and checks one line
 * at a time, and read turns a checked line into values. next does both, and readSelection loops
 * over it. Lines and fields are views into the caller's text, while fields_ and number_ are
 * scratch space that check and read both overwrite.
 */
#include "Selection.h"

#include "platform/core/Text.h"

#include <algorithm>
#include <iterator>

namespace pond::link {

namespace {

using namespace std::string_view_literals;

// Must stay in the order of Column, because definitionOf uses the enumerator as an index. The size
// 0 of a price is not used: read passes the field's own length instead.
const std::array<ColumnDefinition, kColumnCount> kColumns = {{
    {Column::UPC, "UPC"sv, "UPC"sv, false, kUpcLength},
    {Column::MfrName, "Mfr Name"sv, "MfrName"sv, false, 35},
    {Column::CatNum, "Catalog Number"sv, "CatNum"sv, false, 24},
    {Column::Desc, "Description"sv, "Desc"sv, false, 30},
    {Column::UOM, "Unit Measure"sv, "UOM"sv, false, 1},
    {Column::ChangeSymbo, "Price Movement"sv, "ChangeSymbo"sv, false, 1},
    {Column::ListPrice, "List"sv, "ListPrice"sv, true, 0},
    {Column::Col1Price, "Col1"sv, "Col1Price"sv, true, 0},
    {Column::Col2Price, "Col2"sv, "Col2Price"sv, true, 0},
    {Column::Col3Price, "Col3"sv, "Col3Price"sv, true, 0},
    {Column::Resale, "Resale"sv, "Resale"sv, true, 0},
    {Column::Qty2, "Qty 2"sv, "Qty2"sv, false, 4},
    {Column::Qty3, "Qty 3"sv, "Qty3"sv, false, 4},
    {Column::ComCode, "Comm"sv, "ComCode"sv, false, 4},
    {Column::UserCode, "User Code"sv, "UserCode"sv, false, 12},
    {Column::AltDesc1, "Alternate Description"sv, "AltDesc1"sv, false, 30},
}};

std::string lineText(std::size_t line) { return "Line " + std::to_string(line) + " of the catalog selection"; }

} // namespace

const std::array<ColumnDefinition, kColumnCount>& selectionColumns() { return kColumns; }

const ColumnDefinition& definitionOf(Column column) { return kColumns[static_cast<std::size_t>(column)]; }

std::string_view zeroTerminated(std::string_view block) { return block.substr(0, block.find('\0')); }

bool onlyCommas(std::string_view text) { return text.find_first_not_of(',') == std::string_view::npos; }

// Empty pieces between TABs are kept, so that later fields still line up with the header:
// "A\t\tB\t" gives "A", "" and "B". A piece of commas only is dropped just at the end of the line.
void splitFields(std::string_view line, std::vector<std::string_view>& fields)
{
    fields.clear();
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            if (!onlyCommas(line.substr(start)))
                fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

void storedText(std::string_view field, std::size_t size, std::string& out)
{
    out.clear();
    for (std::size_t start = 0; start < field.size() && out.size() < size;) {
        // Commas do not count towards the size: with a size of 4, "1,234,5" gives "1", then "234",
        // and the loop ends at "1234". Without a further comma the piece runs to the end of the
        // field.
        std::size_t comma = std::min(field.find(',', start), field.size());
        out.append(field.substr(start, std::min(comma - start, size - out.size())));
        start = comma + 1;
    }
}

SelectionReader::SelectionReader(std::string_view text, NumberConversion toNumber)
    : text_(text), toNumber_(std::move(toNumber))
{
    std::string_view header;
    if (!nextRawLine(header))
        return;
    splitFields(header, fields_);
    std::string name;
    for (const ColumnDefinition& definition : kColumns) {
        // The first matching header field wins; a later one of the same name is not read.
        auto match = std::find_if(fields_.begin(), fields_.end(), [&](std::string_view field) {
            storedText(field, field.size(), name);
            return equalsIgnoringCase(name, definition.header); // " UPC" is not "UPC"
        });
        if (match != fields_.end())
            positions_[static_cast<std::size_t>(definition.column)] =
                static_cast<std::size_t>(std::distance(fields_.begin(), match));
    }
}

// Lines end with LF or CR LF; a line break at the very end starts no further line. Commas do not
// count: they are gone before lines are told apart, so "CR , LF" ends a line as CR LF does, and
// commas after the last line break start no line.
bool SelectionReader::nextRawLine(std::string_view& line)
{
    if (offset_ >= text_.size() || onlyCommas(text_.substr(offset_)))
        return false;
    std::string_view rest = text_.substr(offset_);
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
        line = rest;
        offset_ = text_.size();
    } else {
        line = rest.substr(0, end);
        offset_ += end + 1;
    }
    // Commas after the CR are looked past: "A,\r,\n" gives "A,". A CR is cut only when an LF ended
    // the line.
    std::size_t last = line.find_last_not_of(',');
    if (end != std::string_view::npos && last != std::string_view::npos && line[last] == '\r')
        line = line.substr(0, last);
    ++lineNumber_;
    return true;
}

std::optional<SelectionLine> SelectionReader::nextLine()
{
    std::string_view line;
    if (failed_ || !nextRawLine(line))
        return std::nullopt;
    try {
        return check(line);
    } catch (const SelectionError&) {
        // Without the flag a further call would go on after the bad line, since offset_ has
        // already moved past it.
        failed_ = true;
        throw;
    }
}

std::optional<SelectionRow> SelectionReader::next()
{
    std::optional<SelectionLine> line = nextLine();
    if (!line)
        return std::nullopt;
    SelectionRow row;
    read(*line, row);
    return row;
}

SelectionLine SelectionReader::check(std::string_view text)
{
    SelectionLine line;
    line.text = text;
    line.number = lineNumber_;
    splitFields(text, fields_);

    // A header without a UPC column is reported at the first item, so a text with no items ends
    // without an error.
    std::optional<std::size_t> upcAt = position(Column::UPC);
    if (!upcAt)
        throw SelectionError("The catalog selection has no UPC column; the import stopped at line " +
                                 std::to_string(lineNumber_) + ".",
                             lineNumber_, 0);
    // The UPC is covered here too, which keeps the fields_ access after the loop within bounds.
    // With Description at position 3, a line of three fields stops with column 4.
    for (const ColumnDefinition& definition : kColumns) {
        std::optional<std::size_t> at = position(definition.column);
        if (at && *at >= fields_.size() && !definition.isNumber) // a missing price leaves the stored one
            throw SelectionError(lineText(lineNumber_) + " has no " + std::string(definition.header) +
                                     " field (column " + std::to_string(*at + 1) +
                                     "); the import stopped at that line.",
                                 lineNumber_, *at + 1);
    }
    storedText(fields_[*upcAt], kUpcLength, number_);
    // A key of blanks would be a link row nobody can tell from an empty one.
    if (number_.find_first_not_of(' ') == std::string::npos)
        throw SelectionError(lineText(lineNumber_) + " has an empty UPC; the import stopped at that line.",
                             lineNumber_, *upcAt + 1);
    line.upcLength = number_.size();
    // Fits, as storedText cut the key to kUpcLength. The copy is needed because number_ is
    // overwritten by the next check or price.
    std::copy(number_.begin(), number_.end(), line.upcChars.begin());
    return line;
}

// Splits the line again instead of relying on fields_ from check, so lines can be read in any
// order, even after the reader has moved on. Each column is set or cleared, so a reused row keeps
// nothing of an earlier line.
void SelectionReader::read(const SelectionLine& line, SelectionRow& row)
{
    splitFields(line.text, fields_);
    row.setLine(line.number);
    for (const ColumnDefinition& definition : kColumns) {
        std::optional<std::size_t> at = position(definition.column);
        if (definition.isNumber) {
            std::optional<double> value;
            if (at && *at < fields_.size()) {
                storedText(fields_[*at], fields_[*at].size(), number_);
                value = toNumber_(number_);
            }
            row.setNumber(definition.column, value);
        } else if (at) {
            // Needs no bounds check for a line from nextLine: check refuses a line that lacks a
            // text column the header names.
            storedText(fields_[*at], definition.size, row.textBuffer(definition.column));
        } else {
            row.clearText(definition.column);
        }
    }
}

Selection readSelection(std::string_view text, NumberConversion toNumber)
{
    Selection selection;
    SelectionReader reader(text, std::move(toNumber));
    try {
        while (std::optional<SelectionRow> row = reader.next())
            selection.rows.push_back(std::move(*row));
    } catch (const SelectionError& error) {
        // Other exceptions pass to the caller, and the rows read so far go with them.
        selection.error = error;
    }
    return selection;
}

} // namespace pond::link
