// The summary of a run: its counts over a company that holds each kind of catalog line, Stop between
// two items, and its rows in the day's summary file.
#include "PushFixture.h"

#include "platform/core/Paths.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pond::pricepush::test {
namespace {

class RunSummaryTest : public PushTest {
protected:
    // Seven catalog lines of two manufacturers: one without a link, one linked to blanks, one to an
    // item the host lacks, three to host items (one priced N/A), one of a manufacturer with no
    // vendor link. Only 111111 has a vendor; EL-1 has its supplier row, the others get one.
    void SetUp() override
    {
        PushTest::SetUp();
        itemClass("AAA");
        selection({{"UPC", "111111-00001"}, {"ListPrice", "1"}, {"Col1Price", "1.5"}});
        selection({{"UPC", "111111-00002"}, {"ListPrice", "2"}, {"Col1Price", "2.5"}});
        selection({{"UPC", "111111-00003"}, {"Col1Price", "3.5"}}); // no list price
        selection({{"UPC", "111111-00004"}, {"ListPrice", "4"}, {"Col1Price", "4.5"}, {"UOM", "E"}});
        selection({{"UPC", "111111-00005"}, {"ListPrice", "5"}});
        selection({{"UPC", "111111-00006"}, {"ListPrice", "6"}});
        selection({{"UPC", "222222-00007"}, {"ListPrice", "7"}, {"Col1Price", "7.5"}});
        link("111111-00001", "EL-1");
        link("111111-00002", "EL-2");
        link("111111-00003", "EL-3");
        link("111111-00004", "NEW-4");
        link("111111-00005", "   ");
        link("222222-00007", "EL-7");
        for (const char* code : {"EL-1", "EL-2", "EL-3", "EL-7"})
            item({{"itemcode", code}, {"mostrecentcost", "0.5"}});
        vendorLink("111111", "       123");
        supplierRow({{"itemcode", "EL-1"}, {"supplier", "       123"}, {"mostrecentprice", "0.25"}});
    }
};

TEST_F(RunSummaryTest, CountsWhatEachRunDid)
{
    struct Case {
        const char* name;
        int updateRG, itemPrice, vendorPrice;
        RunCounts counts;
    };
    // Run one after the other: the first creates NEW-4, the third the supplier rows. Counts:
    // visited, linked, costs, vendor prices, items created, supplier rows created, not converted,
    // without a link, manufacturers without a vendor link, left out, unchanged
    const Case cases[] = {
        {"nothing chosen", 0, 0, 0, {7, 5, 0, 0, 1, 0, 0, 2, 0, 0, 4}},
        {"cost from the list price", 1, 0, 0, {7, 5, 4, 0, 0, 0, 1, 2, 0, 0, 1}},
        {"vendor price from column 1", 0, 0, 2, {7, 5, 0, 4, 0, 3, 0, 2, 1, 0, 1}},
        {"both from the list price", 2, 0, 1, {7, 5, 4, 3, 0, 0, 2, 2, 1, 0, 1}},
        // Again: every cost and vendor price already holds what the run would write.
        {"both again", 2, 0, 1, {7, 5, 0, 0, 0, 0, 2, 2, 1, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PricePush> rules = push(c.updateRG, c.itemPrice, c.vendorPrice);
        // The question before the run counts what the run then does.
        EXPECT_EQ(rules->plan(), c.counts);
        run(*rules);
        const RunSummary& summary = rules->summary();
        EXPECT_EQ(summary.counts, c.counts) << summaryText(summary);
        EXPECT_EQ(summary.outcome, RunOutcome::completed);
        EXPECT_FALSE(summary.updateRun);
        EXPECT_EQ(summary.counts.linked, rules->recordsUpdated());
    }
}

// Stop asked after the third item: the run ends between two items with what it did so far committed,
// its lines with it, and the completion note saying so.
TEST_F(RunSummaryTest, StopEndsTheRunBetweenTwoItemsKeepingWhatWasDone)
{
    for (std::chrono::milliseconds batch : {std::chrono::milliseconds(0), std::chrono::milliseconds(3600000)}) {
        SCOPED_TRACE(batch.count());
        log.reset();
        PushEnvironment setting = environment();
        setting.batchLength = batch;
        int visited = 0;
        setting.step = [&] { ++visited; };
        setting.stopRequested = [&] { return visited == 3; };
        PricePush rules(*dm, setting);
        rules.choices = {1, 1, 0, "Update Most Recent Cost"};
        rules.openDatasets();
        EXPECT_EQ(run(rules), std::vector<std::string>{"Update stopped. There were 3 records updated."});
        EXPECT_EQ(rules.summary().outcome, RunOutcome::stopped);
        EXPECT_EQ(rules.summary().counts.itemsVisited, 3);
        EXPECT_EQ(rules.summary().counts.costsWritten, 3);
        EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}),
                  (std::vector<std::string>{"itemcode=EL-1 mostrecentcost=1.5", "itemcode=EL-2 mostrecentcost=2.5",
                                            "itemcode=EL-3 mostrecentcost=3.5", "itemcode=EL-7 mostrecentcost=0.5"}));
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->committedLines.size(), 3u);
        EXPECT_TRUE(log->pending.empty());
        EXPECT_NE(summaryText(rules.summary()).find("Stopped"), std::string::npos);
        // Put the costs back for the next case.
        for (const char* code : {"EL-1", "EL-2", "EL-3"}) {
            dm->updateitems->setKey();
            dm->updateitems->field("itemcode").setString(code);
            ASSERT_TRUE(dm->updateitems->gotoKey());
            dm->updateitems->edit();
            dm->updateitems->field("mostrecentcost").setString("0.5");
            dm->updateitems->post();
        }
    }
}

