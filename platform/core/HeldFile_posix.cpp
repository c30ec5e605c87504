#include "HeldFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pond {

namespace {

#ifdef F_OFD_SETLK
// A lock of the open file, not of the process: it holds against this process's other openings too.
const int kSetLock = F_OFD_SETLK, kGetLock = F_OFD_GETLK;
#else
const int kSetLock = F_SETLK, kGetLock = F_GETLK;
#endif

} // namespace

// Opened with a write lock on the whole file.
std::FILE* openHeldForAppend(const std::string& path, bool createNew, bool& held)
{
    held = false;
    const int flags = O_WRONLY | O_APPEND | O_CREAT | (createNew ? O_EXCL : 0);
    const int descriptor = ::open(path.c_str(), flags, 0644);
    if (descriptor < 0)
        return nullptr;
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(descriptor, kSetLock, &lock) != 0) {
        const int code = errno;
        held = code == EACCES || code == EAGAIN;
        ::close(descriptor);
        errno = held ? EBUSY : code;
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "ab");
    if (!file)
        ::close(descriptor);
    return file;
}

bool heldByWriter(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0)
        return false;
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(descriptor, kGetLock, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(descriptor);
    return held;
}

} // namespace pond
