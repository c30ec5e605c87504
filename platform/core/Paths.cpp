/*
 * Joins and compares folder paths as text alone; only the two existence tests ask the disk,
 * through pathKind, and so raise its error when a path cannot be reached.
 */
#include "Paths.h"

#include "Text.h"

namespace pond {

std::string AddBackSlash(const std::string& path)
{
    size_t first = path.find_first_not_of(" \t\r\n");
    size_t last = path.find_last_not_of(" \t\r\n");
    std::string trimmed = first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
    // "C:\" has 3 characters and stays; " C:\Data " becomes "C:\Data\".
    if (trimmed.size() > 3 && trimmed.back() != '\\')
        trimmed += '\\';
    return trimmed;
}

std::string addBackslash(const std::string& path)
{
    if (path.empty() || path.back() == '\\')
        return path;
    return path + "\\";
}

bool sameFolder(std::string a, std::string b)
{
    // "C:\Data\" and "c:\data/" match; separators inside the paths must agree.
    for (std::string* folder : {&a, &b})
        while (!folder->empty() && (folder->back() == '\\' || folder->back() == '/'))
            folder->pop_back();
    return equalsIgnoringCase(a, b);
}

bool fileExists(const std::string& path) { return pathKind(path) == PathKind::file; }

bool folderExists(const std::string& path) { return pathKind(path) == PathKind::folder; }

} // namespace pond
