#pragma once
// The texts of the update log that follow the user's and the host's settings.
#include <string>

namespace pond::pricepush {

// The current date in the process-wide short date format (the host's date style).
std::string logDate();
// The current time in the user's long time format.
std::string logTime();
// The amount rounded to two decimals in the user's currency format: currency symbol, thousands
// separators and negative form as the user's regional settings give them.
std::string logCurrency(double amount);
// The amount in the same format with as many decimals as it holds, from two to four (the host's
// decimal fields hold four): 12.5 gives "$12.50", 0.1234 "$0.1234".
std::string amountCurrency(double amount);

} // namespace pond::pricepush
