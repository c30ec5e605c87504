// A run killed in the middle of a batch, in a process of its own: what stays in the host's tables is
// exactly what the committed batches' log lines say, and a rerun reaches the rows an uninterrupted
// run reaches. The killing needs fork(), so this runs in the native tree.
#include "JournalLog.h"
#include "PushFixture.h"

#include <csignal>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace pond::pricepush::test {
namespace {

class KilledRunTest : public PushTest {
protected:
    void fill()
    {
        vendorLink("111111", "       123");
        for (int i = 0; i < 60; ++i) {
            char upc[16], code[16];
            std::snprintf(upc, sizeof upc, "111111-%05d", i);
            std::snprintf(code, sizeof code, "EL-%03d", i);
            selection({{"UPC", upc}, {"ListPrice", std::to_string(10 + i)}, {"CatNum", std::string("C") + code}});
            link(upc, code);
            if (i % 3) // the others are created by the run
                item({{"itemcode", code}, {"mostrecentcost", "1"}});
            if (i % 2)
                supplierRow({{"itemcode", code}, {"supplier", "       123"}, {"mostrecentprice", "2"}});
        }
    }

    // Runs the push over the data module's company, with its log in `journal`.
    void pushInto(const std::string& journal, int killAtLine)
    {
        Journal lines(journal, killAtLine);
        PushEnvironment setting = environment();
        setting.batchLength = std::chrono::milliseconds(0); // a batch per catalog item
        setting.log = [&]() -> ChangeLog& { return lines; };
        setting.existingLog = [&]() -> ChangeLog* { return &lines; };
        PricePush rules(*dm, setting);
        rules.choices = {1, 0, 1, "Update Most Recent Cost"};
        rules.openDatasets();
        Notes notes;
        ScopedMessages scope(notes);
        rules.GetDataFile();
    }

    std::vector<std::string> hostRows()
    {
        std::vector<std::string> all = rows("itmmastr", {"itemcode", "mostrecentcost", "datestamp", "class"});
        for (const std::string& row : rows("icsuppitms", {"itemcode", "supplier", "suppliersitemcode", "mostrecentprice"}))
            all.push_back(row);
        return all;
    }
};

TEST_F(KilledRunTest, AKilledRunKeepsItsCommittedChangesWithTheirLinesAndARerunFinishesTheWork)
{
    fill();
    // The same company run without a kill, for what a rerun must reach.
    data::FreeDMKATLEX();
    data::test::TempFolder twinFolder;
    std::filesystem::copy(folder.path(), twinFolder.path(), std::filesystem::copy_options::recursive);
    dm = &data::CreateDMKATLEX(environmentOf(twinFolder.path()));
    pushInto(twinFolder.path("journal"), 0);
    const std::vector<std::string> uninterrupted = hostRows();
    data::FreeDMKATLEX(); // no connection is shared with the process that is killed

    const std::string journal = folder.path("journal");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dm = &data::CreateDMKATLEX(company->environment(aliases));
        pushInto(journal, 53); // a line in the middle of the run
        _exit(3);              // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run was not killed";

    dm = &data::CreateDMKATLEX(company->environment(aliases));
    // Every committed change has its line and no line speaks of a change that is not there: a batch
    // is one catalog item, so an item has all its lines (created, cost, vendor) or none.
    const std::vector<std::string> lines = Journal::recovered(journal);
    std::map<std::string, int> linesOf;
    for (const std::string& line : lines)
        ++linesOf[line.find("New Vendor Price") != std::string::npos ? line.substr(14, 6) : line.substr(0, 6)];
    std::map<std::string, std::string> items, supplied;
    for (const std::string& row : rows("itmmastr", {"itemcode", "datestamp"}))
        items[row.substr(9, 6)] = row;
    for (const std::string& row : rows("icsuppitms", {"itemcode", "mostrecentprice"}))
        supplied[row.substr(9, 6)] = row;
    int done = 0;
    for (int i = 0; i < 60; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "EL-%03d", i);
        const bool changed = items.count(code) && items[code].find("datestamp=03/05/2004") != std::string::npos;
        done += changed;
        EXPECT_EQ(linesOf[code], changed ? (i % 3 ? 2 : 3) : 0) << code;
        if (!changed) {
            EXPECT_EQ(items.count(code), i % 3 ? 1u : 0u) << code;
            EXPECT_EQ(supplied.count(code) ? supplied[code] : "", i % 2 ? "itemcode=" + std::string(code) +
                                                                           " mostrecentprice=2"
                                                                     : "")
                << code;
        }
    }
    EXPECT_GT(done, 0);
    EXPECT_LT(done, 60);

    pushInto(folder.path("journal-rerun"), 0);
    EXPECT_EQ(hostRows(), uninterrupted);
}

} // namespace
} // namespace pond::pricepush::test
