#pragma once
// The two look-ups of the vendor auto-reconcile over a host vendor list held in memory: a
// manufacturer's name taken as a host vendor code, and as the beginning of a host vendor's name.
// Built once per run, so neither look-up walks the list.
#include "data/VendorCopy.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pond::links {

class VendorMatcher {
public:
    using Vendor = data::TClientDataSet::Row;

    // `vendors` in the list's order (by vendor code); it must outlive the matcher.
    explicit VendorMatcher(const std::vector<Vendor>& vendors);

    // The vendor whose code is `code`, case ignored; the first of the list when several are.
    const Vendor* byCode(std::string_view code) const;
    // The first vendor of the list whose name begins with `prefix`, case ignored.
    const Vendor* byNamePrefix(std::string_view prefix) const;

private:
    struct Name {
        std::string folded;
        std::uint32_t position; // in the list
    };

    std::uint32_t firstPositionIn(size_t from, size_t to) const;

    const std::vector<Vendor>& vendors_;
    std::unordered_map<std::string, std::uint32_t> codes_;
    std::vector<Name> names_;                // sorted by folded name
    std::vector<std::uint32_t> firstOfSpan_; // a tree of the smallest list position over spans of names_
};

// The text with its letters folded for a comparison that ignores case.
std::string foldedCase(std::string_view text);

} // namespace pond::links
