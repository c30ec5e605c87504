/*
 * Turns stored column layouts into text and back, and merges a stored layout with a grid's own
 * columns. formatLayoutEntry writes what parseLayoutEntry reads; parsed entries go to applyLayout,
 * which works on copies and returns a new column list.
 */
#include "platform/ui/grid/Columns.h"

#include "platform/core/Text.h"

#include <algorithm>

namespace pond::ui::grid {

namespace {
constexpr std::string_view separator = ";;";
} // namespace

// The result refers into displayValues or to the argument itself, so both must outlive its use.
// The first match wins.
const std::string& Column::shown(const std::string& stored) const {
    for (const auto& [value, text] : displayValues)
        if (value == stored)
            return text;
    return stored;
}

std::string formatLayoutEntry(const LayoutEntry& entry) {
    return entry.field + std::string(separator) + std::to_string(entry.width) + std::string(separator) + entry.title;
}

// Cuts at the first two separators: "QTY;;12;;On hand" has them at 3 and 7, so the width is the 2
// characters from 5 and the title starts at 9. An empty field, or a width outside 1 to 1000, gives
// nothing.
std::optional<LayoutEntry> parseLayoutEntry(std::string_view text) {
    size_t first = text.find(separator);
    if (first == std::string_view::npos || first == 0)
        return std::nullopt;
    size_t second = text.find(separator, first + separator.size());
    if (second == std::string_view::npos)
        return std::nullopt;
    std::string_view width = text.substr(first + separator.size(), second - first - separator.size());
    LayoutEntry entry;
    auto parsed = parseWholeNumber<decltype(entry.width)>(width);
    if (!parsed || *parsed < 1 || *parsed > 1000)
        return std::nullopt;
    entry.width = *parsed;
    entry.field = std::string(text.substr(0, first));
    entry.title = std::string(text.substr(second + separator.size())); // a title may itself hold ";;"
    return entry;
}

std::vector<Column> applyLayout(const std::vector<Column>& columns, const std::vector<LayoutEntry>& stored,
                                bool addNewFields) {
    if (stored.empty())
        return columns;
    std::vector<Column> result;
    // A placed column is not matched again, so a field stored twice does not show one column
    // twice.
    std::vector<bool> placed(columns.size(), false);
    for (const LayoutEntry& entry : stored) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (placed[i] || !equalsIgnoringCase(columns[i].field, entry.field))
                continue;
            Column column = columns[i];
            column.width = entry.width;
            column.title = entry.title;
            result.push_back(std::move(column));
            placed[i] = true;
            break;
        }
    }
    // A layout that names none of the grid's fields (another grid's, or one from before the fields
    // were renamed) would leave the grid without columns: the grid's own stand instead.
    if (result.empty())
        return columns;
    if (addNewFields)
        for (size_t i = 0; i < columns.size(); ++i)
            if (!placed[i])
                result.push_back(columns[i]);
    return result;
}

} // namespace pond::ui::grid
