#pragma once
// A secret handed over in an environment variable is taken once and then removed, so that the
// programs this process starts do not inherit it. Header only: the console program links nothing
// else of the add-on.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace pond::win {

// True when the variable is set, its text then in `value`; either way it is gone from this process's
// environment afterwards: from the C runtime's copy (its text wiped first) and from the block
// CreateProcess hands to children.
inline bool takeEnvironmentVariable(const char* name, std::string& value)
{
    char* text = std::getenv(name);
    if (text) {
        value.assign(text);
        SecureZeroMemory(text, std::strlen(text));
    }
    const std::string removal = std::string(name) + "=";
    _putenv(removal.c_str());
    SetEnvironmentVariableA(name, nullptr);
    return text != nullptr;
}

} // namespace pond::win
