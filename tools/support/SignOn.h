#pragma once
// What the host's programs are handed to sign a user on to a company: the company data folder and the
// user id on the command line, the password from the environment variable PONDRICK_PASSWORD or, when
// that is not set, the first line of standard input. The password is never taken from the command
// line, where every process on the machine could read it, and the tools never print it. Once read,
// the variable is removed, so the programs a tool starts (the add-on's catalog application, help)
// never inherit it.
#include "platform/win/Environment.h"

#include <cstdlib>
#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pond::tools {

struct SignOnArguments {
    std::string data;
    std::string user;
    std::map<std::string, std::string, std::less<>> options; // the further options given, by name
};

// Reads "--data", "--user" and the further options named, each followed by its value; nothing when an
// option is unknown or lacks its value.
inline std::optional<SignOnArguments> readSignOnArguments(int argc, char** argv,
                                                          std::initializer_list<std::string_view> further = {})
{
    SignOnArguments arguments;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc)
            return std::nullopt;
        if (option == "--data")
            arguments.data = argv[i + 1];
        else if (option == "--user")
            arguments.user = argv[i + 1];
        else if (std::find(further.begin(), further.end(), option) != further.end())
            arguments.options[std::string(option)] = argv[i + 1];
        else
            return std::nullopt;
    }
    return arguments;
}

inline std::string readPassword()
{
    std::string password;
    if (!win::takeEnvironmentVariable("PONDRICK_PASSWORD", password))
        std::getline(std::cin, password);
    return password;
}

} // namespace pond::tools
