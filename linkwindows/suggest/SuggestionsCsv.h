#pragma once
// The link suggestions as CSV, for an office that reviews them in a spreadsheet: a header line, then
// one line per suggestion, the item rows' first and the manufacturers' after them, best first within
// each catalog code. Lines end in CR LF, the last one too.
#include "linkwindows/suggest/LinkSuggestions.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace pond::links {

// "Kind,Catalog code,Suggested code,Confidence,Evidence"; Kind is "item" or "vendor", the codes
// without their padding blanks, the confidence with three decimals after a point whatever the
// locale. Returns the number of suggestion lines.
std::int64_t writeSuggestionsCsv(const SuggestionRun& items, const SuggestionRun& vendors, std::ostream& out);

// A confidence as the CSV writes it: "0.973", "1.000".
std::string confidenceText(double confidence);

} // namespace pond::links
