// The vendor auto-reconcile over a company of its own: which host vendor each manufacturer gets,
// what it leaves alone, and what an error part-way leaves behind.
#include "linkwindows/vendors/VendorReconcile.h"
#include "tests/data/CompanyFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace pond;

namespace {

// The host vendors in code order, as the vendor master delivers them.
const std::vector<data::VendorName> kHostVendors = {
    {"       123", "Acme Supply"},   {"      4711", "Zenith Pipe Co"}, {"ABC", "Zeta Wire"},
    {"ACME", "ABC Electric"},        {"BORDER", "Border States"},      {"GRAY1", "GRAYBAR South"},
    {"GRAY2", "Graybar North"},      {"GRAY3", "Graybar East"},
};

// Keeps what the run reports so a test can read it afterwards. The total starts at -1, so a run
// that never called begin() can be told from one begun over no rows, which would leave 0.
struct RecordedFeedback : links::RunFeedback {
    void begin(std::int64_t total) override { this->total = total, begun = true; }
    void step() override { ++steps; }
    void finish(bool normalEnd) override { finished = true, this->normalEnd = normalEnd; }
    std::int64_t total = -1, steps = 0;
    bool begun = false, finished = false, normalEnd = false;
};

// The folder is declared before the company, so on destruction the company goes first and the
// folder under it last.
class VendorReconcileTest : public ::testing::Test {
protected:
    // The order matters: the data module is created from the company's environment, so the company
    // and its stores must be there first, and the link table is opened through the module.
    void SetUp() override
    {
        company = std::make_unique<data::test::Company>(folder.path(), kHostVendors);
        data::test::placeCompanyStores(*company);
        dm = &data::CreateDMKATLEX(company->environment(aliases));
        dm->katlexvendors->open();
    }
    // Takes things down in the reverse order of SetUp: the data module goes while the company it
    // was created from still exists, then the stores are released.
    void TearDown() override
    {
        data::FreeDMKATLEX();
        data::test::releaseCompanyStores();
    }

    // Vendor link rows as the capture leaves them: manufacturer name, manufacturer code, vendor.
    void addLinks(const std::vector<std::array<std::string, 3>>& rows)
    {
        db::Table& links = *dm->katlexvendors;
        // Up for the whole batch of appends and down again after it, so the code under test starts
        // with the flag false.
        data::addok = true;
        for (const auto& row : rows) {
            links.append();
            links.field("katlexven").setString(row[0]);
            links.field("altven1").setString(row[1]);
            data::AutoRec = true; // a vendor given here is the test's premise, not a user's entry
            links.field("TSvendor").setString(row[2]);
            data::AutoRec = false;
            links.post();
        }
        data::addok = false;
    }

    // Manufacturer code -> vendor code of every link row.
    std::map<std::string, std::string> vendorsByManufacturerCode()
    {
        // Reads the table again and walks it to the end, so the cursor no longer stands where it
        // did; a caller that needs a row must locate it afterwards. In the map returned, a code
        // that has no row reads as "" through operator[], the same as a row without a vendor.
        db::Table& links = *dm->katlexvendors;
        links.refresh();
        std::map<std::string, std::string> found;
        for (links.first(); !links.eof(); links.next())
            found[links.field("altven1").asString()] = links.field("TSvendor").asString();
        return found;
    }

    links::VendorReconcileCounts reconcile(links::RunFeedback& feedback)
    {
        // No index order is set on the list handed over, because the cases expect the lowest code
        // where several names fit: "Graybar" begins three names and must give GRAY1.
        dm->Cdsven.setIndexFieldNames("");
        return links::reconcileVendors(*dm, dm->Cdsven.rows(), feedback);
    }

