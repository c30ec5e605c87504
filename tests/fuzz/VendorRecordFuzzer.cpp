// libFuzzer target for the vendor master record's codec; see README.md.
#include "FuzzTarget.h"
#include "VendorRecordInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return pond::fuzz::abortOnViolation(
        pond::data::fuzz::vendorRecordViolation(std::vector<std::uint8_t>(data, data + size)));
}
