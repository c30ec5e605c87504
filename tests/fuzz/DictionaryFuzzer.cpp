// libFuzzer target for the dictionary files, three in one input; see README.md.
#include "FuzzTarget.h"
#include "DictionaryInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return pond::fuzz::abortOnViolation(
        pond::db::fuzz::dictionaryInputViolation(pond::fuzz::textOf(data, size)));
}
