#pragma once
// How much page cache each data file open in the process may hold. The add-on is a 32-bit library
// in the host's process, whose 2 GiB of address space the host, its engine and its libraries need
// too. A file is given what it can use, its size with room to grow within a run, up to a cap; the
// files of one data folder (one connection, used together by a run) share a budget, so that a run
// over a large host file keeps its cache while the folder's other files are idle, and every file
// open in the process shares a ceiling.
//
// The figures: 128 MiB for one file, which holds a link file of about a million rows whole; a
// quarter of the file's size plus 4 MiB of room to grow, so that a run adding an index entry to
// every row still finds its pages cached; 192 MiB for a folder, what a push held before in three
// caches of 64 MiB; 320 MiB for the process, the private store's folder and the host's folder both
// at their budget with room for a small third folder (the vendor file), which leaves well over a
// gigabyte of the address space to the host. A cache holds memory only for pages read, so a file
// that a run does not touch costs nothing near its share.
#include <cstdint>
#include <vector>

namespace pond::db {

struct PageCacheBudget {
    static constexpr std::int64_t mebibyte = 1024 * 1024;
    static constexpr std::int64_t perFile = 128 * mebibyte;
    static constexpr std::int64_t smallestRoom = 4 * mebibyte;
    static constexpr std::int64_t perFolder = 192 * mebibyte;
    static constexpr std::int64_t total = 320 * mebibyte;
};

// Shares `budget` out among `wants`: each gets its want or an equal share of what is left,
// whichever is less, from the smallest want up; nothing is shared out when all fit.
std::vector<std::int64_t> shareOut(const std::vector<std::int64_t>& wants, std::int64_t budget);

// The page cache of each file, in KiB (as `PRAGMA cache_size=-N` takes it), for the files of each
// folder by their sizes in bytes: min(size + size / 4 + 4 MiB, 128 MiB) each, shared out within the
// folder's budget and then within the process's.
std::vector<std::vector<std::int64_t>> pageCacheKiB(const std::vector<std::vector<std::int64_t>>& folderFileBytes);

} // namespace pond::db
