#include "Selection.h"

#include <algorithm>
#include <iterator>

namespace pond::link {

namespace {

using namespace std::string_view_literals;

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

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Letter case aside, nothing is ignored: " UPC" is not "UPC".
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string lineText(std::size_t line) { return "Line " + std::to_string(line) + " of the catalog selection"; }

} // namespace

const std::array<ColumnDefinition, kColumnCount>& selectionColumns() { return kColumns; }

const ColumnDefinition& definitionOf(Column column) { return kColumns[static_cast<std::size_t>(column)]; }

std::string_view zeroTerminated(std::string_view block) { return block.substr(0, block.find('\0')); }

void splitFields(std::string_view line, std::vector<std::string_view>& fields)
{
    fields.clear();
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

SelectionReader::SelectionReader(std::string_view text, NumberConversion toNumber) : toNumber_(std::move(toNumber))
{
    // Commas go before anything else: they are thousands separators in prices and noise in text.
    text_.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        std::size_t comma = std::min(text.find(',', start), text.size());
        text_.append(text.substr(start, comma - start));
        start = comma + 1;
    }

    std::string_view header;
    if (!nextLine(header))
        return;
    splitFields(header, fields_);
    for (const ColumnDefinition& definition : kColumns) {
        auto match = std::find_if(fields_.begin(), fields_.end(),
                                  [&](std::string_view field) { return sameName(field, definition.header); });
        if (match != fields_.end())
            positions_[static_cast<std::size_t>(definition.column)] =
                static_cast<std::size_t>(std::distance(fields_.begin(), match));
    }
}

// Lines end with LF or CR LF; a line break at the very end starts no further line.
bool SelectionReader::nextLine(std::string_view& line)
{
    if (offset_ >= text_.size())
        return false;
    std::string_view rest = std::string_view(text_).substr(offset_);
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
        line = rest;
        offset_ = text_.size();
    } else {
        line = rest.substr(0, end);
        offset_ += end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
    }
    ++lineNumber_;
    return true;
}

std::optional<SelectionRow> SelectionReader::next()
{
    std::string_view line;
    if (failed_ || !nextLine(line))
        return std::nullopt;
    try {
        return parse(line);
    } catch (const SelectionError&) {
        failed_ = true;
        throw;
    }
}

SelectionRow SelectionReader::parse(std::string_view line)
{
    splitFields(line, fields_);
    SelectionRow row;
    row.setLine(lineNumber_);

    std::optional<std::size_t> upcAt = position(Column::UPC);
    if (!upcAt)
        throw SelectionError("The catalog selection has no UPC column; the import stopped at line " +
                                 std::to_string(lineNumber_) + ".",
                             lineNumber_, 0);
    for (const ColumnDefinition& definition : kColumns) {
        std::optional<std::size_t> at = position(definition.column);
        if (!at)
            continue;
        if (*at >= fields_.size()) {
            if (definition.isNumber)
                continue; // a missing price leaves the stored one as it is
            throw SelectionError(lineText(lineNumber_) + " has no " + std::string(definition.header) +
                                     " field (column " + std::to_string(*at + 1) +
                                     "); the import stopped at that line.",
                                 lineNumber_, *at + 1);
        }
        std::string_view field = fields_[*at];
        if (definition.isNumber) {
            if (std::optional<double> value = toNumber_(field))
                row.setNumber(definition.column, *value);
        } else {
            row.setText(definition.column, std::string(field.substr(0, definition.size)));
        }
    }
    if (row.upc().empty())
        throw SelectionError(lineText(lineNumber_) + " has an empty UPC; the import stopped at that line.",
                             lineNumber_, *upcAt + 1);
    return row;
}

Selection readSelection(std::string_view text, NumberConversion toNumber)
{
    Selection selection;
    SelectionReader reader(text, std::move(toNumber));
    try {
        while (std::optional<SelectionRow> row = reader.next())
            selection.rows.push_back(std::move(*row));
    } catch (const SelectionError& error) {
        selection.error = error;
    }
    return selection;
}

} // namespace pond::link
