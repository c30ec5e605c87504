#pragma once
#include <filesystem>

namespace pond::db {

// True when the folder lies on another machine (a network drive or a UNC path on Windows, a
// network file system elsewhere). SQLite's write-ahead log needs memory shared between the
// processes that use a file, which a network file system cannot give.
bool isOnNetworkDrive(const std::filesystem::path& folder);

} // namespace pond::db
