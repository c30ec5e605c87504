// The forms the link suggestions compare texts in: where two writings of one code or description
// must meet, and where two look-alikes must not.
#include "linkwindows/suggest/MatchForms.h"
#include "tests/fuzz/CorpusFiles.h"
#include "tests/fuzz/MatchFormsInvariants.h"

#include <gtest/gtest.h>

namespace pond::links {
namespace {

TEST(MatchForms, CodesWrittenDifferentlyMeetAndOthersDoNot)
{
    struct Case {
        const char *a, *b;
        bool same;
    };
    const Case cases[] = {
        {"BA-97619", "BA97619", true},
        {"ba 97619", "BA97619", true},
        {"BA.976.19", "BA97619", true},
        {"BA097619", "BA97619", true},   // leading zeros of the number
        {"BA-0097619", "BA97619", true},
        {"00123", "123", true},
        {"000", "0", true},              // a number of zeros stays a number
        {"A0B0", "AB", false},           // a zero alone is a digit of its own
        {"BA97619", "BA97618", false},
        {"BA-97619", "BA-976190", false},
        {"1-05", "105", true},           // punctuation goes first: no run of digits begins at it
        {"BA-0-97619", "BA097619", true},
        {"", "-", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalCode(c.a) == normalCode(c.b), c.same) << c.a << " / " << c.b;
}

TEST(MatchForms, PackSuffixesAndShortPrefixesComeOff)
{
    struct Case {
        const char* code;
        std::vector<std::string> forms;
    };
    const Case cases[] = {
        {"BA97619-BX", {"BA97619"}},
        {"BA97619/10", {"BA97619"}},
        {"BA97619-100", {"BA97619"}},
        {"97619BX", {"97619"}},
        {"GE-THQL1120", {"THQL1120"}},
        {"T&B-BA97619", {"BBA97619", "BA97619"}},
        {"BA97619", {}},
        {"AB-12", {}},                    // what is left must be four characters or more
        {"BOX-BX", {}},                   // and hold a digit
        {"BA97619-RED", {"BA97619"}},     // any three characters at the end may be a packing
    };
    for (const Case& c : cases)
        EXPECT_EQ(codesWithoutAffix(c.code), c.forms) << c.code;
}

TEST(MatchForms, OneCharacterApartIsOneEditOrOneSwap)
{
    struct Case {
        const char *a, *b;
        bool apart;
    };
    const Case cases[] = {
        {"BA97619", "BA97618", true},  {"BA97619", "BA9761", true},  {"BA9761", "BA97619", true},
        {"BA97619", "BA79619", true},  {"BA97619", "BA97619", false}, {"BA97619", "BA97600", false},
        {"BA97619", "BA976199", true}, {"BA97619", "XBA9761", false}, {"", "A", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oneCharacterApart(c.a, c.b), c.apart) << c.a << " / " << c.b;
}

TEST(MatchForms, DescriptionsInOtherWordsHaveOneForm)
{
    const DescriptionForm catalog = descriptionForm("BOX, SQ, 4\", 1-1/2\" DEEP");
    const DescriptionForm host = descriptionForm("4 IN SQUARE BOX 1.5 DP");
    EXPECT_EQ(catalog.words, host.words);
    EXPECT_EQ(catalog.numbers, host.numbers);
    EXPECT_EQ(catalog.numbers, (std::vector<std::string>{"1.5", "4"}));
    EXPECT_FALSE(sizesDisagree(catalog, host));

    struct Case {
        const char* text;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"1 1/2\" CONN", {"1.5"}},
        {"3/4 EMT", {"0.75"}},
        {"2-1/2 IN", {"2.5"}},
        {"1.50 IN", {"1.5"}},
        {".5 IN", {"0.5"}},
        {"04 BOX", {"4"}},
        {"4X4 BOX", {"4", "4"}},          // both sizes count
        {"12/2 WIRE", {"12", "2"}},       // no fraction: a wire's count and gauge
        {"#12 AWG", {"12"}},
        {"20A RECEPT", {"20"}},
        {"ROD 5/8 X 8'", {"0.625", "8"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(descriptionForm(c.text).numbers, c.numbers) << c.text;
    EXPECT_EQ(descriptionForm("STRAPS W/ SCREWS").words, (std::vector<std::string>{"SCREW", "STRAP"}));
    EXPECT_EQ(descriptionForm("BOXES GALV").words, (std::vector<std::string>{"BOX", "GALVANIZED"}));
}

TEST(MatchForms, DifferentSizesDisagreeAndMissingSizesDoNot)
{
    auto disagree = [](const char* a, const char* b) { return sizesDisagree(descriptionForm(a), descriptionForm(b)); };
    EXPECT_TRUE(disagree("4\" SQUARE BOX", "6\" SQUARE BOX"));
    EXPECT_TRUE(disagree("BOX SQ 4 1-1/2 DP", "4 IN SQUARE BOX 2.125 DP"));
    EXPECT_TRUE(disagree("4X4 BOX", "4 BOX"));
    EXPECT_FALSE(disagree("4\" SQUARE BOX", "SQUARE BOX"));
    EXPECT_FALSE(disagree("BOX SQ 4 1-1/2", "1.5 DEEP 4 IN BOX"));
}

TEST(MatchForms, CompanyNamesLoseLegalWordsAndAbbreviations)
{
    EXPECT_EQ(companyNameWords("Coldharbour Elec. Supply, Inc."),
              (std::vector<std::string>{"COLDHARBOUR", "ELECTRIC", "SUPPLY"}));
    EXPECT_EQ(companyNameWords("COLDHARBOUR ELECTRIC"), (std::vector<std::string>{"COLDHARBOUR", "ELECTRIC"}));
    EXPECT_EQ(companyNameWords("The Ash & Oak Mfg Co"), (std::vector<std::string>{"ASH", "OAK", "MANUFACTURING"}));
    EXPECT_TRUE(companyNameWords("Inc.").empty());
}

TEST(MatchForms, CatalogUnitsAgainstPoUnits)
{
    struct Case {
        const char *catalog, *host;
        int agree;
    };
    const Case cases[] = {
        {"E", "EA", 1}, {"E", "each", 1}, {"C", "C", 1},  {"C", "100", 1}, {"M", "M", 1},
        {"E", "C", -1}, {"C", "EA", -1},  {"M", "EA", -1}, {"E", "", 0},   {"", "EA", 0}, {"C", "FT", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unitsAgree(c.catalog, c.host), c.agree) << c.catalog << " / " << c.host;
}

// The fuzzer's corpus: hand-written texts and its findings, each a regression test.
TEST(MatchFormsCorpus, EveryInputKeepsTheInvariants)
{
    pond::fuzz::forEachCorpusInput(POND_MATCH_FORMS_CORPUS, [](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(links::fuzz::matchFormsViolation(bytes), "") << name;
    });
}

} // namespace
} // namespace pond::links
