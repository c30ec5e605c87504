#pragma once
// Placeholder until the update log lands.
#include <string>

namespace pond::pricepush {

std::string logDate();
std::string logCurrency(double value);

} // namespace pond::pricepush
