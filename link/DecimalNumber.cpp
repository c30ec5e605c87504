/*
 * Reads a price by checking its notation by hand, rebuilding it with a decimal point and leaving
 * the conversion to from_chars. The two factories wrap parseDecimal with a fixed separator, or
 * with the user's separator and then a point as second try.
 */
#include "DecimalNumber.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace pond::link {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipDigits(std::string_view text, std::size_t at)
{
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at;
}

} // namespace

std::optional<double> parseDecimal(std::string_view text, char decimalSeparator)
{
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);

    // Checked by hand and rebuilt in the one form from_chars reads, so that nothing it accepts beyond
    // the user's notation (inf, nan, hex digits) slips through.
    std::string plain;
    std::size_t at = 0;
    if (text[at] == '+' || text[at] == '-') {
        // A leading plus is dropped because from_chars refuses one; with a comma as separator,
        // "+12,5" is rebuilt as "12.5".
        if (text[at] == '-')
            plain += '-';
        ++at;
    }
    std::size_t whole = skipDigits(text, at);
    plain.append(text.substr(at, whole - at));
    bool anyDigit = whole > at;
    at = whole;
    if (at < text.size() && text[at] == decimalSeparator) {
        std::size_t fraction = skipDigits(text, at + 1);
        // Digits on either side of the separator will do: "5," and ",5" pass, a lone "," does not.
        anyDigit = anyDigit || fraction > at + 1;
        plain += '.';
        plain.append(text.substr(at + 1, fraction - at - 1));
        at = fraction;
    }
    if (!anyDigit)
        return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t digits = at + 1;
        plain += 'e';
        if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
            plain += text[digits++];
        // An "e" must be followed by digits, so "5e" and "5e+" are refused as a whole rather than
        // read as 5.
        std::size_t end = skipDigits(text, digits);
        if (end == digits)
            return std::nullopt;
        plain.append(text.substr(digits, end - digits));
        at = end;
    }
    // Leftover text refuses the number: "1,234.50" read with a point stops at the comma.
    if (at != text.size())
        return std::nullopt;

    double value = 0;
    auto [stop, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec != std::errc() || stop != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

NumberConversion decimalNumber(char decimalSeparator)
{
    return [decimalSeparator](std::string_view text) { return parseDecimal(text, decimalSeparator); };
}

NumberConversion userFormatNumber(char userDecimalSeparator)
{
    return [userDecimalSeparator](std::string_view text) {
        std::optional<double> value = parseDecimal(text, userDecimalSeparator);
        // With a comma as separator, "1234.50" fails the first reading at its point and is read
        // here as 1234.5. "1,5" never gets this far.
        if (!value && userDecimalSeparator != '.')
            value = parseDecimal(text, '.');
        return value;
    };
}

} // namespace pond::link
