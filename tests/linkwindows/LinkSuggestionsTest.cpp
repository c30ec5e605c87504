// The link suggestions over rows held in memory: what each kind of evidence finds, what must never
// be suggested, and the ranking's precision and recall on a generated catalog of about 500 rows.
#include "linkwindows/suggest/LinkSuggestions.h"
#include "linkwindows/suggest/SuggestionsCsv.h"
#include "tests/linkwindows/SuggestionCatalog.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pond::links {
namespace {

// The manufacturer 012345 is linked to the host vendor 123 (stored right-aligned in ten characters).
const std::string kVendor = "       123";

// Six items with their supplier rows. I104 is sold by DIST1 alone, so its code can only be found
// as another vendor's, and I100 has a second seller. I100 and I101 have the same words and depth
// and differ only in the size, 4 against 6, with neighbouring numbers.
ItemSuggestionInput host()
{
    ItemSuggestionInput in;
    in.items = {
        {"I100", "4 IN SQUARE BOX 1.5 DP", "BOXES", "EA"},
        {"I101", "6 IN SQUARE BOX 1.5 DP", "BOXES", "EA"},
        {"I102", "EMT CONNECTOR 3/4 STEEL SETSCREW", "FITTINGS", "EA"},
        {"I103", "ONE HOLE STRAP 1 STEEL", "SUPPORTS", "C"},
        {"I104", "RIGID COUPLING 2 GALVANIZED", "FITTINGS", "EA"},
        {"I105", "BALL VALVE 1/2 BRASS", "VALVES", "EA"},
    };
    in.suppliers = {
        {"I100", kVendor, "BA97619"},   {"I101", kVendor, "BA97620"},  {"I102", kVendor, "CN-00452"},
        {"I103", kVendor, "ST1100"},    {"I104", "DIST1", "RC2000"},   {"I105", kVendor, "BV1212"},
        {"I100", "DIST1", "X100"},
    };
    return in;
}

CatalogItem row(std::string catalogNumber, std::string description, std::string unit = "E",
                std::string vendor = kVendor)
{
    // The counter runs on through the whole program, giving 012345-10000, 012345-10001 and so on.
    // Catalog codes therefore stay unique, which rejections and result lookups rely on, but which
    // code a row gets depends on the tests run before: compare with the row's katlexcode, not with
    // a literal.
    static int next = 0;
    return {"012345-" + std::to_string(10000 + next++), std::move(catalogNumber), std::move(description),
            std::move(unit), std::move(vendor)};
}

SuggestionRun run(const ItemSuggestionInput& in, const SuggestionRejections& rejections = {},
                  const SuggestionOptions& options = {})
{
    NoFeedback quiet;
    return suggestItems(in, rejections, quiet, options);
}

TEST(ItemSuggestions, EachKindOfEvidenceFindsItsItemAtItsStrength)
{
    struct Case {
        CatalogItem row;
        const char* item;
        double lowest, highest;
        const char* evidence; // a part of the best suggestion's evidence
    };
    // The bands leave room for the scoring to shift while fixing what matters. CN452 meets the
    // stored CN-00452 because punctuation goes first and then the zeros that lead the number.
    // BV1213 is one digit from BV1212: without a description it has to stay between 0.5 and 0.9,
    // with a fitting one it has to reach 0.95.
    const Case cases[] = {
        {row("BA-97619", "BOX, SQ, 4\", 1-1/2\" DEEP"), "I100", 0.99, 1, "written alike"},
        {row("CN452", "CONN EMT 3/4\" STL SETSCREW"), "I102", 0.99, 1, "of the manufacturer's vendor"},
        {row("BA97619-BX", "BOX SQ 4 1-1/2 DP"), "I100", 0.95, 1, "without its suffix or prefix"},
        {row("ST1100/10", "STRAP ONE HOLE 1\" STL", "C"), "I103", 0.95, 1, "the unit C agrees"},
        // Another vendor's code: strong only with the description behind it.
        {row("RC-2000", "CPLG RGD GALV 2\""), "I104", 0.95, 1, "of vendor DIST1"},
        {row("RC-2000", ""), "I104", 0.9, 0.95, "of vendor DIST1"},
        // One character off at the linked vendor: the description decides.
        {row("BV1213", "VLV BALL 1/2\" BRASS"), "I105", 0.95, 1, "one character from"},
        {row("BV1213", ""), "I105", 0.5, 0.9, "one character from"},
        // The description alone, within the linked vendor's items.
        {row("", "4\" SQ BOX 1 1/2 DEEP"), "I100", 0.9, 1, "the sizes agree"},
    };
    ItemSuggestionInput in = host();
    for (const Case& c : cases)
        in.catalog.push_back(c.row);
    const SuggestionRun result = run(in);
    // Results are expected one per catalog row and in the catalog's order; the loop below pairs
    // them by index, so a different count has to end the test here.
    ASSERT_EQ(result.rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const CatalogRowSuggestions& r = result.rows[i];
        EXPECT_EQ(r.catalogCode, c.row.katlexcode);
        // Ends the test before front() is called on an empty list.
        ASSERT_FALSE(r.suggestions.empty()) << c.row.catalogNumber;
        const LinkSuggestion& best = r.suggestions.front();
        EXPECT_EQ(best.code, c.item) << c.row.catalogNumber << " " << c.row.description;
        EXPECT_GE(best.confidence, c.lowest) << c.row.catalogNumber << " " << best.evidence;
        EXPECT_LE(best.confidence, c.highest) << c.row.catalogNumber << " " << best.evidence;
        EXPECT_NE(best.evidence.find(c.evidence), std::string::npos) << best.evidence;
        // Best first; equal confidences may stand next to each other.
        for (size_t s = 1; s < r.suggestions.size(); ++s)
            EXPECT_GE(r.suggestions[s - 1].confidence, r.suggestions[s].confidence);
    }
}

TEST(ItemSuggestions, AFourInchBoxIsNoSixInchBox)
{
    // None of the three rows has a right answer that should pass unseen. The first is 6 inches but
    // 2.125 deep, where the host's box is 1.5. The second carries the number of I101 with the
    // sizes of I100, so number and description contradict each other. The third is 4 by 2, which
    // no host box is.
    ItemSuggestionInput in = host();
    // The 6" box's own code once the suffix is off, and one character from the 4" box's: the sizes
    // must keep both from being accepted.
    in.catalog = {row("", "BOX, SQ, 6\", 2-1/8\" DEEP"), row("BA97620", "BOX SQ 4\" 1-1/2\" DP"),
                  row("BA97621", "BOX SQ 4\" 2\" DP")};
    const SuggestionRun result = run(in);
    for (const CatalogRowSuggestions& r : result.rows)
        for (const LinkSuggestion& s : r.suggestions) {
            // Only a ceiling is set: a row may have weak suggestions or none at all.
            EXPECT_LT(s.confidence, 0.9) << r.catalogNumber << " -> " << s.code << ": " << s.evidence;
            if (s.code == "I101")
                EXPECT_NE(s.evidence.find("sizes differ"), std::string::npos) << s.evidence;
            else if (s.code == "I100")
                EXPECT_NE(s.evidence.find("another item's code"), std::string::npos) << s.evidence;
        }
}

TEST(ItemSuggestions, LinkedItemsAndRejectedPairsAreNeverSuggested)
{
    ItemSuggestionInput in = host();
    in.catalog = {row("BA97619", "BOX SQ 4 1-1/2 DP"), row("CN452", "CONN EMT 3/4 STL")};
    in.linkedItemCodes = {"i102"}; // another link row holds it; case as the link file ignores it
    SuggestionRejections rejections;
    // The rejection is stored in lower case with trailing blanks, yet has to hold for the item
    // I100: codes are compared without regard to case or padding.
    rejections.reject(SuggestionKind::Item, in.catalog[0].katlexcode, "i100  ");
    rejections.reject(SuggestionKind::Vendor, in.catalog[1].katlexcode, "I101"); // another kind: no effect
    const SuggestionRun result = run(in, rejections);
    for (const CatalogRowSuggestions& r : result.rows)
        for (const LinkSuggestion& s : r.suggestions) {
            EXPECT_NE(s.code, "I102");
            // A rejection belongs to the pair. I100 is barred for the first row only, whereas the
            // linked I102 above is barred for both.
            EXPECT_FALSE(r.catalogCode == in.catalog[0].katlexcode && s.code == "I100");
        }
    // The lookup forgives padding on the catalog code too. The next check asks for the same item
    // under the other row's code, which was never rejected.
    EXPECT_TRUE(rejections.rejected(SuggestionKind::Item, in.catalog[0].katlexcode + "   ", "I100"));
    EXPECT_FALSE(rejections.rejected(SuggestionKind::Item, in.catalog[1].katlexcode, "I100"));
}

TEST(ItemSuggestions, TheRunCountsItsRowsAndStopsWhenAsked)
{
    // Records the calls a run makes. The total starts at -1 so that a run which never calls begin
    // cannot pass for one that announced zero rows.
    struct Counting : RunFeedback {
        std::int64_t total = -1, steps = 0;
        bool ended = false, normal = false;
        void begin(std::int64_t t) override { total = t; }
        void step() override { ++steps; }
        void finish(bool n) override { ended = true, normal = n; }
    };
    ItemSuggestionInput in = host();
    // Five rows alike in text; row() still gives each a catalog code of its own.
    for (int i = 0; i < 5; ++i)
        in.catalog.push_back(row("BA97619", "BOX SQ 4 1-1/2 DP"));
    Counting all;
    EXPECT_EQ(suggestItems(in, {}, all).rows.size(), 5u);
    EXPECT_EQ(all.total, 5);
    EXPECT_EQ(all.steps, 5);
    EXPECT_TRUE(all.ended && all.normal);

    Counting stopped;
    SuggestionOptions options;
    int asked = 0;
    // Answers no twice and yes the third time. Exactly two finished rows are expected, which holds
    // only if the question comes once per row and before that row's work.
    options.stopRequested = [&] { return ++asked > 2; };
    const SuggestionRun part = suggestItems(in, {}, stopped, options);
    // A stopped run keeps the rows it finished and still calls finish, so a progress display is
    // closed in this case as well.
    EXPECT_TRUE(part.stopped);
    EXPECT_EQ(part.rows.size(), 2u);
    EXPECT_EQ(stopped.steps, 2);
    EXPECT_TRUE(stopped.ended);

    // Each row has I100 as a candidate at least, so a limit of one leaves exactly one, not zero.
    // The feedback object is reused here merely because one is needed; its counts are not looked
    // at again.
    SuggestionOptions one;
    one.perRow = 1;
    for (const CatalogRowSuggestions& r : suggestItems(in, {}, all, one).rows)
        EXPECT_EQ(r.suggestions.size(), 1u);
}

TEST(ItemSuggestions, TwoItemsThatFitAlikeAreNotForAcceptingUnseen)
{
    ItemSuggestionInput in = host();
    // I200 has the description of I100, and BA-97619 has the same normal form as BA97619, so
    // number, vendor and words cannot tell the two apart.
    in.items.push_back({"I200", "4 IN SQUARE BOX 1.5 DP", "BOXES", "EA"});
    in.suppliers.push_back({"I200", kVendor, "BA-97619"}); // the same item twice in the host's file
    in.catalog = {row("BA97619", "BOX SQ 4 1-1/2 DP")};
    const SuggestionRun result = run(in);
    ASSERT_EQ(result.rows.size(), 1u);
    ASSERT_GE(result.rows[0].suggestions.size(), 2u);
    // A number written alike at the linked vendor reaches 0.99 in the first test. Here the equal
    // rival alone has to pull it under 0.95, the confidence at which the quality test counts a
    // suggestion as accepted.
    EXPECT_LT(result.rows[0].suggestions[0].confidence, 0.95);
    EXPECT_NE(result.rows[0].suggestions[0].evidence.find("another candidate fits as well"), std::string::npos);
}

// Vendors with near neighbours: two share the word Coldharbour, and Ashford stands beside Ashton.
// The code 123 is in its stored, right-aligned form, and suggestions have to return it that way.
VendorSuggestionInput vendorHost()
{
    VendorSuggestionInput in;
    in.vendors = {{"COLDHA", "Coldharbour Elec. Supply"},     {"COLDPL", "Coldharbour Plumbing Supply"},
                  {"       123", "Ashford Industries, Inc."}, {"ASHTON", "Ashton Sales"},
                  {"BRIGHT", "Brightwell Products LLC"},     {"OAKDIS", "Oakford Distributors"}};
    return in;
}

TEST(VendorSuggestions, NamesCodesAndTheLinkedItemsFindTheVendor)
{
    VendorSuggestionInput in = vendorHost();
    in.manufacturers = {
        {"100001", "COLDHARBOU", "COLDHARBOUR ELECTRIC"}, // the name in other words
        {"100002", "ASHFORD IN", ""},                     // only the stored ten characters, cut
        {"100003", "123", ""},                            // the name is the host vendor code
        {"100004", "GREENWAY", "GREENWAY LIGHTING"},      // bought from one vendor, named like none
    };
    // The third kind of evidence, for a manufacturer whose name matches no vendor: OAKDIS sells
    // all three of its linked items and 123 just one, so OAKDIS has to win with 3 of 3.
    in.linkedItems = {{"100004", {"OAKDIS", "       123"}}, {"100004", {"OAKDIS"}}, {"100004", {"OAKDIS"}}};
    NoFeedback quiet;
    const SuggestionRun result = suggestVendors(in, {}, quiet);
    ASSERT_EQ(result.rows.size(), 4u);
    struct Expected {
        const char* vendor;
        double lowest;
        const char* evidence;
    };
    // In the order of the manufacturers above, since the loop compares by index.
    const Expected expected[] = {{"COLDHA", 0.9, "agree in"},
                                 {"       123", 0.8, "agree in"},
                                 {"       123", 0.95, "is the host vendor code"},
                                 {"OAKDIS", 0.8, "3 of the manufacturer's 3 linked items"}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        const LinkSuggestion& best = result.rows[i].suggestions.front();
        EXPECT_EQ(best.code, expected[i].vendor) << result.rows[i].catalogNumber;
        EXPECT_GE(best.confidence, expected[i].lowest) << best.evidence;
        EXPECT_NE(best.evidence.find(expected[i].evidence), std::string::npos) << best.evidence;
    }
    // The plumbing supplier shares the first word only: well below the electrical one.
    for (const LinkSuggestion& s : result.rows[0].suggestions)
        if (s.code == "COLDPL")
            EXPECT_LT(s.confidence, 0.7);
}

TEST(VendorSuggestions, VendorsLinkedElsewhereAndRejectedPairsAreNeverSuggested)
{
    VendorSuggestionInput in = vendorHost();
    // Each manufacturer has one obvious vendor, and each vendor is barred in a different way:
    // COLDHA because a link row holds it, given in lower case, and BRIGHT through a rejection
    // stored under the manufacturer's code.
    in.manufacturers = {{"100001", "COLDHARBOU", "COLDHARBOUR ELECTRIC"}, {"100005", "BRIGHTWELL", ""}};
    in.linkedVendorCodes = {"coldha"};
    SuggestionRejections rejections;
    rejections.reject(SuggestionKind::Vendor, "100005", "BRIGHT");
    NoFeedback quiet;
    for (const CatalogRowSuggestions& r : suggestVendors(in, rejections, quiet).rows)
        for (const LinkSuggestion& s : r.suggestions) {
            EXPECT_NE(s.code, "COLDHA");
            EXPECT_NE(s.code, "BRIGHT");
        }
}

TEST(SuggestionsCsv, OneLinePerSuggestionQuotedWhereNeeded)
{
    // Runs built by hand, so that only the writing is tested: padding on either side of a code
    // goes, confidences get three decimals (0.99949 gives 0.999 and 0.0004 gives 0.000), quotes
    // are doubled, and a text with a comma, quote or line break is quoted.
    SuggestionRun items, vendors;
    items.rows.push_back({"012345-00001", "BA-97619", "BOX", {{"I100  ", "", 0.99949, "catalog number \"BA-97619\" is it; units agree"},
                                                             {"I101", "", 0.5, "one, two"}}});
    vendors.rows.push_back({"012345", "COLDHARBOU", "", {{"       123", "", 1.0, "name"}}});
    vendors.rows.push_back({"067890", "", "", {{"ASH", "", 0.0004, "line\r\nbreak"}}});
    std::ostringstream out;
    // The count is of suggestions, not of catalog rows or lines: I100 and I101 belong to one row,
    // and the heading is left out.
    EXPECT_EQ(writeSuggestionsCsv(items, vendors, out), 4);
    EXPECT_EQ(out.str(), "Kind,Catalog code,Suggested code,Confidence,Evidence\r\n"
                         "item,012345-00001,I100,0.999,\"catalog number \"\"BA-97619\"\" is it; units agree\"\r\n"
                         "item,012345-00001,I101,0.500,\"one, two\"\r\n"
                         "vendor,012345,123,1.000,name\r\n"
                         "vendor,067890,ASH,0.000,\"line\r\nbreak\"\r\n");
    // Without suggestions the heading is still written, so the result is a valid table with no
    // rows.
    std::ostringstream empty;
    EXPECT_EQ(writeSuggestionsCsv({}, {}, empty), 0);
    EXPECT_EQ(empty.str(), "Kind,Catalog code,Suggested code,Confidence,Evidence\r\n");
}

// The ranking on a generated catalog: a change that lets look-alikes through or loses what the
// normal forms find shows here.
TEST(SuggestionQuality, PrecisionAndRecallHoldOnAFixedCatalog)
{
    testing::CatalogPlan plan;
    plan.seed = 7;
    plan.items = 1500;
    plan.catalogRows = 500;
    const testing::GeneratedCatalog generated = testing::generateCatalog(plan);
    // The generator stops early when it runs out of unlinked items. With 1500 items and about a
    // fifth linked there are plenty, but a changed plan could shrink the sample unnoticed without
    // this check.
    ASSERT_EQ(generated.items.catalog.size(), 500u);
    NoFeedback quiet;
    const SuggestionRun result = suggestItems(generated.items, {}, quiet);
    std::vector<std::string> codes;
    for (const CatalogItem& r : generated.items.catalog)
        codes.push_back(r.katlexcode);

    // At 0.95 both measures are held, since a wrong link is what costs there; at 0.5 only recall
    // is, to show that the true item is at least among the likely ones.
    const testing::Quality accepted = testing::quality(result, codes, generated.itemTruth, 0.95);
    EXPECT_GE(accepted.precision(), 0.99);
    EXPECT_GE(accepted.recall(), 0.90);
    const testing::Quality loose = testing::quality(result, codes, generated.itemTruth, 0.5);
    EXPECT_GE(loose.recall(), 0.95);

    size_t exactRight = 0;
    const std::vector<std::string> exact = testing::exactReconcile(generated.items);
    // Empty results are left out, because a row without a true item has an empty truth and would
    // otherwise count as an exact hit.
    for (size_t i = 0; i < exact.size(); ++i)
        exactRight += !exact[i].empty() && exact[i] == generated.itemTruth[i];
    // Half as many again as exact matching, in whole numbers: 200 exact hits ask for more than 300
    // accepted ones.
    EXPECT_GT(accepted.right, exactRight * 3 / 2) << "the suggestions find little beyond exact matching";

    // The manufacturers include some the host has no vendor for. Any vendor accepted for one of
    // those counts as wrong, so this guards against matching on the first word of a name.
    const SuggestionRun vendors = suggestVendors(generated.vendors, {}, quiet);
    std::vector<std::string> makers;
    for (const Manufacturer& m : generated.vendors.manufacturers)
        makers.push_back(m.code);
    const testing::Quality vendorQuality = testing::quality(vendors, makers, generated.vendorTruth, 0.95);
    EXPECT_GE(vendorQuality.precision(), 0.99);
}

} // namespace
} // namespace pond::links
