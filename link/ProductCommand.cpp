/*
 * Builds and checks command text without touching the disk: a folder and program are joined, a
 * command is quoted for starting, and a path is reduced to its drive or network share.
 */
#include "link/ProductCommand.h"

#include <algorithm>

namespace pond::link {

std::string productCommand(std::string_view directory, std::string_view program)
{
    return std::string(directory) + std::string(program);
}

std::optional<std::string> productCommandLine(std::string_view command)
{
    // A quote inside would end the quoted path early and turn the rest into arguments; control
    // characters are refused too.
    bool spellsOnePath = !command.empty() && std::none_of(command.begin(), command.end(), [](char c) {
        return c == '"' || static_cast<unsigned char>(c) < ' ';
    });
    if (!spellsOnePath)
        return std::nullopt;
    return "\"" + std::string(command) + "\"";
}

std::string driveOf(std::string_view path)
{
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 2 && path[1] == ':')
        return isLetter(path[0]) ? std::string(path.substr(0, 2)) : std::string();
    if (!path.starts_with("\\\\"))
        return {};
    auto isName = [](std::string_view name) {
        return !name.empty() && name != "." && name != ".." &&
               name.find_first_of("/:*?\"<>|") == std::string_view::npos;
    };
    std::size_t share = path.find('\\', 2);
    if (share == std::string_view::npos || !isName(path.substr(2, share - 2)))
        return {};
    // Without a further backslash the whole path is taken, so \\srv\apps and \\srv\apps\x.exe both
    // give \\srv\apps.
    std::string_view drive = path.substr(0, path.find('\\', share + 1));
    if (!isName(drive.substr(share + 1)))
        return {};
    return std::string(drive);
}

} // namespace pond::link
