// The link suggestions over the data module's datasets: what each run reads from the link files,
// the selection and the host's files, and that it writes nothing.
#include "linkwindows/suggest/LinkSuggestions.h"
#include "tests/linkwindows/LinkFilesFixture.h"

namespace pond::links::test {
namespace {

// Fixture that seeds the link files and host items, then lets each test call a suggestion run on
// the data module and check the rows, their first candidate and the wording of its evidence. The
// describe helper edits records it expects to find, so a test has to call addLinks before it.
class SuggestionRuns : public LinkFiles {
protected:
    // The record is made from its code alone, then located again and edited to fill in the two
    // fields the runs compare. A failed ASSERT_TRUE leaves only this helper, and the calling test
    // carries on.
    void addItem(const std::string& code, const std::string& description, const std::string& unit)
    {
        addItems({code});
        dm->items->last();
        ASSERT_TRUE(dm->items->locate("itemcode", code));
        dm->items->edit();
        dm->items->field("itemdescription").setString(description);
        dm->items->field("defaultpouom").setString(unit);
        dm->items->post();
    }
    // One catalog code keys both tables: the description goes to altcode3 of the link file, the
    // unit and maker name to the import record with that UPC.
    void describe(const std::string& upc, const std::string& description, const std::string& unit,
                  const std::string& maker)
    {
        ASSERT_TRUE(dm->katlex->locate("katlexcode", upc));
        dm->katlex->edit();
        dm->katlex->field("altcode3").setString(description);
        dm->katlex->post();
        ASSERT_TRUE(dm->TRImport->locate("UPC", upc));
        dm->TRImport->edit();
        dm->TRImport->field("UOM").setString(unit);
        dm->TRImport->field("MfrName").setString(maker);
        dm->TRImport->post();
    }
};

TEST_F(SuggestionRuns, ItemRunReadsTheLinkFilesAndTheHostAndWritesNothing)
{
    addItem("I100", "4 IN SQUARE BOX 1.5 DP", "EA");
    addItem("I101", "6 IN SQUARE BOX 1.5 DP", "EA");
    addItem("I102", "EMT CONNECTOR 3/4 STEEL", "EA");
    addSupplierItems({{"I100", "       123", "BA97619"}, {"I101", "       123", "BA97620"}, {"I102", "DIST", "CN452"}});
    addVendorLink("012345", "123"); // stored right-aligned: the run must look it up so
    // Added out of UPC order, so the order of the result is really tested. The hyphens in BA-97619
    // and CN-452 are missing from the supplier numbers they must still match.
    addLinks({{"012345-00002", "BA-97619"}, {"012345-00001", "CN-452"}, {"012345-00003", "BA97620", "I101"}});
    describe("012345-00002", "BOX, SQ, 4\", 1-1/2\" DEEP", "E", "COLDHARBOUR ELECTRIC");
    describe("012345-00001", "CONN EMT 3/4\" STL", "C", "COLDHARBOUR ELECTRIC");
    // Taken after describe, whose own posts would otherwise blur the comparison at the end.
    const std::vector<std::string> before = links();

    NoFeedback quiet;
    const SuggestionRun result = suggestItemLinks(*dm, {}, quiet);
    // Three catalog rows but two results: 012345-00003 already carries I101.
    ASSERT_EQ(result.rows.size(), 2u);
    // In the link file's order, by UPC.
    EXPECT_EQ(result.rows[0].catalogCode, "012345-00001");
    EXPECT_EQ(result.rows[0].catalogNumber, "CN-452");
    EXPECT_EQ(result.rows[0].catalogDescription, "CONN EMT 3/4\" STL");
    const LinkSuggestion& connector = result.rows[0].suggestions.front();
    EXPECT_EQ(connector.code, "I102");
    EXPECT_NE(connector.evidence.find("of vendor DIST"), std::string::npos) << connector.evidence;
    // A differing unit is told in the evidence but does not rule the candidate out.
    EXPECT_NE(connector.evidence.find("the unit C differs from the PO unit EA"), std::string::npos) << connector.evidence;

    const LinkSuggestion& box = result.rows[1].suggestions.front();
    EXPECT_EQ(box.code, "I100");
    EXPECT_EQ(box.description, "4 IN SQUARE BOX 1.5 DP");
    EXPECT_GE(box.confidence, 0.99);
    EXPECT_NE(box.evidence.find("the manufacturer's vendor 123"), std::string::npos) << box.evidence;
    // I101 is linked to the third row: never suggested for another.
    for (const CatalogRowSuggestions& r : result.rows)
        for (const LinkSuggestion& s : r.suggestions)
            EXPECT_NE(s.code, "I101");
    EXPECT_EQ(links(), before);
}

TEST_F(SuggestionRuns, VendorRunReadsTheFullNameAndTheLinkedItemsVendors)
{
    addItem("I100", "4 IN SQUARE BOX 1.5 DP", "EA");
    addSupplierItems({{"I100", "OAKDIS", "BA97619"}});
    // The two manufacturers test separate leads: 012345 has a row linked to I100, which OAKDIS
    // supplies, while 067890 has no linked item and only its maker name to go by.
    addLinks({{"012345-00002", "BA97619", "I100"}, {"067890-00001", "ZZ1"}});
    // This name resembles none of the vendors below, so OAKDIS can only come from the linked item.
    describe("012345-00002", "BOX", "E", "GREENWAY LIGHTING");
    describe("067890-00001", "BOX", "E", "COLDHARBOUR ELECTRIC");
    // A blank vendor leaves the manufacturer open for a suggestion; 099999 already has ASHTON and
    // so gets no row.
    addVendorLink("012345", "");
    addVendorLink("067890", "");
    addVendorLink("099999", "ASHTON");
    const std::vector<data::TClientDataSet::Row> vendors{{"ASHTON", "Ashton Sales"},
                                                         {"COLDHA", "Coldharbour Elec. Supply"},
                                                         {"OAKDIS", "Oakford Distributors"}};
    NoFeedback quiet;
    const SuggestionRun result = suggestVendorLinks(*dm, vendors, {}, quiet);
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].catalogCode, "012345");
    EXPECT_EQ(result.rows[0].suggestions.front().code, "OAKDIS");
    EXPECT_NE(result.rows[0].suggestions.front().evidence.find("1 of the manufacturer's 1 linked items"), std::string::npos);
    EXPECT_EQ(result.rows[1].catalogCode, "067890");
    EXPECT_EQ(result.rows[1].suggestions.front().code, "COLDHA");
    // The full maker name from the import record led to "Coldharbour Elec. Supply", although the
    // two differ after the first word.
    EXPECT_NE(result.rows[1].suggestions.front().evidence.find("COLDHARBOUR ELECTRIC"), std::string::npos);
    for (const CatalogRowSuggestions& r : result.rows)
        for (const LinkSuggestion& s : r.suggestions)
            EXPECT_NE(s.code, "ASHTON"); // another manufacturer holds it
}

} // namespace
} // namespace pond::links::test
