// The stand-in catalog application against a peer playing the add-on's main window: two processes,
// the registered messages and the clipboard.
#include "link/Selection.h"
#include "platform/win/Process.h"
#include "tests/support/TestSupport.h"
#include "tools/catalogapp/Catalog.h"
#include "tools/catalogapp/CatalogGenerator.h"
#include "tools/catalogapp/CatalogInstall.h"
#include "tools/catalogapp/CatalogWindow.h"
#include "tools/catalogapp/LinkPeer.h"
#include "tools/demoinstall/HostInstallation.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace pond;
using namespace pond::tools;

// Generates a catalog for each of the three trades and reads the same text twice, through Catalog
// and through the add-on's own readSelection. Both must find the same number of rows, so row
// numbers agree between the two and exclude the header line.
TEST(SyntheticCatalog, LooksLikeATradeCatalogAndImportsWhole)
{
    for (Trade trade : {Trade::Electrical, Trade::Plumbing, Trade::HVAC}) {
        SCOPED_TRACE(static_cast<int>(trade));
        const std::string text = generateCatalog(trade, kDemoCatalogItems);
        EXPECT_EQ(text, generateCatalog(trade, kDemoCatalogItems)); // the same every run
        Catalog catalog(text);
        ASSERT_EQ(catalog.size(), kDemoCatalogItems);

        link::Selection selection = link::readSelection(text, link::cLocaleNumber());
        ASSERT_FALSE(selection.error) << selection.error->what();
        ASSERT_EQ(selection.rows.size(), kDemoCatalogItems);
        const std::regex upcForm("[0-9]{6}-[0-9]{5}");
        // The sets collect distinct values: as many UPCs as items proves that no UPC repeats. The
        // flags need just one row each to show the awkward characters a real selection would
        // contain.
        std::set<std::string> upcs, makers, units;
        bool commas = false, inchMarks = false, groupedPrices = false;
        for (std::size_t row = 0; row < catalog.size(); ++row) {
            const std::string& upc = catalog.field(row, 0);
            EXPECT_TRUE(std::regex_match(upc, upcForm)) << upc;
            upcs.insert(upc);
            makers.insert(catalog.field(row, 1));
            units.insert(catalog.field(row, 4));
            commas = commas || catalog.field(row, 3).find(',') != std::string::npos;
            inchMarks = inchMarks || catalog.field(row, 3).find('"') != std::string::npos;
            groupedPrices = groupedPrices || catalog.field(row, 6).find(',') != std::string::npos;
            // This holds for grouped prices too: a comma between thousands must not stop the
            // import from reading the number.
            EXPECT_TRUE(selection.rows[row].number(link::Column::ListPrice)) << catalog.field(row, 6);
        }
        EXPECT_EQ(upcs.size(), kDemoCatalogItems);
        EXPECT_GE(makers.size(), 5u);
        EXPECT_EQ(units, (std::set<std::string>{"C", "E", "M"}));
        EXPECT_TRUE(commas && inchMarks && groupedPrices);
    }
}

namespace {

class StandIn : public ::testing::Test {
protected:
    StandIn() { writeTextFile(folder.path("TFWELEC.CAT"), generateCatalog(Trade::Electrical, 40)); }
    ~StandIn() override { program.terminate(); }

    void start(const std::string& options)
    {
        // Assigning a new process lets a test call start repeatedly, once the previous program has
        // exited. Waiting for input idle gives the program time to set up its window before a test
        // sends the link request.
        program = win::Process::start("\"" + standInCatalogApplication() + "\" --catalog \"" +
                                      folder.path("TFWELEC.CAT") + "\" " + options);
        ASSERT_TRUE(program);
        ASSERT_TRUE(program.waitForInputIdle(20000));
    }

    test::ScratchFolder folder;
    LinkPeer peer;
    win::Process program;
};

} // namespace

TEST_F(StandIn, SendsTheSelectedRowsAndExitsWithTheAnswer)
{
    const Catalog catalog = Catalog::load(folder.path("TFWELEC.CAT"));
    for (LRESULT answer : {1, 0}) {
        SCOPED_TRACE(answer);
        // Rows on the command line count from 1 but selectionText counts from 0, so "2,5-6"
        // corresponds to {1, 4, 5}.
        start("--rows 2,5-6 --send --timeout-ms 20000");
        peer.answer = answer;
        peer.requestLink();
        ASSERT_TRUE(peer.waitForSelection(20000));
        ASSERT_TRUE(peer.received);
        EXPECT_EQ(*peer.received, catalog.selectionText({1, 4, 5}));
        DWORD id = 0;
        GetWindowThreadProcessId(peer.sender, &id);
        EXPECT_EQ(id, program.id());
        // The peer's answer to the selection comes back as the program's exit code, 1 or 0.
        EXPECT_EQ(program.waitForExit(20000), static_cast<DWORD>(answer));
    }
}

TEST_F(StandIn, SendsGivenBytesAsTheSelection)
{
    // The length must be given, or the string would end at the embedded zero. The header takes 10
    // bytes, the row 18, the zero 1 and the rest 16, 45 in all. The peer receives the 28 bytes
    // before the zero.
    const std::string bytes("UPC\tList\r\n012345-00001\tN/A\r\n\0after the zero\r\n", 45);
    writeTextFile(folder.path("bad.txt"), bytes);
    start("--text-file \"" + folder.path("bad.txt") + "\" --send --timeout-ms 20000");
    peer.requestLink();
    ASSERT_TRUE(peer.waitForSelection(20000));
    EXPECT_EQ(peer.received, std::string("UPC\tList\r\n012345-00001\tN/A\r\n"));
    EXPECT_EQ(program.waitForExit(20000), 1u);
}

TEST_F(StandIn, WaitsForTheAnswerHoweverLongTheImportTakes)
{
    // The timeout bounds the wait for a request only: an answer that takes longer still arrives.
    start("--rows 1 --send --timeout-ms 1500");
    // The answer takes 2500 ms against a timeout of 1500 ms, so a timeout that also covered the
    // answer would end the program early. The delay is set before the request that sets the
    // exchange going.
    peer.answerAfterMs = 2500;
    peer.requestLink();
    ASSERT_TRUE(peer.waitForSelection(20000));
    EXPECT_EQ(program.waitForExit(20000), 1u);
}

TEST_F(StandIn, GivesUpWhenNoProgramAsksForALink)
{
    // No requestLink follows, so the program gives up after about 300 ms with its own exit code.
    // The 20 seconds are just an upper limit for the test.
    start("--rows 1 --send --timeout-ms 300");
    EXPECT_EQ(program.waitForExit(20000), static_cast<DWORD>(kNoLinkRequest));
    EXPECT_EQ(peer.performedCount, 0);
}
