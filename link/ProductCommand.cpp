#include "link/ProductCommand.h"

#include <algorithm>

namespace pond::link {

std::string productCommand(std::string_view directory, std::string_view program)
{
    return std::string(directory) + std::string(program);
}

std::optional<std::string> productCommandLine(std::string_view command)
{
    bool spellsOnePath = !command.empty() && std::none_of(command.begin(), command.end(), [](char c) {
        return c == '"' || static_cast<unsigned char>(c) < ' ';
    });
    if (!spellsOnePath)
        return std::nullopt;
    return "\"" + std::string(command) + "\"";
}

} // namespace pond::link
