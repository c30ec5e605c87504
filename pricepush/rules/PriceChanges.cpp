// The change model's texts: the flags' words, the tables' stored and plain names, the fields' plain names.
#include "pricepush/rules/PriceChanges.h"

#include <cmath>
#include <cstdio>

namespace pond::pricepush {

// Turns flags, tables and fields into words and answers what a decided change amounts to. The flag
// names stand in bit order, and flagText finds each name by its bit, so a new flag needs its name
// at the matching position.
const std::vector<std::string>& flagNames()
{
    static const std::vector<std::string> names = {
        "change beyond threshold", "unit mismatch",  "price not a number", "item created",
        "supplier row created",    "no item link",   "no vendor link",     "negative price"};
    return names;
}

// The flags 9 (1 + 8) give "change beyond threshold; item created"; no flags give an empty text.
std::string flagText(std::uint16_t flags)
{
    std::string text;
    for (std::size_t bit = 0; bit < flagNames().size(); ++bit)
        if (flags & (1u << bit))
            text += (text.empty() ? "" : "; ") + flagNames()[bit];
    return text;
}

const char* tableName(ChangeTable table)
{
    switch (table) {
    case ChangeTable::Items: return "itmmastr";
    case ChangeTable::Suppliers: return "icsuppitms";
    case ChangeTable::None: break;
    }
    return "";
}

std::optional<double> FieldChange::percent() const
{
    if (isText || !writes || !oldValue || !newValue || *oldValue == 0)
        return std::nullopt;
    // Dividing by the old value's size keeps the sign that of the movement: 8 to 10 is +25, and -4
    // to -2 is +50.
    return (*newValue - *oldValue) / std::fabs(*oldValue) * 100;
}

bool FieldChange::changes() const
{
    if (!writes)
        return false;
    // Comes before the comparison, since a field of a new row counts even when its old and new
    // values are equal.
    if (flags & (ItemCreated | SupplierCreated))
        return true;
    // An empty number differs from 0, so writing 0 into an empty field counts as a change.
    return isText ? oldText != newText : oldValue != newValue;
}

bool LineChanges::changesAnything() const
{
    for (const FieldChange& change : changes)
        if (change.changes())
            return true;
    return false;
}

std::uint16_t LineChanges::flags() const
{
    std::uint16_t all = 0;
    for (const FieldChange& change : changes)
        all |= change.flags;
    return all;
}

std::string plainTableName(ChangeTable table)
{
    switch (table) {
    case ChangeTable::Items: return "Item master";
    case ChangeTable::Suppliers: return "Supplier items";
    case ChangeTable::None: break;
    }
    return "";
}

std::string plainFieldName(std::string_view storedField)
{
    static const std::pair<std::string_view, const char*> names[] = {
        {"itemcode", "Item code"},           {"mostrecentcost", "Most recent cost"},
        {"m1", "User field 3"},              {"m2", "User field 4"},
        {"d1", "User field 5"},              {"d2", "User field 6"},
        {"mostrecentprice", "Vendor's most recent price"}, {"suppliersitemcode", "Supplier's item code"}};
    // The match is exact, including case.
    for (const auto& [stored, plain] : names)
        if (stored == storedField)
            return plain;
    return std::string(storedField);
}

} // namespace pond::pricepush
