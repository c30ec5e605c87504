#pragma once
// A file held by its one writer: opened for appending so that a second writer, in this process or
// another, on this workstation or another, is refused while it is open, and let go by the system
// when the process ends however it ends.
#include <cstdio>
#include <string>

namespace pond {

// The file opened for appending (created new when `createNew`, refused with errno EEXIST when it is
// there), or nothing: `held` then says whether another writer holds it (errno EBUSY), errno why not.
std::FILE* openHeldForAppend(const std::string& path, bool createNew, bool& held);

// True while a writer, in this process or another, holds the file.
bool heldByWriter(const std::string& path);

} // namespace pond
