#include "LinkStoreFixture.h"

#include "platform/core/Errors.h"
#include "platform/core/ScopeGuard.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pond::link::test {
namespace {

const std::string kHeader = "UPC\tMfr Name\tCatalog Number\tDescription\r\n";

class CaptureTest : public LinkStore {
protected:
    // Imports the selection, then captures what TRImport holds.
    void importAndCapture(const std::string& lines)
    {
        ImportResult result = import(kHeader + lines);
        ASSERT_FALSE(result.error) << *result.error;
        Capture(*dm, [this] { pumpSawAddok.push_back(data::addok); }).run();
    }
    std::vector<std::string> items() { return rowsOf(*dm->katlex); }
    static void appendRowOf(db::Table& dataset, std::initializer_list<std::pair<const char*, std::string>> values)
    {
        dataset.open();
        dataset.append();
        for (const auto& [name, value] : values)
            dataset.field(name).setString(value);
        dataset.post();
    }
    std::vector<std::string> vendors() { return rowsOf(*dm->katlexvendors); }

    std::vector<bool> pumpSawAddok;
};

TEST_F(CaptureTest, AddsAnItemLinkPerUpcAndAVendorLinkPerManufacturer)
{
    importAndCapture("222222-00001\tZENITH PIPE\tZ-100\tELBOW 90, 1IN\r\n"
                     "111111-00002\tACME ELECTRIC\tTHHN-12-BLK-500FT-SPOOL-X\tWIRE THHN 12 AWG BLACK 500FT SPOOL\r\n"
                     "111111-00001\tACME ELECTRIC\tB-4\tBOX 4IN\r\n");
    // The item link file stands on the link of the last UPC, which the walk found or added.
    EXPECT_EQ(dm->katlex->field("katlexcode").asString(), "222222-00001");
    EXPECT_EQ(items(), (std::vector<std::string>{
                           "katlexcode=111111-00001 altcode1=B-4 altcode3=BOX 4IN",
                           "katlexcode=111111-00002 altcode1=THHN-12-BLK-500FT-SP altcode3=WIRE THHN 12 AWG BLACK 500FT S",
                           "katlexcode=222222-00001 altcode1=Z-100 altcode3=ELBOW 90 1IN"}));
    EXPECT_EQ(vendors(), (std::vector<std::string>{"katlexven=ACME ELECT altven1=111111",
                                                   "katlexven=ZENITH PIP altven1=222222"}));
    // Pending messages are processed before and after the item walk, never while rows may be added.
    EXPECT_EQ(pumpSawAddok, (std::vector<bool>{false, false}));
    EXPECT_FALSE(data::addok);
}

TEST_F(CaptureTest, AddsOnlyWhatIsMissing)
{
    importAndCapture("111111-00001\tACME\tB-4\tBOX 4IN\r\n");
    const std::vector<std::string> itemsBefore = items(), vendorsBefore = vendors();

    // The same selection again adds nothing.
    importAndCapture("111111-00001\tACME\tB-4\tBOX 4IN\r\n");
    EXPECT_EQ(items(), itemsBefore);
    EXPECT_EQ(vendors(), vendorsBefore);

    // A UPC already linked keeps its catalog number and description; a known manufacturer name
    // keeps its code, even when a later UPC carries another one.
    importAndCapture("111111-00001\tACME\tB-4X\tBOX 4IN SQUARE\r\n"
                     "333333-00001\tACME\tC-1\tCOVER\r\n");
    // The changed B-4X and BOX 4IN SQUARE leave the first link as it was, while 333333-00001 is
    // new and gets a row. ACME keeps the code 111111.
    EXPECT_EQ(items(), (std::vector<std::string>{"katlexcode=111111-00001 altcode1=B-4 altcode3=BOX 4IN",
                                                 "katlexcode=333333-00001 altcode1=C-1 altcode3=COVER"}));
    EXPECT_EQ(vendors(), vendorsBefore);
}

TEST_F(CaptureTest, AUpcIsFoundOnlyAsTheLinkFileHoldsItExactly)
{
    // Link rows whose UPCs agree with the selection's but for letter case or a trailing blank.
    data::addok = true;
    for (const char* upc : {"abcdef-00001", "111111-00001 "}) {
        dm->katlex->open();
        dm->katlex->append();
        dm->katlex->field("katlexcode").setString(upc);
        dm->katlex->post();
    }
    data::addok = false;
    importAndCapture("ABCDEF-00001\tACME\tA\tA\r\n111111-00001\tACME\tB\tB\r\n"
                     "222222-00001\tZENITH\tC\tC\r\n");
    EXPECT_EQ(items(), (std::vector<std::string>{"katlexcode=111111-00001 altcode1=B altcode3=B",
                                                 "katlexcode=111111-00001 ",
                                                 "katlexcode=222222-00001 altcode1=C altcode3=C",
                                                 "katlexcode=ABCDEF-00001 altcode1=A altcode3=A",
                                                 "katlexcode=abcdef-00001"}));
    // A name met again after another one (ACME, ZENITH, ACME in UPC order) is still known.
    EXPECT_EQ(vendors(), (std::vector<std::string>{"katlexven=ACME altven1=111111", "katlexven=ZENITH altven1=222222"}));
}

TEST_F(CaptureTest, ANameIsRecordedOnceByItsFirstTenCharactersWithTheCodeOfTheFirstUpc)
{
    struct Case {
        const char* name;
        std::string lines;
        std::vector<std::string> vendors;
    };
    const Case cases[] = {
        {"names agreeing in ten characters; the first UPC in UPC order gives the code, not the first line",
         "222222-00001\tACME ELECTRIC SUPPLY\tA\tA\r\n111111-00001\tACME ELECTRICAL\tB\tB\r\n",
         {"katlexven=ACME ELECT altven1=111111"}},
        {"an empty name gives one row", "222222-00001\t\tA\tA\r\n111111-00001\t\tB\tB\r\n", {"altven1=111111"}},
        {"names differing in letter case are two manufacturers", "111111-00001\tAcme\tA\tA\r\n222222-00001\tACME\tB\tB\r\n",
         {"katlexven=ACME altven1=222222", "katlexven=Acme altven1=111111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startCompany(folder.path(std::to_string(&c - cases) + data::test::separator()));
        importAndCapture(c.lines);
        importAndCapture(c.lines); // and a second capture finds them
        EXPECT_EQ(vendors(), c.vendors);
    }
}

TEST_F(CaptureTest, InsertsByHandAreRefusedAgainAfterACapture)
{
    importAndCapture("111111-00001\tACME\tB-4\tBOX 4IN\r\n");
    for (db::Table* linkFile : {dm->katlex.get(), dm->katlexvendors.get()}) {
        SCOPED_TRACE(linkFile->tableName());
        std::vector<std::string> before = rowsOf(*linkFile);
        EXPECT_THROW(linkFile->append(), SilentAbort);
        EXPECT_EQ(linkFile->state(), db::TableState::Browse);
        EXPECT_EQ(rowsOf(*linkFile), before);
    }
    // Outside a capture the capture's own steps are refused the same way.
    Capture capture(*dm);
    // Constructing a Capture does not permit adding rows; that holds just while run() is working.
    EXPECT_THROW(capture.TryAddItem("999999-00001", "X", "X"), SilentAbort);
    EXPECT_THROW(capture.TryAddVendor("NEW MAKER", "999999"), SilentAbort);
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(vendors().size(), 1u);
}

// A capture run where link rows are let in already (a test's own setting, an outer run) leaves them
// let in: it gives back what it found, not "refused".
TEST_F(CaptureTest, LeavesTheInsertGuardsAsItFoundThem)
{
    {
        ScopedValue letIn(data::addok, true);
        importAndCapture("111111-00001\tACME\tB-4\tBOX 4IN\r\n");
        EXPECT_TRUE(data::addok);
    }
    EXPECT_EQ(items().size(), 1u);
}

TEST_F(CaptureTest, AnErrorEndsTheCaptureAtItsRowKeepsTheRowsBeforeAndSkipsTheVendors)
{
    ASSERT_FALSE(import(kHeader + "111111-00001\tACME\tA\tA\r\n111111-00002\tACME\tB\tB\r\n"
                                  "111111-00003\tACME\tC\tC\r\n").error);
    // The post of the second item link fails, as a full disk would make it.
    auto rules = dm->katlex->afterPost;
    int posts = 0;
    // The table's own rules still run first, then the second post throws. The lambda refers to the
    // locals rules and posts, so the original handler must be put back before they go out of
    // scope.
    dm->katlex->afterPost = [&](db::Table& t) {
        rules(t);
        if (++posts == 2)
            throw Error("disk full");
    };
    Capture capture(*dm);
    EXPECT_THROW(capture.run(), Error);
    EXPECT_FALSE(data::addok);
    // The second row counts because afterPost throws when the row is already stored. No vendors
    // exist yet, since their walk follows the item walk.
    EXPECT_EQ(items().size(), 2u);
    EXPECT_TRUE(vendors().empty());
    EXPECT_THROW(dm->katlex->append(), SilentAbort);

    dm->katlex->afterPost = rules;
    // Running again finds the two stored items, adds the third, and then reaches the vendor walk.
    capture.run();
    EXPECT_EQ(items().size(), 3u);
    EXPECT_EQ(vendors().size(), 1u);
}

// A store error while the links are added (a trigger of the file refusing one row, as a broken file
// would refuse a write) ends the capture at that row, as the posts of a walk would: the rows before it
// stay, an error in the item links skips the vendors, and the store's error is what the user is told.
TEST_F(CaptureTest, AStoreErrorEndsTheCaptureAtItsRowKeepsTheRowsBeforeAndSkipsTheVendors)
{
    if (!onFiles())
        GTEST_SKIP() << "the refusal is a trigger of the SQLite file";
    ASSERT_FALSE(import(kHeader + "111111-00003\tACME\tC\tC\r\n111111-00001\tACME\tA\tA\r\n"
                                  "111111-00002\tACME\tB\tB\r\n").error);
    const std::string file = company->location + "PVData" + data::test::separator() + "TRData" +
                             data::test::separator() + "trdata.sqlite";
    auto onFile = [&](const char* sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
        sqlite3_close(other);
    };
    onFile("CREATE TRIGGER refuse BEFORE INSERT ON KATLEX WHEN NEW.katlexcode = '111111-00002' "
           "BEGIN SELECT RAISE(ABORT, 'the disk refused the write'); END");
    Capture capture(*dm);
    try {
        capture.run();
        ADD_FAILURE() << "the capture went on past the refused row";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("the disk refused the write"), std::string::npos) << error.what();
        EXPECT_EQ(error.kind(), ErrorKind::refused);
    }
    EXPECT_FALSE(data::addok);
    EXPECT_EQ(items(), std::vector<std::string>{"katlexcode=111111-00001 altcode1=A altcode3=A"});
    EXPECT_TRUE(vendors().empty());

    // The same for the vendor links: the manufacturers before the refused one stay.
    onFile("DROP TRIGGER refuse");
    ASSERT_FALSE(import(kHeader + "222222-00001\tZENITH\tZ\tZ\r\n").error);
    onFile("CREATE TRIGGER refuse BEFORE INSERT ON traven WHEN NEW.katlexven = 'ZENITH' "
           "BEGIN SELECT RAISE(ABORT, 'the disk refused the write'); END");
    EXPECT_THROW(capture.run(), Error);
    EXPECT_FALSE(data::addok);
    EXPECT_EQ(items().size(), 4u);
    EXPECT_EQ(vendors(), std::vector<std::string>{"katlexven=ACME altven1=111111"});

    onFile("DROP TRIGGER refuse");
    capture.run();
    EXPECT_EQ(items().size(), 4u);
    EXPECT_EQ(vendors().size(), 2u);
}

// A selection far larger than the pieces the link files' statements take it in: what one piece adds
// counts for the next, as in a walk. A name met again pieces later is known; a link or a name there
// before keeps its values, also on a piece's edge.
TEST_F(CaptureTest, ALargeSelectionEndsAsAWalkWouldAcrossThePiecesItIsAddedIn)
{
    if (!onFiles())
        GTEST_SKIP() << "a selection this large takes minutes on the server, where the rows are posted one by one";
    const int lines = 3 * 8192 + 5;
    auto upcOf = [](int i) {
        char upc[16];
        std::snprintf(upc, sizeof upc, "%06d-%05d", i / 1000, i % 1000);
        return std::string(upc);
    };
    std::string text = kHeader;
    for (int i = lines - 1; i >= 0; --i) // the lines in an order unlike the UPCs'
        text += upcOf(i) + "\tMAKER " + std::to_string(i / 3000 % 5) + "\tC" + std::to_string(i) + "\tD\r\n";
    data::addok = true;
    for (int i : {8191, 8192})
        appendRowOf(*dm->katlex, {{"katlexcode", upcOf(i)}, {"altcode1", "OLD"}});
    appendRowOf(*dm->katlexvendors, {{"katlexven", "MAKER 2"}, {"altven1", "X"}});
    data::addok = false;
    ImportResult result = import(text);
    ASSERT_FALSE(result.error) << *result.error;
    Capture(*dm).run();
    EXPECT_EQ(dm->katlexvendors->field("katlexven").asString(), "MAKER 3"); // the name of the last UPC
    EXPECT_EQ(dm->katlex->field("katlexcode").asString(), upcOf(lines - 1));

    std::vector<std::string> expected;
    for (int i = 0; i < lines; ++i)
        expected.push_back("katlexcode=" + upcOf(i) + " altcode1=" + (i == 8191 || i == 8192 ? "OLD" : "C" + std::to_string(i) + " altcode3=D"));
    EXPECT_EQ(items(), expected);
    EXPECT_EQ(vendors(), (std::vector<std::string>{"katlexven=MAKER 0 altven1=000000", "katlexven=MAKER 1 altven1=000003",
                                                   "katlexven=MAKER 2 altven1=X", "katlexven=MAKER 3 altven1=000009",
                                                   "katlexven=MAKER 4 altven1=000012"}));
}

TEST_F(CaptureTest, GridsRepaintWhenAWalkEndsNotForEveryRow)
{
    std::string lines;
    for (int i = 0; i < 50; ++i)
        lines += "111111-" + std::to_string(10000 + i) + "\tACME " + std::to_string(i % 5) + "\tB\tBOX\r\n";
    ASSERT_FALSE(import(kHeader + lines).error);
    // The tables are opened before the Repaints counters are attached, so opening them does not
    // add to the counts.
    for (db::Table* dataset : {dm->TRImport.get(), dm->katlex.get(), dm->katlexvendors.get()})
        dataset->open();
    Repaints selection(*dm->TRImport), itemLinks(*dm->katlex), vendorLinks(*dm->katlexvendors);
    Capture(*dm).run();
    // Exactly once when each walk ends: never per row, and never left without the news.
    EXPECT_EQ(selection.count, 2); // the item walk and the vendor walk
    EXPECT_EQ(itemLinks.count, 1);
    EXPECT_EQ(vendorLinks.count, 1);
    // The 50 lines have distinct UPCs, but i % 5 yields just the names ACME 0 to ACME 4, hence
    // five vendors.
    EXPECT_EQ(dm->katlex->recordCount(), 50);
    EXPECT_EQ(dm->katlexvendors->recordCount(), 5);
}

// The capture, the item link runs and the price push all take a UPC apart with these two.
TEST(UpcParts, AreTakenByPositionAndShortUpcsGiveWhatTheyHave)
{
    struct Case {
        const char* upc;
        const char* manufacturer;
        const char* item;
    };
    for (const Case& c : {Case{"012345-00001", "012345", "00001"}, Case{"123456-78901", "123456", "78901"},
                          Case{"123456-789", "123456", "789"}, Case{"1234567", "123456", ""},
                          Case{"12345", "12345", ""}, Case{"0123", "0123", ""}, Case{"123", "123", ""},
                          Case{"", "", ""}}) {
        EXPECT_EQ(getVenitemcode(c.upc), c.manufacturer) << c.upc;
        EXPECT_EQ(getitemcode(c.upc), c.item) << c.upc;
    }
}

} // namespace
} // namespace pond::link::test