std::string fileText(const std::string& path)
{
    std::ifstream in(ansiPath(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RunSummaryFile, OneHeaderThenARowPerRun)
{
    data::test::TempFolder folder;
    EXPECT_EQ(summaryFileName({2004, 3, 5}), "TU532004-summary.csv");
    EXPECT_EQ(summaryFileName({2004, 12, 15}), "TU15122004-summary.csv");
    const std::string path = folder.path(summaryFileName({2004, 3, 5}));

    RunSummary first;
    first.counts = {7, 5, 4, 3, 1, 2, 1, 2, 1, 0};
    first.elapsed = std::chrono::milliseconds(12345);
    appendSummaryRow(path, {{2004, 3, 5}, 9, 7, 3}, {"MARIA", "Update Most Recent Cost", "Update  Cost with List Price",
                                                     "Dont Update "},
                     first);
    RunSummary second;
    second.updateRun = true;
    second.outcome = RunOutcome::stopped;
    second.counts.itemsVisited = 1;
    appendSummaryRow(path, {{2004, 3, 5}, 14, 0, 59}, {"Smith, \"J\"", "Dont Update Cost", "x", "y"}, second);

    const std::string header = "Date,Time,User,Run,Cost field,Cost price,Vendor price,Items visited,Linked,"
                               "Costs written,Vendor prices written,Items created,Supplier rows created,"
                               "Prices not converted,Items without a link,Manufacturers without a vendor link,"
                               "Left out as flagged,Items unchanged,Outcome,Seconds\r\n";
    EXPECT_EQ(fileText(path),
              header +
                  "2004-03-05,09:07:03,MARIA,Normal,Update Most Recent Cost,Update  Cost with List Price,Dont Update ,"
                  "7,5,4,3,1,2,1,2,1,0,0,Completed,12.3\r\n"
                  "2004-03-05,14:00:59,\"Smith, \"\"J\"\"\",Update,Dont Update Cost,x,y,1,0,0,0,0,0,0,0,0,0,0,Stopped,0.0\r\n");

    // A folder that is not there: the error names the file.
    const std::string nowhere = folder.path("missing") + "/TU1.csv";
    try {
        appendSummaryRow(nowhere, {}, {}, first);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(nowhere), std::string::npos);
    }
}

} // namespace
} // namespace pond::pricepush::test
