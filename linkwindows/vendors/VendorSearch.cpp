#include "linkwindows/vendors/VendorSearch.h"

#include "data/Supplier.h"

namespace pond::links {

namespace {

constexpr size_t kCodeWidth = 10; // a host vendor code's characters

} // namespace

std::vector<std::string> vendorSearchTexts(std::string_view typed)
{
    std::vector<std::string> texts;
    if (typed.empty())
        return texts;
    if (data::IsInteger(typed)) {
        const size_t blanks = typed.size() < kCodeWidth ? kCodeWidth - typed.size() : 0;
        for (size_t n = blanks + 1; n-- > 0;)
            texts.push_back(std::string(n, ' ') + std::string(typed));
    } else {
        for (size_t n = 0; n < kCodeWidth; ++n)
            texts.push_back(std::string(n, ' ') + std::string(typed));
    }
    return texts;
}

bool searchVendor(data::TClientDataSet& vendors, std::string_view field, std::string_view typed) noexcept
{
    try {
        for (const std::string& text : vendorSearchTexts(typed))
            if (vendors.locatePrefix(field, text))
                return true;
    } catch (...) {
        // A search that fails leaves the current vendor where it was, as one that finds nothing.
    }
    return false;
}

} // namespace pond::links
