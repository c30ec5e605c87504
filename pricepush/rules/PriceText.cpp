// The texts of a price line, and the case-free look-up the rules find link rows and supplier rows by.
#include "pricepush/rules/PricePush.h"

#include "data/Supplier.h"
#include "link/DecimalNumber.h"

#include <charconv>
#include <cmath>

namespace pond::pricepush {

std::string hostUnit(std::string_view catalogUnit)
{
    if (catalogUnit == "E")
        return "EACH";
    if (catalogUnit == "C")
        return "HUNDRED";
    if (catalogUnit == "M")
        return "THOUSAND";
    return {};
}

std::string generalNumber(double value, char decimalSeparator)
{
    if (!std::isfinite(value))
        return {};
    // As printf's "%.15G" writes it, without the cost of a formatted print: a run writes one per price.
    char buffer[40];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::general, 15);
    *written.ptr = '\0';
    std::string text;
    // The exponent without its plus sign and leading zeros: 1E-5, 1E15.
    for (const char* c = buffer; *c; ++c) {
        if (*c == '.') {
            text += decimalSeparator;
        } else if (*c == 'e') {
            text += 'E';
            ++c;
            if (*c == '-')
                text += '-';
            else if (*c != '+')
                --c;
            ++c;
            while (*c == '0' && c[1])
                ++c;
            text += c;
            break;
        } else {
            text += *c;
        }
    }
    return text;
}

std::optional<double> priceValue(std::string_view text, char decimalSeparator)
{
    return link::parseDecimal(text, decimalSeparator);
}

namespace {

unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

std::string upperFrom(const std::string& text, std::size_t from)
{
    std::string result = text.substr(from);
    for (char& c : result)
        c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    return result;
}

bool plainAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

} // namespace

// The case variants of a plain ASCII value lie, in the index's byte order, between its upper-case
// form and its lower-case form. Starting at the smallest, each seek lands on the first row at or
// after a bound; a row that is no variant tells the next bound worth trying, the smallest variant
// greater than it, so a value is found, or known absent, in a few seeks whatever the table holds.
bool locateIgnoringCase(db::Table& table, std::string_view fieldName, const std::string& value)
{
    return locateIgnoringCase(table, table.field(fieldName), value);
}

bool locateIgnoringCase(db::Table& table, db::Field& field, const std::string& wanted)
{
    // Trailing blanks do not belong to a key: a row matches whatever blanks it or the value end in.
    const std::string value(data::hostKey(wanted));
    if (value.empty() || !plainAscii(value) || field.def().type != db::FieldType::String ||
        value.size() > static_cast<std::size_t>(field.def().size))
        return table.locate(field.name(), wanted);

    std::string bound = upperFrom(value, 0);
    for (;;) {
        table.setKey();
        field.setString(bound);
        if (!table.gotoNearest())
            return false;
        const std::string row = field.asString();
        std::size_t same = 0; // the leading characters of the row that are variants of the value's
        while (same < row.size() && same < value.size() &&
               upper(static_cast<unsigned char>(row[same])) == upper(static_cast<unsigned char>(value[same])))
            ++same;
        if (same == value.size() && data::hostKey(row).size() == value.size())
            return true;

        std::string next;
        if (same == row.size()) {
            // The row is a variant of the value's beginning: the variants of the whole follow it.
            next = row + upperFrom(value, same);
        } else if (same < value.size()) {
            const auto at = static_cast<unsigned char>(row[same]);
            const unsigned char big = upper(static_cast<unsigned char>(value[same]));
            const unsigned char small = lower(static_cast<unsigned char>(value[same]));
            if (big > at)
                next = row.substr(0, same) + static_cast<char>(big) + upperFrom(value, same + 1);
            else if (small > at)
                next = row.substr(0, same) + static_cast<char>(small) + upperFrom(value, same + 1);
        }
        if (next.empty()) {
            // No variant shares the row's beginning and sorts after it: the next beginning is the
            // same one with its last upper-case letter made lower case.
            std::size_t position = same;
            while (position > 0) {
                --position;
                const auto c = static_cast<unsigned char>(value[position]);
                if (upper(c) != lower(c) && static_cast<unsigned char>(row[position]) == upper(c)) {
                    next = row.substr(0, position) + static_cast<char>(lower(c)) + upperFrom(value, position + 1);
                    break;
                }
            }
            if (next.empty())
                return false;
        }
        bound = std::move(next);
    }
}

} // namespace pond::pricepush
