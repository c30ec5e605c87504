#pragma once
// Prices in the selection text are decimal numbers. The conversion is given by the caller: the
// user's number format on Windows, a fixed separator in tests and tools.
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

// Prices as the catalogs write them, read in the user's number format: a decimal number with the
// user's decimal separator, or, where that reads nothing, a plain number with a decimal point. The
// catalogs write a point whatever the user's locale (1,234.50 once its commas are gone is 1234.50),
// which a decimal comma alone would leave unread, every price unchanged.
NumberConversion userFormatNumber(char userDecimalSeparator);

} // namespace pond::link
