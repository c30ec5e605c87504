/*
 * Prepares a vendor list for two searches, by exact code through a hash map and by name prefix
 * through sorted names. Both ignore case and return the match that stands first in the list.
 * Results point into the caller's list, which must stay unchanged while the matcher is used.
 */
#include "linkwindows/vendors/VendorMatcher.h"

#include "platform/core/Text.h"

#include <algorithm>
#include <limits>

namespace pond::links {

std::string foldedCase(std::string_view text) { return lowerCase(text); }

VendorMatcher::VendorMatcher(const std::vector<Vendor>& vendors) : vendors_(vendors)
{
    codes_.reserve(vendors.size());
    names_.reserve(vendors.size());
    for (std::uint32_t i = 0; i < vendors.size(); ++i) {
        // try_emplace keeps the first entry, so of codes differing only in case the earlier vendor
        // wins.
        codes_.try_emplace(foldedCase(vendors[i].VENDOR), i);
        names_.push_back({foldedCase(vendors[i].VNAME), i});
    }
    std::sort(names_.begin(), names_.end(), [](const Name& a, const Name& b) { return a.folded < b.folded; });

    // Leaves at n..2n-1, each inner node the smaller of its two children: the first vendor of the
    // list among any span of names in a logarithmic number of steps.
    const size_t n = names_.size();
    firstOfSpan_.assign(2 * n, std::numeric_limits<std::uint32_t>::max());
    for (size_t i = 0; i < n; ++i)
        firstOfSpan_[n + i] = names_[i].position;
    // With an empty list n - 1 wraps to a huge number, and the test n > 1 stops the loop at once.
    for (size_t i = n - 1; i > 0 && n > 1; --i)
        firstOfSpan_[i] = std::min(firstOfSpan_[2 * i], firstOfSpan_[2 * i + 1]);
}

const VendorMatcher::Vendor* VendorMatcher::byCode(std::string_view code) const
{
    auto found = codes_.find(foldedCase(code));
    return found == codes_.end() ? nullptr : &vendors_[found->second];
}

const VendorMatcher::Vendor* VendorMatcher::byNamePrefix(std::string_view prefix) const
{
    // An empty prefix matches every name and yields the list's first vendor.
    const std::string folded = foldedCase(prefix);
    // The names beginning with the prefix lie together in the sorted names.
    auto begin = std::partition_point(names_.begin(), names_.end(),
                                      [&](const Name& name) { return name.folded.compare(0, folded.size(), folded) < 0; });
    auto end = std::partition_point(begin, names_.end(),
                                    [&](const Name& name) { return name.folded.compare(0, folded.size(), folded) == 0; });
    if (begin == end)
        return nullptr;
    return &vendors_[firstPositionIn(static_cast<size_t>(begin - names_.begin()), static_cast<size_t>(end - names_.begin()))];
}

std::uint32_t VendorMatcher::firstPositionIn(size_t from, size_t to) const
{
    const size_t n = names_.size();
    std::uint32_t first = std::numeric_limits<std::uint32_t>::max();
    // The span excludes `to`. An odd lo is a right child whose parent also covers a name before
    // the span, so it is taken alone. With n = 4, from 1 to 4 takes node 5, then node 3, which
    // covers leaves 6 and 7.
    for (size_t lo = from + n, hi = to + n; lo < hi; lo /= 2, hi /= 2) {
        if (lo & 1)
            first = std::min(first, firstOfSpan_[lo++]);
        if (hi & 1)
            first = std::min(first, firstOfSpan_[--hi]);
    }
    return first;
}

} // namespace pond::links
