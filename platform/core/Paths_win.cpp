/*
 * Converts paths between the user's code page, UTF-16 and UTF-8, and asks the Windows API about
 * files, wording its failures through systemMessage.
 */
#include "Paths.h"

#include "platform/core/Errors.h"

#include <windows.h>

namespace pond {

namespace {

std::wstring wide(const std::string& text, UINT codePage)
{
    // The conversion call treats a source length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // Called twice: without a buffer it returns the length needed, then it fills a string of that
    // length. The source length is given, so no terminating zero is counted.
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

std::string narrow(const std::wstring& text, UINT codePage)
{
    if (text.empty())
        return {};
    // Measured first because the byte count can exceed the character count: "é" is one wide
    // character but two bytes in UTF-8.
    int length = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                        nullptr);
    return result;
}

std::string systemMessage(DWORD code)
{
    char* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, to be given back with
    // LocalFree. Inserts such as %1 stay as they are, since no arguments are passed for them.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : "system error " + std::to_string(code);
    if (text)
        LocalFree(text);
    // System texts usually end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message;
}

} // namespace

std::filesystem::path ansiPath(const std::string& path) { return std::filesystem::path(wide(path, CP_ACP)); }

std::string ansiText(const std::filesystem::path& path) { return narrow(path.native(), CP_ACP); }

std::string utf8FileName(const std::filesystem::path& path) { return narrow(path.native(), CP_UTF8); }

void replaceFile(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails rather than turning into a
    // copy, which would not be one step.
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw Error(systemMessage(GetLastError()));
}

PathKind pathKind(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::folder : PathKind::file;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return PathKind::missing;
    throw Error("Cannot reach " + path + ": " + systemMessage(error));
}

} // namespace pond
