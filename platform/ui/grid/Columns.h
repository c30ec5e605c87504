#pragma once
// The columns of a data grid and their stored layout. Portable: the registry side is the grid's.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pond::ui::grid {

enum class ColumnButton {
    None,
    Expand,   // a button in each row that opens and closes the grid's detail grid under that row
    DropDown, // a button on the current row's cell that runs the grid's onDropDown instead of a list
};

struct Column {
    std::string field;      // the model's field
    int width = 10;         // in average characters of the grid's font
    std::string title;
    bool readOnly = false;
    bool upperCase = false; // typed text is turned to capitals
    // Stored value -> text shown (the costing method 1 -> "Avg Cost"); a value not listed shows as stored.
    std::vector<std::pair<std::string, std::string>> displayValues;
    ColumnButton button = ColumnButton::None;
    bool alignRight = false; // amounts, so that their digits line up
    // A text as wide as the widest value the column shows, for a column whose first rows, which size
    // it otherwise, may not hold it (a list sorted with short codes first); empty when none is known.
    std::string widest;

    // The text shown for a stored value.
    const std::string& shown(const std::string& stored) const;
};

// A stored layout: the columns in the order the user left them, with their widths and titles. Its
// text form is one entry per column, "field;;width;;title".
struct LayoutEntry {
    std::string field;
    int width = 0;
    std::string title;
};
std::string formatLayoutEntry(const LayoutEntry& entry);
std::optional<LayoutEntry> parseLayoutEntry(std::string_view text); // nothing when it is not one

// Applies a stored layout to the grid's own columns: the stored order, widths and titles win; stored
// fields the grid does not have are dropped; the grid's columns missing in the stored layout are
// added at its end when `addNewFields`, and left out otherwise. An empty layout, or one naming none
// of the grid's fields, keeps the columns.
std::vector<Column> applyLayout(const std::vector<Column>& columns, const std::vector<LayoutEntry>& stored,
                                bool addNewFields);

} // namespace pond::ui::grid
