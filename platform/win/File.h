#pragma once
// A file opened through the system: a handle closed once, whole writes, reads, flushing to the disk,
// and deletion decided while the file is open (so nobody can take the name between close and delete).
#include "Handle.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pond::win {

struct FileHandleTraits {
    using Type = HANDLE;
    static Type null() { return INVALID_HANDLE_VALUE; }
    static void release(Type handle) { CloseHandle(handle); }
};

class File {
public:
    File() = default;
    // CreateFileA with these arguments. A file that cannot be opened is an empty object (false);
    // GetLastError tells why.
    static File open(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                     DWORD flags = FILE_ATTRIBUTE_NORMAL);

    explicit operator bool() const { return static_cast<bool>(handle_); }

    // Each false on failure, GetLastError telling why.
    bool write(std::string_view bytes); // all the bytes, or false
    bool read(char* buffer, std::size_t size, std::size_t& got); // got 0 at the end
    bool flush();                                                 // to the disk
    bool rewind();
    bool seekToEnd();
    bool seek(std::uint64_t offset);
    bool size(std::uint64_t& bytes);
    // The file goes when its last handle closes; needs DELETE access.
    bool markForDeletion();
    void close() { handle_.reset(); }

private:
    UniqueHandle<FileHandleTraits> handle_;
};

// Creates the folder and any missing parents; false when it is still missing afterwards.
bool createFolderTree(const std::string& path);

// The Windows folder (where programs of the old kind keep their .ini files), or empty.
std::string windowsFolder();

} // namespace pond::win
