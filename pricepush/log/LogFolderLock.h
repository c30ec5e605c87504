#pragma once
// Held while a file of the log folder is replaced by a new copy (the day's log, the day's summary), so
// that two windows or console runs (on two workstations sharing the system's folder) never replace a
// file from the same old copy and lose each other's lines.
#include "platform/win/File.h"

#include <windows.h>

#include <string>

namespace pond::pricepush {

class LogFolderLock {
public:
    // Waits up to five seconds for the lock; false when another writer held it all that time.
    explicit LogFolderLock(const std::string& folder)
    {
        for (int attempt = 0; attempt < 50 && !file_; ++attempt) {
            file_ = win::File::open(folder + "\\update.lock", GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
            if (!file_)
                Sleep(100);
        }
    }
    explicit operator bool() const { return static_cast<bool>(file_); }

private:
    win::File file_;
};

} // namespace pond::pricepush
