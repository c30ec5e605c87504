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

const std::string kHeader = "Date,Time,User,Run,Cost field,Cost price,Vendor price,Items visited,Linked,"
                            "Costs written,Vendor prices written,Items created,Supplier rows created,"
                            "Prices not converted,Items without a link,Manufacturers without a vendor link,"
                            "Left out as flagged,Items unchanged,Outcome,Seconds,Company,Data folder\r\n";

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
                                                     "Dont Update ", "Acme Electric", "C:\\Data\\Acme"},
                     first);
    RunSummary second;
    second.updateRun = true;
    second.outcome = RunOutcome::stopped;
    second.counts.itemsVisited = 1;
    appendSummaryRow(path, {{2004, 3, 5}, 14, 0, 59}, {"Smith, \"J\"", "Dont Update Cost", "x", "y"}, second);
    RunSummary third;
    third.outcome = RunOutcome::failed;
    third.error = "The item master cannot be opened:\r\nlocked, by \"B\"";
    appendSummaryRow(path, {{2004, 3, 5}, 15, 1, 2}, {"MARIA", "a", "b", "c", "Acme Electric", "C:\\Data\\Acme"}, third);

    EXPECT_EQ(fileText(path),
              kHeader +
                  "2004-03-05,09:07:03,MARIA,Normal,Update Most Recent Cost,Update  Cost with List Price,Dont Update ,"
                  "7,5,4,3,1,2,1,2,1,0,0,Completed,12.3,Acme Electric,C:\\Data\\Acme\r\n"
                  "2004-03-05,14:00:59,\"Smith, \"\"J\"\"\",Update,Dont Update Cost,x,y,1,0,0,0,0,0,0,0,0,0,0,Stopped,0.0,,\r\n"
                  // The error's text on the row's one line.
                  "2004-03-05,15:01:02,MARIA,Normal,a,b,c,0,0,0,0,0,0,0,0,0,0,0,"
                  "\"Ended by an error: The item master cannot be opened:  locked, by \"\"B\"\"\",0.0,Acme Electric,"
                  "C:\\Data\\Acme\r\n");

    // A folder that is not there: the error names the file, and nothing is left behind.
    const std::string nowhere = folder.path("missing") + "/TU1.csv";
    try {
        appendSummaryRow(nowhere, {}, {}, first);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(nowhere), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path("missing")));
}

#ifndef _WIN32
TEST(RunSummaryFile, AWriteThatFailsLeavesTheFileAsItWas)
{
    data::test::TempFolder folder;
    const std::string path = folder.path(summaryFileName({2004, 3, 5}));
    RunSummary summary;
    summary.counts.itemsVisited = 3;
    const RunFacts facts{"MARIA", "a", "b", "c", "Acme Electric", "C:\\Data\\Acme"};
    auto failsToAppend = [&] {
        try {
            appendSummaryRow(path, {{2004, 3, 5}, 10, 0, 0}, facts, summary);
        } catch (const Error& e) {
            return std::string(e.what()).find(path) != std::string::npos;
        }
        return false;
    };
    auto filesInFolder = [&] {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path("")))
            ++count;
        return count;
    };

    // A new day's file on a full disk: no file at all rather than an empty one.
    {
        FullDisk full(40); // less than the header
        EXPECT_TRUE(failsToAppend());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(filesInFolder(), 0u);

    appendSummaryRow(path, {{2004, 3, 5}, 9, 0, 0}, facts, summary);
    const std::string before = fileText(path);
    ASSERT_EQ(before.rfind(kHeader, 0), 0u);
    // Room for part of the next row only: the old rows stay, with nothing half written after them.
    {
        FullDisk full(before.size() + 20);
        EXPECT_TRUE(failsToAppend());
    }
    EXPECT_EQ(fileText(path), before);
    EXPECT_EQ(filesInFolder(), 1u);

    // A row an earlier writer left cut short keeps its line; the next row starts a line of its own.
    {
        std::ofstream cut(path, std::ios::binary | std::ios::app);
        cut << "2004-03-05,09:30";
    }
    appendSummaryRow(path, {{2004, 3, 5}, 11, 0, 0}, facts, summary);
    const std::string after = fileText(path);
    EXPECT_NE(after.find("2004-03-05,09:30\r\n2004-03-05,11:00:00,MARIA,"), std::string::npos) << after;
}
#endif

