#pragma once
// What the two workstations of the two-workstation test work on, round by round: each round brings a
// manufacturer of its own with its catalog items, and the host has an item for each of them and a
// vendor whose name begins with the manufacturer's, so the auto-reconciles link every one.
#include <cstdio>
#include <string>

namespace pond::test {

inline constexpr int kItemsPerRound = 40;

inline std::string twoDigits(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n % 100);
    return text;
}

inline std::string makerName(int round) { return "MAKER-" + twoDigits(round); }
inline std::string makerNumber(int round) { return "04" + twoDigits(round) + "00"; }
inline std::string hostItem(int round, int item) { return "R" + twoDigits(round) + twoDigits(item); }
// The catalog code: the manufacturer's number, a dash, the catalog's item code (the host item's).
inline std::string catalogCode(int round, int item) { return makerNumber(round) + "-" + hostItem(round, item); }
inline double listPrice(int round, int item) { return round * 100 + item + 0.25; }
inline std::string vendorCode(int round) { return "VEN" + twoDigits(round); }
inline std::string vendorName(int round) { return makerName(round) + " SUPPLY CO."; }

// The catalog selection of one round, as a catalog application puts it on the clipboard.
inline std::string selectionOfRound(int round)
{
    std::string text = "UPC\tMfr Name\tCatalog Number\tDescription\tList\r\n";
    for (int item = 0; item < kItemsPerRound; ++item) {
        char price[32];
        std::snprintf(price, sizeof price, "%.2f", listPrice(round, item));
        text += catalogCode(round, item) + "\t" + makerName(round) + "\tCN-" + hostItem(round, item) +
                "\tFITTING " + hostItem(round, item) + "\t" + price + "\r\n";
    }
    return text;
}

} // namespace pond::test
