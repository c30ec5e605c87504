#pragma once
// Edit masks for the host's segmented codes, in masked-edit notation: "A" one required letter or digit,
// a backslash makes the next character a literal, ";0;_" ends the mask.
#include <string>
#include <vector>

namespace pond::hostenv {

// The first `count` characters of `letters`; empty for 0 or less, all of it when count is longer.
std::string run(const std::string& letters, int count);

// Mask of a job, cost code, equipment or equipment cost code. `lengths` holds L1..Ln and
// `punctuation` P1..P(n-1). The first length is not used: the leading run fills whatever room the
// other segments leave within `width`.
std::string segmentedCodeMask(const std::vector<int>& lengths, const std::vector<std::string>& punctuation,
                              int width, const std::string& letters);

// General-ledger masks from L1..L5 and P1..P3.
struct GeneralLedgerMasks {
    std::string account;
    std::string base;
    std::string prefix;
};
GeneralLedgerMasks generalLedgerMasks(const std::vector<int>& lengths, const std::vector<std::string>& punctuation);

// First character upper case, the rest lower case; letters a to z only.
std::string captionCase(const std::string& text);

} // namespace pond::hostenv
