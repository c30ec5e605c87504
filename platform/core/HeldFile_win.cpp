/*
 * Holds a file through Windows share modes: the writer's handle shares reading only, so a second
 * open for writing fails, and heldByWriter finds a holder by running into that same refusal.
 */
#include "HeldFile.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace pond {

// Opened for writing with reading shared only.
std::FILE* openHeldForAppend(const std::string& path, bool createNew, bool& held)
{
    held = false;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                createNew ? CREATE_NEW : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
        errno = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST : held ? EBUSY : EACCES;
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    // From here the descriptor owns the handle, so a failure closes the descriptor alone; closing
    // the handle too would close it twice.
    std::FILE* file = _fdopen(descriptor, "ab");
    if (!file)
        _close(descriptor);
    return file;
}

bool heldByWriter(const std::string& path)
{
    // The probe shares everything, so a sharing violation comes from how another opening shares
    // the file; OPEN_EXISTING keeps the question from creating it.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION;
    CloseHandle(handle);
    return false;
}

} // namespace pond
