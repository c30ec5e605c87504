#pragma once
// The vendor lookup's search as the user types: the copy moves to the first vendor, in its current
// order, whose field begins with the typed text, case ignored. Host vendor codes that are numbers
// are stored right-aligned in ten characters, so the text is also tried behind leading blanks:
// a number first right-aligned and then with one blank less each time down to none, any other
// text first as typed and then behind one to nine blanks.
#include "data/VendorCopy.h"

#include <string>
#include <string_view>
#include <vector>

namespace pond::links {

// The texts tried, in order, for what the user typed (none for empty text).
std::vector<std::string> vendorSearchTexts(std::string_view typed);

// Runs the search on `field` ("VENDOR" or "VNAME"). True when a vendor was found; otherwise, and
// when anything goes wrong, the copy stays where it stood.
bool searchVendor(data::TClientDataSet& vendors, std::string_view field, std::string_view typed) noexcept;

} // namespace pond::links
