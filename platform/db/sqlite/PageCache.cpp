/*
 * Splits a limited amount of page cache over data files in two passes. pageCacheKiB works out a
 * want from each file's size and fits the wants to the folder's budget through shareOut, then puts
 * the results through shareOut again under the process budget, so the second pass can only lower
 * them.
 */
#include "platform/db/sqlite/PageCache.h"

#include <algorithm>
#include <numeric>

namespace pond::db {

std::vector<std::int64_t> shareOut(const std::vector<std::int64_t>& wants, std::int64_t budget) {
    std::vector<size_t> order(wants.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Rising order lets what a small want leaves unused pass to the larger ones: wants 10, 100,
    // 100 with a budget of 150 give 10 (share 50), then 70 (140 / 2), then 70.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return wants[a] < wants[b]; });
    std::vector<std::int64_t> given(wants.size());
    std::int64_t left = budget;
    for (size_t k = 0; k < order.size(); ++k) {
        const std::int64_t share = left / static_cast<std::int64_t>(order.size() - k);
        given[order[k]] = std::min(wants[order[k]], share);
        left -= given[order[k]];
    }
    return given;
}

std::vector<std::vector<std::int64_t>> pageCacheKiB(const std::vector<std::vector<std::int64_t>>& folderFileBytes) {
    using Budget = PageCacheBudget;
    std::vector<std::int64_t> everyFile;
    for (const std::vector<std::int64_t>& folder : folderFileBytes) {
        std::vector<std::int64_t> wants;
        for (std::int64_t bytes : folder) {
            const std::int64_t size = std::max<std::int64_t>(bytes, 0);
            wants.push_back(std::min(size + size / 4 + Budget::smallestRoom, Budget::perFile));
        }
        for (std::int64_t given : shareOut(wants, Budget::perFolder))
            everyFile.push_back(given);
    }
    const std::vector<std::int64_t> given = shareOut(everyFile, Budget::total);
    std::vector<std::vector<std::int64_t>> kib;
    // Runs over the flat list in the order it was filled, so both loops must walk folders and
    // files alike.
    size_t next = 0;
    for (const std::vector<std::int64_t>& folder : folderFileBytes) {
        kib.emplace_back();
        for (size_t i = 0; i < folder.size(); ++i)
            kib.back().push_back(std::max<std::int64_t>(given[next++] / 1024, 1));
    }
    return kib;
}

} // namespace pond::db
