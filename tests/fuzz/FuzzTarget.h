#pragma once
// What every fuzz target does with the violation its invariants report: nothing when there is none,
// otherwise say what broke and abort, so that libFuzzer keeps the input as a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pond::fuzz {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

inline int abortOnViolation(const std::string& violation)
{
    if (!violation.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}

} // namespace pond::fuzz