TEST(RunSummaryFile, TheLastRunOfACompanyIsReadBack)
{
    data::test::TempFolder folder;
    const std::string yesterday = folder.path(summaryFileName({2004, 3, 4}));
    const std::string today = folder.path(summaryFileName({2004, 3, 5}));
    EXPECT_EQ(lastFiledRun(folder.path(""), "C:\\Data\\Acme"), std::nullopt);

    const RunFacts acme{"MARIA", "Update Most Recent Cost", "Update  Cost with List Price", "Dont Update ",
                        "Acme Electric", "C:\\Data\\Acme"};
    RunFacts other = acme;
    other.company = "Zenith Pipe";
    other.dataLocation = "C:\\Data\\Zenith";
    RunSummary older, failed, otherRun;
    older.counts = {7, 5, 4, 3, 1, 2, 1, 2, 1, 0};
    older.elapsed = std::chrono::milliseconds(12300);
    failed.updateRun = true;
    failed.outcome = RunOutcome::failed;
    failed.error = "The trade file cannot be read, line 4";
    failed.counts.itemsVisited = 3;
    failed.elapsed = std::chrono::milliseconds(400);
    otherRun.counts.itemsVisited = 99;

    appendSummaryRow(yesterday, {{2004, 3, 4}, 23, 0, 0}, acme, older);
    appendSummaryRow(today, {{2004, 3, 5}, 8, 0, 0}, acme, older);
    appendSummaryRow(today, {{2004, 3, 5}, 9, 15, 30}, acme, failed);
    appendSummaryRow(today, {{2004, 3, 5}, 10, 0, 0}, other, otherRun);
    // Written after today's file: a file is told recent by when it was written, not by its name.
    std::filesystem::last_write_time(yesterday, std::filesystem::last_write_time(today) - std::chrono::hours(24));

    // The same folder in another letter case and with a separator at its end.
    const std::optional<FiledRun> last = lastFiledRun(folder.path(""), "c:\\data\\ACME\\");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->start.date, (Date{2004, 3, 5}));
    EXPECT_EQ(last->start.hour * 10000 + last->start.minute * 100 + last->start.second, 91530);
    EXPECT_EQ(last->facts.userId, "MARIA");
    EXPECT_EQ(last->facts.company, "Acme Electric");
    EXPECT_TRUE(last->summary.updateRun);
    EXPECT_EQ(last->summary.outcome, RunOutcome::failed);
    EXPECT_EQ(last->summary.error, failed.error);
    EXPECT_EQ(last->summary.counts, failed.counts);
    EXPECT_EQ(last->summary.elapsed, failed.elapsed);
    EXPECT_EQ(filedRunText(*last).substr(0, filedRunText(*last).find("\r\n")),
              "Last update run, 2004-03-05 09:15:30 by MARIA: Ended by an error in 0.4 s");
    EXPECT_EQ(filedRunText(*last).substr(filedRunText(*last).find("\r\n")),
              "\r\n" + summaryText(failed).substr(summaryText(failed).find("\r\n") + 2));

    // Yesterday's file holds the company's run too, but today's was written later.
    std::filesystem::last_write_time(yesterday, std::filesystem::last_write_time(today) + std::chrono::hours(1));
    const std::optional<FiledRun> fromYesterday = lastFiledRun(folder.path(""), "C:\\Data\\Acme");
    ASSERT_TRUE(fromYesterday.has_value());
    EXPECT_EQ(fromYesterday->start.hour, 23);
    EXPECT_EQ(fromYesterday->summary.counts, older.counts);
    EXPECT_EQ(fromYesterday->summary.elapsed, older.elapsed);

    // A file of another layout, and a company without a run, give nothing.
    std::filesystem::remove(yesterday);
    std::filesystem::remove(today);
    std::ofstream(today, std::ios::binary) << "Date,Time,User\r\n2004-03-05,09:00:00,MARIA\r\n";
    EXPECT_EQ(lastFiledRun(folder.path(""), "C:\\Data\\Acme"), std::nullopt);
    EXPECT_EQ(lastFiledRun(folder.path(""), "C:\\Data\\Nobody"), std::nullopt);
}

} // namespace
} // namespace pond::pricepush::test
