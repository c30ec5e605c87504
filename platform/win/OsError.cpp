/*
 * Turns Windows error codes into exceptions that carry a readable message and a broad kind. The
 * constructor builds both from the same code, so a catcher can act on the kind without parsing the
 * text.
 */
#include "OsError.h"

namespace pond::win {

std::string systemErrorText(DWORD code)
{
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, so it must go back through LocalFree. IGNORE_INSERTS is needed because no arguments
    // are passed for placeholders in a message.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length ? std::string(buffer, length) : std::string();
    if (buffer)
        LocalFree(buffer);
    // System texts end in a line break; that, trailing blanks and full stops are cut off.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

static std::string describe(DWORD code)
{
    std::string text = "System Error.  Code: " + std::to_string(code) + ".";
    std::string system = systemErrorText(code);
    if (!system.empty())
        text += "\r\n" + system;
    return text;
}

ErrorKind errorKindOfSystemError(DWORD code)
{
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ErrorKind::full;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return ErrorKind::busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
        return ErrorKind::missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return ErrorKind::refused;
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT:
        return ErrorKind::corrupt;
    default:
        return ErrorKind::other;
    }
}

OsError::OsError(DWORD code) : Error(describe(code), errorKindOfSystemError(code)), code_(code) {}

void raiseLastOsError() { throw OsError(GetLastError()); }

} // namespace pond::win
