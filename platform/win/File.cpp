#include "File.h"

#include "platform/core/Paths.h"

#include <algorithm>

namespace pond::win {

File File::open(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    File file;
    file.handle_.reset(CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
    return file;
}

bool File::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        // At most 1 MiB goes to one WriteFile call, which also keeps the count within a DWORD.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(handle_.get(), bytes.data(), chunk, &written, nullptr))
            return false;
        // A call that succeeds without taking a byte would repeat forever, so it becomes an error
        // with a code of its own.
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool File::read(char* buffer, std::size_t size, std::size_t& got)
{
    DWORD read = 0;
    got = 0;
    // One call reads at most 1 MiB, so got may be less than size well before the end of the file.
    if (!ReadFile(handle_.get(), buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20)), &read, nullptr))
        return false;
    got = read;
    return true;
}

bool File::flush() { return FlushFileBuffers(handle_.get()) != 0; }

bool File::rewind() { return SetFilePointer(handle_.get(), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER; }

bool File::seekToEnd()
{
    LARGE_INTEGER none{};
    return SetFilePointerEx(handle_.get(), none, nullptr, FILE_END) != 0;
}

bool File::seek(std::uint64_t offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_.get(), to, nullptr, FILE_BEGIN) != 0;
}

bool File::size(std::uint64_t& bytes)
{
    LARGE_INTEGER found{};
    if (!GetFileSizeEx(handle_.get(), &found))
        return false;
    bytes = static_cast<std::uint64_t>(found.QuadPart);
    return true;
}

bool File::markForDeletion()
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

std::string windowsFolder()
{
    char folder[MAX_PATH + 1] = {};
    UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
    return length <= MAX_PATH ? std::string(folder, length) : std::string();
}

bool createFolderTree(const std::string& path)
{
    // C:\a\b makes C:\a, then C:\a\b; i > 2 passes over the drive root. Results are ignored
    // because creating an existing folder fails too, and the last check decides.
    for (std::size_t i = 0; i <= path.size(); ++i)
        if ((i == path.size() || path[i] == '\\' || path[i] == '/') && i > 2)
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    return folderExists(path);
}

} // namespace pond::win
