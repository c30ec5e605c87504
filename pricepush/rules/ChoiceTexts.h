#pragma once
// The items of Send To PO/IV's three radio groups, as the window shows them, the summary file
// records them and the console program lists them. Needs nothing else of the add-on.
#include <string>
#include <vector>

namespace pond::pricepush {

const std::vector<std::string>& costMethodTexts();  // UpdateRG
const std::vector<std::string>& itemPriceTexts();   // ItemPrice
const std::vector<std::string>& vendorPriceTexts(); // RGVendor

} // namespace pond::pricepush
