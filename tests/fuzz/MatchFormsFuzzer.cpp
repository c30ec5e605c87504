// libFuzzer target for the link suggestions' normal forms of codes, descriptions and names; see README.md.
#include "FuzzTarget.h"
#include "MatchFormsInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return pond::fuzz::abortOnViolation(pond::links::fuzz::matchFormsViolation(pond::fuzz::textOf(data, size)));
}
