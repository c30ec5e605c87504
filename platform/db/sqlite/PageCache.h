#pragma once
// How much page cache each data file open in the process may hold. The add-on is a 32-bit library
// in the host's process, whose 2 GiB of address space the host, its engine and its libraries need
// too; all the files open together (every folder's connection) share one budget, and a file is
// given what it can use: its size with room to grow within a run, up to a cap that leaves part of
// the budget to the other files however large one of them is.
//
// The figures: 192 MiB together, what the push held before in three caches of 64 MiB and showed to
// fit beside the host (about 213 MB in all natively, 248 MiB under Wine); 128 MiB for one file,
// which holds a link file of about a million rows whole; a quarter of the file's size plus 4 MiB of
// room to grow, so that a run adding an index entry to every row still finds its pages cached.
#include <cstdint>
#include <vector>

namespace pond::db {

struct PageCacheBudget {
    static constexpr std::int64_t mebibyte = 1024 * 1024;
    static constexpr std::int64_t total = 192 * mebibyte;
    static constexpr std::int64_t perFile = 128 * mebibyte;
    static constexpr std::int64_t smallestRoom = 4 * mebibyte;
};

// The page cache of each file, in KiB (as `PRAGMA cache_size=-N` takes it), for files of these sizes
// in bytes: min(size + size / 4 + 4 MiB, 128 MiB) each while they fit within 192 MiB together;
// otherwise the budget is shared out from the smallest want up, each file getting its want or an
// equal share of what is left, whichever is less.
std::vector<std::int64_t> pageCacheKiB(const std::vector<std::int64_t>& fileBytes);

} // namespace pond::db
