#include "platform/db/sqlite/PageCache.h"

#include <algorithm>
#include <numeric>

namespace pond::db {

std::vector<std::int64_t> pageCacheKiB(const std::vector<std::int64_t>& fileBytes) {
    using Budget = PageCacheBudget;
    std::vector<std::int64_t> wants(fileBytes.size());
    for (size_t i = 0; i < fileBytes.size(); ++i) {
        const std::int64_t size = std::max<std::int64_t>(fileBytes[i], 0);
        wants[i] = std::min(size + size / 4 + Budget::smallestRoom, Budget::perFile);
    }
    std::vector<size_t> order(wants.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return wants[a] < wants[b]; });
    std::vector<std::int64_t> kib(wants.size());
    std::int64_t left = Budget::total;
    for (size_t k = 0; k < order.size(); ++k) {
        const std::int64_t share = left / static_cast<std::int64_t>(order.size() - k);
        const std::int64_t given = std::min(wants[order[k]], share);
        kib[order[k]] = std::max<std::int64_t>(given / 1024, 1);
        left -= given;
    }
    return kib;
}

} // namespace pond::db
