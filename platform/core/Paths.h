#pragma once
// Paths as the host hands them over: text in the user's ANSI code page. One place joins them, tells a
// missing file from one that cannot be reached, and turns them into the file system's own paths and
// SQLite's UTF-8 file names.
#include <filesystem>
#include <string>

namespace pond {

// The main window's joining rule: trims blanks around the path and appends a backslash when the
// trimmed path is longer than 3 characters and does not already end in one, so a bare drive (C: or
// C:\) stays as it is.
std::string AddBackSlash(const std::string& path);

// The host settings' joining rule: empty for an empty path; the path itself when it ends in a
// backslash; otherwise path + "\".
std::string addBackslash(const std::string& path);

// A path in the user's ANSI code page as a file system path (wide characters on Windows), and back
// for messages. Bytes pass through unchanged elsewhere.
std::filesystem::path ansiPath(const std::string& path);
std::string ansiText(const std::filesystem::path& path);

// The file name SQLite expects: UTF-8.
std::string utf8FileName(const std::filesystem::path& path);

// One folder, whatever the letter case (the user's rule) or separators at its end: how a company's
// data folder is recognised in what runs recorded.
bool sameFolder(std::string a, std::string b);

enum class PathKind { missing, file, folder };

// What is at the path. Only "not found" (the file or a folder on its way) counts as missing: any other
// failure (a network error, a drive not ready, access refused) raises pond::Error naming the path.
PathKind pathKind(const std::string& path);

// Puts the file `from` in the place of `to` in one step, on the disk before it returns: a reader
// sees the old file or the new one, never none. Raises with the system's reason.
void replaceFile(const std::string& from, const std::string& to);
bool fileExists(const std::string& path);   // a file, not a folder
bool folderExists(const std::string& path);

} // namespace pond
