/*
 * Compares and lower-cases text by a table with one entry per byte, built on first use: from the
 * user's code page on Windows, from code page 1252 elsewhere. Comparison and lowerCase walk their
 * text through a Folder, which leaves the second byte of a double-byte character alone. Folding
 * keeps the length, since each byte becomes exactly one byte. The table then stays fixed for the
 * life of the process, and the fingerprint condenses it into one number.
 */
#include "platform/core/Text.h"

#include <array>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace pond {

namespace {

struct CaseTable {
    std::array<unsigned char, 256> lower{};
    std::array<bool, 256> leadByte{};
};

void foldAscii(CaseTable& table)
{
    for (int c = 0; c < 256; ++c)
        table.lower[static_cast<size_t>(c)] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

#ifdef _WIN32
// Each single byte of the ANSI code page taken to UTF-16, lower-cased by the user's locale and
// back; a byte whose lower case is not one byte of the same code page keeps its own.
CaseTable userCodePage()
{
    CaseTable table;
    // Settles the bytes below 0x80 and maps the upper half to itself, so a byte the loop skips
    // keeps its own value.
    foldAscii(table);
    for (int c = 0x80; c < 256; ++c) {
        auto index = static_cast<size_t>(c);
        if (IsDBCSLeadByte(static_cast<BYTE>(c))) {
            table.leadByte[index] = true;
            continue;
        }
        char byte = static_cast<char>(c);
        wchar_t wide = 0;
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) != 1)
            continue;
        wchar_t lowered = 0;
        if (LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_LOWERCASE, &wide, 1, &lowered, 1) != 1 || lowered == wide)
            continue;
        char back[4] = {};
        BOOL lossy = FALSE;
        // Best fit is turned off so that a character the code page lacks is reported as lossy
        // instead of being replaced by a lookalike.
        int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &lowered, 1, back, sizeof back, nullptr, &lossy);
        if (length == 1 && !lossy)
            table.lower[index] = static_cast<unsigned char>(back[0]);
    }
    return table;
}
#else
// Code page 1252: the accented capitals of Latin-1, and Š, Œ, Ž, Ÿ where 1252 puts them.
CaseTable userCodePage()
{
    CaseTable table;
    foldAscii(table);
    // 0xD7 is the multiplication sign; 0x20 further on lies the division sign, which is not its
    // lower case.
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            table.lower[static_cast<size_t>(c)] = static_cast<unsigned char>(c + 0x20);
    table.lower[0x8A] = 0x9A;
    table.lower[0x8C] = 0x9C;
    table.lower[0x8E] = 0x9E;
    table.lower[0x9F] = 0xFF;
    return table;
}
#endif

const CaseTable& caseTable()
{
    static const CaseTable table = userCodePage();
    return table;
}

// Steps through one text, folding every byte but the second of a double-byte character.
class Folder {
public:
    Folder(const CaseTable& table, std::string_view text) : table_(table), text_(text) {}
    // Call it once per index, from 0 upwards: trail_ remembers whether the previous byte was a
    // lead byte. A second byte can have the value of an ASCII letter, and folding it would change
    // the character.
    unsigned char at(size_t i)
    {
        auto byte = static_cast<unsigned char>(text_[i]);
        if (trail_) {
            trail_ = false;
            return byte;
        }
        trail_ = table_.leadByte[byte];
        return table_.lower[byte];
    }

private:
    const CaseTable& table_;
    std::string_view text_;
    bool trail_ = false;
};

} // namespace

std::int32_t caseRuleFingerprint()
{
    static const std::int32_t fingerprint = [] {
        const CaseTable& table = caseTable();
        std::uint32_t hash = 2166136261u; // FNV-1a over both tables
        for (size_t i = 0; i < 256; ++i) {
            hash = (hash ^ table.lower[i]) * 16777619u;
            hash = (hash ^ (table.leadByte[i] ? 1u : 0u)) * 16777619u;
        }
        // Clearing the top bit keeps the result non-negative, and 0 is turned into 1, so the
        // fingerprint is always positive.
        hash &= 0x7fffffffu;
        return static_cast<std::int32_t>(hash == 0 ? 1 : hash);
    }();
    return fingerprint;
}

int compareIgnoringCase(std::string_view a, std::string_view b)
{
    const CaseTable& table = caseTable();
    Folder left(table, a), right(table, b);
    size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        unsigned char x = left.at(i), y = right.at(i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text begins the other, the shorter sorts first: "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && compareIgnoringCase(a, b) == 0;
}

std::string lowerCase(std::string_view text)
{
    Folder folder(caseTable(), text);
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = static_cast<char>(folder.at(i));
    return result;
}

std::optional<int> settingNumber(std::string_view text)
{
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    std::size_t last = text.find_last_not_of(" \t");
    // For " 42 " first is 1 and last is 2, so the two digits alone are passed on.
    return parseWholeNumber<int>(text.substr(first, last + 1 - first));
}

} // namespace pond
