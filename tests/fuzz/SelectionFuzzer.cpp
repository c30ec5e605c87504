// libFuzzer target for the selection text parser; see README.md.
#include "FuzzTarget.h"
#include "SelectionInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return pond::fuzz::abortOnViolation(
        pond::link::fuzz::selectionInvariantViolation(pond::fuzz::textOf(data, size)));
}
