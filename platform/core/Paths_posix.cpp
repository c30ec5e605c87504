/*
 * Serves the path functions where paths are plain bytes: conversions pass them through, and
 * failures are read from errno.
 */
#include "Paths.h"

#include "platform/core/Errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pond {

std::filesystem::path ansiPath(const std::string& path) { return std::filesystem::path(path); }

std::string ansiText(const std::filesystem::path& path) { return path.native(); }

std::string utf8FileName(const std::filesystem::path& path) { return path.native(); }

void replaceFile(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        const int code = errno;
        throw Error(std::strerror(code), errorKindOfErrno(code));
    }
}

PathKind pathKind(const std::string& path)
{
    struct stat info {};
    // stat follows links: a link to a folder is a folder, a dangling one is missing. Whatever is
    // not a folder counts as a file.
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::file;
    if (errno == ENOENT || errno == ENOTDIR)
        return PathKind::missing;
    // Kept before the text is built, since the calls that build it may change errno.
    const int code = errno;
    throw Error("Cannot reach " + path + ": " + std::strerror(code), errorKindOfErrno(code));
}

} // namespace pond
