/*
 * Unpacks a zip archive into a folder with minizip. The archive is walked twice: the first pass
 * collects the names, which are all checked before anything is written, and the second unpacks. In
 * the second pass the list of names and the archive's current entry must advance together. A
 * failure raises Error, and files already unpacked stay where they are.
 */
#include "ZipArchive.h"

#include "platform/core/Errors.h"

#include <unzip.h>
#ifdef _WIN32
#include <iowin32.h>
#include <windows.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif
#include <fcntl.h>

#include <cerrno>

#include <cstdio>
#include <memory>

namespace pond::zip {

namespace {

// Lets unique_ptr close the archive on each way out, exceptions included; it is not called for a
// null pointer.
struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

// Refuses an empty name, a leading slash or backslash, a colon, and a part that is exactly two
// dots. Whole parts are compared, so a..b passes while a/../b is refused.
bool isSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        // For a/.. the parts start at 0 and 2; the next start, 5, is past the size of 4 and ends
        // the loop.
        start = end + 1;
    }
    return true;
}

std::string localPath(const std::string& folder, const std::string& name)
{
    // Folder out and name a/b.txt give out\a\b.txt. An empty folder gets no separator, which would
    // make the path rooted.
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    for (char c : name)
        path += c == '/' ? '\\' : c;
    return path;
}

void makeFolders(const std::string& path)
{
#ifdef _WIN32
    // Parents come before children, and i > 2 passes over a drive root such as C:\. Results are
    // ignored because an existing folder fails too; one that is really missing shows when a file
    // in it cannot be created.
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '\\' && i > 2)
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
#else
    (void)path;
#endif
}

// Opens a new file for writing; fails (errno EEXIST) when one of that name is already there.
FILE* createNew(const std::string& path)
{
#ifdef _WIN32
    // _O_EXCL makes the check and the creation one step, so no other program can slip a file in
    // between. _O_BINARY keeps line ends as they are.
    int descriptor = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    FILE* file = descriptor < 0 ? nullptr : _fdopen(descriptor, "wb");
    // Once _fdopen succeeds the stream owns the descriptor and fclose closes both; only a failure
    // leaves it to be closed here.
    if (descriptor >= 0 && !file)
        _close(descriptor);
#else
    int descriptor = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    FILE* file = descriptor < 0 ? nullptr : fdopen(descriptor, "wb");
    if (descriptor >= 0 && !file)
        close(descriptor);
#endif
    return file;
}

std::vector<std::string> entryNames(void* archive, const std::string& archivePath)
{
    std::vector<std::string> names;
    for (int rc = unzGoToFirstFile(archive); rc == UNZ_OK; rc = unzGoToNextFile(archive)) {
        // Zeroed, with the last byte kept from minizip, so a name cut at 1023 characters still
        // ends in a zero.
        char name[1024] = {};
        unz_file_info info{};
        if (unzGetCurrentFileInfo(archive, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw Error("The archive " + archivePath + " is damaged");
        names.emplace_back(name);
    }
    return names;
}

} // namespace

std::vector<std::string> extractAll(const std::string& archivePath, const std::string& folder)
{
#ifdef _WIN32
    zlib_filefunc_def io;
    fill_win32_filefunc(&io);
    Archive archive(unzOpen2(archivePath.c_str(), &io));
#else
    Archive archive(unzOpen(archivePath.c_str()));
#endif
    if (!archive)
        throw Error("Cannot open the archive " + archivePath);

    // Check every name before writing anything, so a bad archive leaves the folder as it was.
    std::vector<std::string> names = entryNames(archive.get(), archivePath);
    for (const std::string& name : names)
        if (!isSafeEntryName(name))
            throw Error("The archive " + archivePath + " holds an entry outside its folder: " + name);

    std::vector<char> buffer(64 * 1024);
    // Back to the first entry. rc tells whether the archive stands on the entry for the next name,
    // and is tested at the top of each round.
    int rc = unzGoToFirstFile(archive.get());
    for (const std::string& name : names) {
        if (rc != UNZ_OK)
            throw Error("The archive " + archivePath + " is damaged");
        std::string target = localPath(folder, name);
        if (name.back() == '/' || name.back() == '\\') {
            // The trailing separator marks a folder entry; it is taken off because makeFolders
            // creates the last part itself.
            makeFolders(target.substr(0, target.size() - 1));
        } else {
            size_t slash = target.find_last_of('\\');
            if (slash != std::string::npos && slash >= folder.size())
                makeFolders(target.substr(0, slash));
            if (unzOpenCurrentFile(archive.get()) != UNZ_OK)
                throw Error("Cannot read " + name + " from the archive " + archivePath);
            FILE* out = createNew(target);
            if (!out) {
                // Read before closing the entry can change errno.
                bool existed = errno == EEXIST;
                unzCloseCurrentFile(archive.get());
                throw Error(existed ? target + " already exists: unpacking never replaces a file"
                                    : "Cannot write " + target);
            }
            int got = 0;
            bool written = true;
            // After a failed write the reading goes on, since the CRC can be checked only once the
            // whole entry is read; damage is then reported ahead of the write failure.
            while ((got = unzReadCurrentFile(archive.get(), buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
                written = written && std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out) == static_cast<size_t>(got);
            // fclose stands first so that it runs even after a failed write; buffered bytes may
            // fail to reach the file only here.
            written = std::fclose(out) == 0 && written;
            // A bad CRC shows at close.
            int closed = unzCloseCurrentFile(archive.get());
            if (got < 0 || closed != UNZ_OK)
                throw Error("The entry " + name + " of the archive " + archivePath + " is damaged");
            if (!written)
                throw Error("Cannot write " + target);
        }
        rc = unzGoToNextFile(archive.get());
    }
    // The names are as stored, in archive order, folder entries included.
    return names;
}

} // namespace pond::zip