    data::test::TempFolder folder;
    db::MemoryAliasStore aliases;
    std::unique_ptr<data::test::Company> company;
    data::TDMKATLEX* dm = nullptr;
};

TEST_F(VendorReconcileTest, EachManufacturerGetsTheVendorOfTheFirstTryThatFindsOne)
{
    struct Case {
        const char* name;
        const char* manufacturerCode;
        const char* vendorBefore;
        const char* expected;
        const char* why;
    };
    // The row "Border" shows that a vendor already given is kept: its name is itself the vendor
    // code BORDER, so GRAY3 would be replaced if the row were tried at all.
    const Case cases[] = {
        {"ABC", "000001", "", "ABC", "a name that is a vendor code wins over another vendor's name beginning with it"},
        {"123", "000002", "", "       123", "a numeric name is looked up in the host's right-aligned form"},
        {"ZENITH", "000003", "", "      4711", "a name in capitals finds a vendor name in mixed case"},
        {"Graybar", "000004", "", "GRAY1", "of several names beginning with it, the lowest vendor code"},
        {"GRAYB", "000005", "", "GRAY1", "a second manufacturer may be given the same vendor during the run"},
        {"acme", "000006", "", "ACME", "a vendor code in other letter case"},
        {"Border", "000007", "GRAY3", "GRAY3", "a row that already has a vendor is left as it is"},
        {"NOBODY", "000008", "", "", "a name neither try finds stays unlinked"},
        {"", "000009", "", "", "a manufacturer without a name is not given the first vendor of the list"},
        {"Zenith Pipe Co", "000010", "", "      4711", "the whole ten characters kept of a longer name"},
    };
    std::vector<std::array<std::string, 3>> rows;
    for (const Case& c : cases)
        rows.push_back({c.name, c.manufacturerCode, c.vendorBefore});
    addLinks(rows);

    RecordedFeedback feedback;
    links::VendorReconcileCounts counts = reconcile(feedback);

    std::map<std::string, std::string> found = vendorsByManufacturerCode();
    for (const Case& c : cases)
        EXPECT_EQ(found[c.manufacturerCode], c.expected) << c.why;
    // By code: ABC, 123 and acme. By name: ZENITH, Graybar, GRAYB and Zenith Pipe Co. The other
    // three rows, one linked before, one not found and one without a name, count in neither.
    EXPECT_EQ(counts.byCode, 3);
    EXPECT_EQ(counts.byName, 4);
    // Progress counts rows, not links: the three rows that get no vendor from the run are stepped
    // over too, so ten rows give ten steps.
    EXPECT_EQ(feedback.total, static_cast<std::int64_t>(std::size(cases)));
    EXPECT_EQ(feedback.steps, static_cast<std::int64_t>(std::size(cases)));
    EXPECT_TRUE(feedback.finished && feedback.normalEnd);
    EXPECT_FALSE(data::AutoRec);
    EXPECT_FALSE(dm->katlexvendors->controlsDisabled());
}

// "Graybar" and "GRAYBAR S" both lead to GRAY1, so the run itself gives one vendor twice; the same
// assignment made by hand afterwards must be refused.
TEST_F(VendorReconcileTest, TheRulesAgainstDuplicatesHoldAgainAfterTheRun)
{
    addLinks({{"Graybar", "000001", ""}, {"GRAYBAR S", "000002", ""}, {"Other", "000003", ""}});
    links::NoFeedback none;
    reconcile(none);
    ASSERT_EQ(vendorsByManufacturerCode()["000002"], "GRAY1");

    // Outside the run the vendor code check is made again: GRAY1 is taken.
    db::Table& links = *dm->katlexvendors;
    // The scan above moved the cursor, so the row is located again. The refusal comes from setting
    // the field, before any post, and cancel() then takes the row out of edit.
    ASSERT_TRUE(links.locate("altven1", "000003"));
    links.edit();
    EXPECT_THROW(links.field("TSvendor").setString("GRAY1"), Error);
    links.cancel();
}

TEST_F(VendorReconcileTest, AnErrorEndsTheRunAtItsRowAndTheRowsBeforeStayLinked)
{
    addLinks({{"ABC", "000001", ""}, {"BORDER", "000002", ""}, {"GRAYBAR", "000003", ""}});
    db::Table& links = *dm->katlexvendors;
    // The table's own handler is kept, since the replacement must still call it for the other rows
    // and it is put back after the run.
    auto rule = links.afterPost;
    links.afterPost = [rule](db::Table& table) {
        if (table.field("katlexven").asString() == "BORDER")
            throw Error("The disk is full");
        rule(table);
    };

    RecordedFeedback feedback;
    // The first row is posted before the error, the second raises it and the third is never
    // reached. The error must also come through to the caller and not be swallowed by the run.
    EXPECT_THROW(reconcile(feedback), Error);
    // The usual handler returns before the table is used again, so nothing below meets the forced
    // error.
    links.afterPost = rule;
    links.cancel();

    EXPECT_TRUE(feedback.finished);
    EXPECT_FALSE(feedback.normalEnd);
    EXPECT_FALSE(data::AutoRec);
    EXPECT_FALSE(links.controlsDisabled());
    std::map<std::string, std::string> found = vendorsByManufacturerCode();
    EXPECT_EQ(found["000001"], "ABC");
    EXPECT_EQ(found["000003"], "") << "the run went on past the error";
}

TEST(VendorMatcherTest, NamePrefixesAmongManyNamesGiveTheFirstVendorInTheListsOrder)
{
    // Names sorted against the list's order, so the first by name is never the first in the list.
    std::vector<links::VendorMatcher::Vendor> vendors;
    // Codes rise while names fall: entry 0 is V1000 with "Name 999", entry 290 is V1290 with "Name
    // 709", entry 800 is V1800 with "Name 199". A match taken in name order would give another
    // code than the one expected.
    for (int i = 0; i < 1000; ++i)
        vendors.push_back({"V" + std::to_string(1000 + i), "Name " + std::to_string(999 - i)});
    links::VendorMatcher matcher(vendors);
    struct Case {
        const char* prefix;
        const char* expected; // nullptr: none
    };
    const Case cases[] = {
        {"name 9", "V1000"},   // 999 .. 900 and 9: the first in the list is 999
        {"NAME 70", "V1290"},  // "Name 709" .. "Name 700" and "Name 70": 709 comes first
        {"Name 1", "V1800"},   // 100 .. 199, 10 .. 19 and 1
        {"Name 7001", nullptr},
        {"Names", nullptr},
    };
    for (const Case& c : cases) {
        const links::VendorMatcher::Vendor* found = matcher.byNamePrefix(c.prefix);
        // The absent case is compared as a pointer; in the other branch a missing match becomes
        // "(none)", so a failure is reported without reading through nullptr.
        if (!c.expected)
            EXPECT_EQ(found, nullptr) << c.prefix;
        else
            EXPECT_EQ(found ? found->VENDOR : "(none)", c.expected) << c.prefix;
    }
    EXPECT_EQ(links::VendorMatcher({}).byNamePrefix("A"), nullptr);
}

} // namespace
