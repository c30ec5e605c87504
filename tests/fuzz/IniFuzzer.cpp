// libFuzzer target for the values of the INI files the add-on reads; see README.md.
#include "FuzzTarget.h"
#include "SettingInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return pond::fuzz::abortOnViolation(
        pond::fuzz::iniInputViolation(pond::fuzz::textOf(data, size)));
}
