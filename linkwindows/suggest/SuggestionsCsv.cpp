/*
 * Writes both suggestion runs as one CSV text, item lines before vendor lines, through a single
 * lambda that keeps the field order and the line count the same for the two kinds.
 */
#include "linkwindows/suggest/SuggestionsCsv.h"

#include "data/Supplier.h"
#include "pricepush/rules/RunSummary.h"

#include <algorithm>
#include <cmath>

namespace pond::links {

std::string confidenceText(double confidence)
{
    // Rounding to whole thousandths before splitting lets a carry reach the digit before the
    // point: 0.9996 becomes 1000 and is written 1.000, while 0.0426 becomes 43 and is padded to
    // 0.043.
    const long thousandths = std::lround(std::clamp(confidence, 0.0, 1.0) * 1000);
    std::string decimals = std::to_string(thousandths % 1000);
    return std::to_string(thousandths / 1000) + "." + std::string(3 - decimals.size(), '0') + decimals;
}

std::int64_t writeSuggestionsCsv(const SuggestionRun& items, const SuggestionRun& vendors, std::ostream& out)
{
    using pricepush::csvField;
    out << "Kind,Catalog code,Suggested code,Confidence,Evidence\r\n";
    std::int64_t lines = 0;
    auto write = [&](const char* kind, const SuggestionRun& run) {
        for (const CatalogRowSuggestions& row : run.rows)
            for (const LinkSuggestion& suggestion : row.suggestions) {
                out << kind << ',' << csvField(std::string(data::trimmed(row.catalogCode))) << ','
                    << csvField(std::string(data::trimmed(suggestion.code))) << ','
                    << confidenceText(suggestion.confidence) << ',' << csvField(suggestion.evidence) << "\r\n";
                ++lines;
            }
    };
    write("item", items);
    write("vendor", vendors);
    return lines;
}

} // namespace pond::links
