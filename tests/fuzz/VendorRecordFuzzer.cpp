// libFuzzer target for the vendor master record's codec; see README.md.
#include "VendorRecordInvariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string violation = pond::data::fuzz::vendorRecordViolation(std::vector<std::uint8_t>(data, data + size));
    if (!violation.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
