#include "platform/core/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The accented letters below are code page 1252 bytes, the code page of the test machines.
bool codePage1252()
{
#ifdef _WIN32
    return GetACP() == 1252;
#else
    return true;
#endif
}

TEST(LetterCase, FoldsTheCodePagesLettersAndNothingElse)
{
    if (!codePage1252())
        GTEST_SKIP() << "the cases are written in code page 1252";
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"ABC-100", "abc-100", true},
        {"O\x92" "BRIEN", "o\x92" "brien", true}, // a closing quote has no case
        {"\xC9LAN", "\xE9lan", true},             // É, é
        {"M\xDCLLER", "m\xFCller", true},         // Ü, ü
        {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", true}, // Š Œ Ž Ÿ and their small letters
        {"\xD7", "\xF7", false},                  // × and ÷ are no pair of letters
        {"\xDF", "SS", false},                    // ß folds to no two letters
        {"ABC", "ABC ", false},
        {"", "", true},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pond::equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(pond::compareIgnoringCase(c.a, c.b) == 0, c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(pond::lowerCase(c.a) == pond::lowerCase(c.b), c.equal) << c.a << " / " << c.b;
    }
}

TEST(LetterCase, OrdersAsTheFoldedBytesSoAsciiKeysSortAsSqliteNocaseSortsThem)
{
    if (!codePage1252())
        GTEST_SKIP() << "the cases are written in code page 1252";
    std::vector<std::string> texts = {"b", "A", "_x", "a-1", "A1", "\xC9T\xC9", "\xE9t\xE9", "Zed", "z", "[", "ab"};
    std::sort(texts.begin(), texts.end(), pond::lessIgnoringCase);
    // '[' (0x5B) and '_' (0x5F) lie between the capitals and the small letters: they sort before
    // every letter, as in SQLite's NOCASE, which compares the small letters.
    std::vector<std::string> expected = {"[", "_x", "A", "a-1", "A1", "ab", "b", "z", "Zed", "\xC9T\xC9", "\xE9t\xE9"};
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(pond::equalsIgnoringCase(texts[i], expected[i])) << i << ": " << texts[i];
    EXPECT_LT(pond::compareIgnoringCase("a", "ab"), 0);
    EXPECT_GT(pond::compareIgnoringCase("ab", "A"), 0);
}

TEST(WholeNumber, ReadsSignAndDigitsOnlyWithinTheTypesRange)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> asInt;    // as int
        std::optional<std::int64_t> asUnsigned; // as unsigned short
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"42", 42, 42},
        {"+42", 42, 42},
        {"-42", -42, std::nullopt},
        {"007", 7, 7},
        {"65535", 65535, 65535},
        {"65536", 65536, std::nullopt},
        {"2147483647", 2147483647, std::nullopt},
        {"2147483648", std::nullopt, std::nullopt},
        {"-2147483648", -2147483648LL, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {"++1", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        auto asInt = pond::parseWholeNumber<int>(c.text);
        auto asUnsigned = pond::parseWholeNumber<unsigned short>(c.text);
        EXPECT_EQ(asInt ? std::optional<std::int64_t>(*asInt) : std::nullopt, c.asInt) << c.text;
        EXPECT_EQ(asUnsigned ? std::optional<std::int64_t>(*asUnsigned) : std::nullopt, c.asUnsigned) << c.text;
    }
}

} // namespace
