/*
 * Reads one text as a selection twice, with a point and with a comma as decimal separator, and
 * reports the first rule that the resulting rows or error break. Rows are checked in the order
 * they are stored, and the line of the last one then bounds where an error may stand.
 */
#pragma once
// What must hold for any text whatever, checked by the fuzzer and by the replay of its corpus.
#include "link/Selection.h"

#include <string>
#include <string_view>

namespace pond::link::fuzz {

// Empty when everything holds; otherwise what went wrong.
inline std::string selectionInvariantViolation(std::string_view block)
{
    std::string_view text = zeroTerminated(block);
    for (char separator : {'.', ','}) {
        Selection selection = readSelection(text, decimalNumber(separator));
        std::size_t previousLine = 1;
        for (const SelectionRow& row : selection.rows) {
            if (row.upc().empty() || row.upc().size() > kUpcLength)
                return "row with a UPC of " + std::to_string(row.upc().size()) + " characters";
            if (row.line() <= previousLine)
                return "rows out of line order";
            previousLine = row.line();
            for (const ColumnDefinition& column : selectionColumns()) {
                const std::optional<std::string>& value = row.text(column.column);
                // A number column must hold no text at all; a text column may be without a value,
                // or hold one up to its size.
                if (column.isNumber ? value.has_value() : (value && value->size() > column.size))
                    return "value of " + std::string(column.field) + " beyond its field";
                if (!column.isNumber && row.number(column.column))
                    return "number in the text column " + std::string(column.field);
                // The length 4 is given so that the zero character belongs to the set; without it
                // the literal would end there.
                if (value && value->find_first_of(std::string_view(",\t\n\0", 4)) != std::string::npos)
                    return "separator left in " + std::string(column.field);
            }
        }
        if (selection.error && selection.error->line() <= previousLine)
            return "error before a row it should follow";
        if (selection.error && std::string(selection.error->what()).empty())
            return "error without a text";
    }
    return {};
}

} // namespace pond::link::fuzz
