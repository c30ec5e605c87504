#pragma once
// Prices in the selection text are decimal numbers written the way the user's number format writes
// them. The conversion is given by the caller: the user's locale on Windows, a fixed separator in
// tests and tools.
#include <functional>
#include <optional>
#include <string_view>

namespace pond::link {

// The number a field's text holds, or nothing when it holds none.
using NumberConversion = std::function<std::optional<double>(std::string_view)>;

// Blanks around it allowed, then an optional sign, digits with at most one decimal separator (at
// least one digit in all) and an optional exponent. No thousands separators; infinities, NaN and
// values beyond a double's range are not numbers.
std::optional<double> parseDecimal(std::string_view text, char decimalSeparator);

NumberConversion decimalNumber(char decimalSeparator);
inline NumberConversion cLocaleNumber() { return decimalNumber('.'); }

} // namespace pond::link
