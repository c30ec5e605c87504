#include "data/Supplier.h"

#include <algorithm>

namespace pond::data {

namespace {

// The cast keeps bytes from 0x80 up out of the test; as a signed char they would be negative and
// count as blanks.
bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view hostKey(std::string_view key)
{
    while (!key.empty() && key.back() == ' ')
        key.remove_suffix(1);
    return key;
}

bool IsInteger(std::string_view StrInt)
{
    if (StrInt.find_first_of("-/\\.*+") != std::string_view::npos)
        return false;
    std::string_view core = trimmed(StrInt);
    if (core.empty())
        return false;
    bool onlyNumberCharacters = std::all_of(core.begin(), core.end(), [](char c) {
        return isDigit(c) || c == '$' || c == '(' || c == ')' || c == '-';
    });
    // Text such as "$()" passes the character test, so at least one digit is asked for as well.
    return onlyNumberCharacters && std::any_of(core.begin(), core.end(), isDigit);
}

std::string Formatsupplier(std::string_view Supplier)
{
    if (trimmed(Supplier).empty())
        return {};
    if (IsInteger(Supplier)) {
        // The host right-aligns numeric codes in ten characters; the untrimmed text is what it pads.
        std::string padded = std::string(10, ' ') + std::string(Supplier);
        // For "12345" the padded text has 15 characters, and the last ten are five blanks and the
        // digits.
        return padded.substr(padded.size() - 10);
    }
    return std::string(trimmed(Supplier));
}

} // namespace pond::data
