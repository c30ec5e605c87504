/*
 * Builds edit masks for segmented codes out of runs of a letter, escaped punctuation and a closing
 * part. Both mask builders give the first segment whatever width the later segments leave, so they
 * work out the later lengths first; run() and literal() then supply the pieces.
 */
#include "CodeMasks.h"

namespace pond::hostenv {

namespace {
const char* const kMaskEnd = ";0;_";

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string literal(const std::string& punctuation) { return "\\" + punctuation; }
} // namespace

std::string run(const std::string& letters, int count)
{
    // A negative count cast to size_t would become huge and return all the letters, so it is
    // stopped here.
    if (count <= 0)
        return {};
    return letters.substr(0, static_cast<size_t>(count));
}

std::string segmentedCodeMask(const std::vector<int>& lengths, const std::vector<std::string>& punctuation,
                              int width, const std::string& letters)
{
    // k: the last divided segment, counting from 1.
    size_t last = 0;
    for (size_t n = lengths.size(); n >= 2; --n) {
        if (lengths[n - 1] != 0) {
            last = n;
            break;
        }
    }
    if (last == 0)
        return letters + kMaskEnd;

    int others = 0;
    for (size_t n = 2; n <= last; ++n)
        others += lengths[n - 1];
    // With width 10, lengths {3, 2, 0} and "-" as first punctuation, last is 2 and others is 2:
    // eight letters, an escaped "-", two letters. The given 3 plays no part.
    std::string mask = run(letters, width - others);
    for (size_t n = 2; n <= last; ++n)
        mask += literal(punctuation[n - 2]) + run(letters, lengths[n - 1]);
    return mask + kMaskEnd;
}

GeneralLedgerMasks generalLedgerMasks(const std::vector<int>& L, const std::vector<std::string>& P)
{
    const std::string account(25, 'A'), base(10, 'A'), prefix22(22, 'A'), prefix20(20, 'A');
    const int L1 = L[0], L2 = L[1], L3 = L[2], L4 = L[3], L5 = L[4];
    auto suffix = [&](const std::string& letters) {
        return L5 != 0 ? "\\." + run(letters, L5) + kMaskEnd : std::string(kMaskEnd);
    };

    GeneralLedgerMasks masks;
    // The runs add up to 25 letters, punctuation not counted. With L2 = 3, L3 = 0, L4 = 4 and L5 =
    // 2 the second branch applies and the first run is 25 - 3 - 4 - 2 = 16.
    if (L3 != 0)
        masks.account = run(account, 25 - L2 - L3 - L4 - L5) + literal(P[0]) + run(account, L2) + literal(P[1]) +
                        run(account, L3) + literal(P[2]) + run(account, L4) + suffix(account);
    else if (L2 != 0)
        masks.account = run(account, 25 - L2 - L4 - L5) + literal(P[0]) + run(account, L2) + literal(P[1]) +
                        run(account, L4) + suffix(account);
    else if (L1 != 0)
        masks.account = run(account, 25 - L4 - L5) + literal(P[0]) + run(account, L4) + suffix(account);
    else
        masks.account = run(account, 25 - L5) + suffix(account);

    masks.base = run(base, 10 - L5) + suffix(base);

    // The prefix covers only the segments before L4, and stays empty when L2 and L3 are both zero.
    if (L3 != 0)
        masks.prefix = run(prefix22, 22 - L2 - L3) + literal(P[0]) + run(prefix22, L2) + literal(P[1]) +
                       run(prefix22, L3) + kMaskEnd;
    else if (L2 != 0)
        masks.prefix = run(prefix20, 20 - L2) + literal(P[0]) + run(prefix20, L2) + kMaskEnd;
    return masks;
}

std::string captionCase(const std::string& text)
{
    std::string out = text;
    // Only the first character of the whole text is raised, not that of each word: "COST CODE"
    // becomes "Cost code".
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = i == 0 ? upper(out[i]) : lower(out[i]);
    return out;
}

} // namespace pond::hostenv
