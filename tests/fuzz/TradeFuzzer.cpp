// libFuzzer target for the trade file's line reader and record layout; see README.md.
#include "FuzzTarget.h"
#include "TradeInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return pond::fuzz::abortOnViolation(
        pond::pricepush::fuzz::tradeInvariantViolation(pond::fuzz::textOf(data, size)));
}
