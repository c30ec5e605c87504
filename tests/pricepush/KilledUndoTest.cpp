// Undo killed in a process of its own, and undo of a run that was killed: the next undo completes the
// work without putting a field back twice or over a later change, and nothing is put back that the
// run did not commit. The killing needs fork(), so this runs in the native tree.
#include "JournalLog.h"
#include "UndoFixture.h"

#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace pond::pricepush::test {
namespace {

namespace fs = std::filesystem;

class KilledUndoTest : public UndoTest {
protected:
    // 60 linked catalog items: two in three of their host items exist, one in two supplier rows.
    void fill()
    {
        vendorLink("111111", "       123");
        for (int i = 0; i < 60; ++i) {
            char upc[16], code[16];
            std::snprintf(upc, sizeof upc, "111111-%05d", i);
            std::snprintf(code, sizeof code, "EL-%03d", i);
            selection({{"UPC", upc}, {"ListPrice", std::to_string(10 + i)}, {"CatNum", std::string("C") + code}});
            link(upc, code);
            if (i % 3)
                item({{"itemcode", code}, {"mostrecentcost", "1"}});
            if (i % 2)
                supplierRow({{"itemcode", code}, {"supplier", "       123"}, {"mostrecentprice", "2"}});
        }
    }

    // Each host row by its key: item code, and supplier for a supplier row.
    std::map<std::string, std::string> hostRows()
    {
        std::map<std::string, std::string> all;
        for (const std::string& row : rows("itmmastr", {"itemcode", "mostrecentcost", "datestamp"}))
            all[row.substr(0, row.find(' '))] = row;
        for (const std::string& row : rows("icsuppitms", {"itemcode", "supplier", "suppliersitemcode", "mostrecentprice"}))
            all[row.substr(0, row.find(" suppliersitemcode"))] = row;
        return all;
    }

    // Runs `work` in a child process with a data module of its own, and expects it killed.
    template <class Work>
    void killedIn(Work&& work)
    {
        data::FreeDMKATLEX(); // no connection is shared with the process that is killed
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dm = &data::CreateDMKATLEX(company->environment(aliases));
            work();
            _exit(3); // not reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
        dm = &data::CreateDMKATLEX(company->environment(aliases));
    }

    static std::string onlyRunIn(const std::string& folder)
    {
        std::string found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".run")
                found = entry.path().string();
        return found;
    }
};

// Drops the last record of a file whose first field is `kind`: the kill came before it was written.
void dropLast(const std::string& path, const std::string& kind)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->substr(0, kind.size()) == kind) {
            lines.erase(std::next(it).base());
            break;
        }
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& line : lines)
        out << line << '\n';
}

TEST_F(KilledUndoTest, AnUndoKilledHalfWayIsCompletedByTheNextWithoutRestoringTwiceOrOverALaterChange)
{
    struct Case {
        int killAtLine;
        bool beforeProgress; // killed after the host commit, before the undo's progress record
    };
    // 50 rows created come first in the undo's lines, then the 140 fields.
    const Case cases[] = {{20, false}, {75, false}, {75, true}, {180, true}};
    fill();
    const std::map<std::string, std::string> before = hostRows();
    journalledRun(1, 0, 1, {}, std::chrono::milliseconds(0));
    const std::map<std::string, std::string> afterRun = hostRows();
    // Undone without a kill: rows that were there go back, created rows stay as the run made them.
    std::map<std::string, std::string> undone = afterRun;
    for (const auto& [key, row] : before)
        undone[key] = row;
    data::FreeDMKATLEX();
    data::test::TempFolder pristine;
    fs::copy(folder.path(), pristine.path(), fs::copy_options::recursive);

    for (const Case& c : cases) {
        SCOPED_TRACE("killed at line " + std::to_string(c.killAtLine) + (c.beforeProgress ? ", before progress" : ""));
        data::FreeDMKATLEX();
        fs::remove_all(folder.path());
        fs::copy(pristine.path(), folder.path(), fs::copy_options::recursive);
        dm = &data::CreateDMKATLEX(company->environment(aliases));
        const std::string killedLines = folder.path("killed-undo"), laterLines = folder.path("later-undo");
        killedIn([&] {
            Journal lines(killedLines, c.killAtLine);
            undoLast(true, &lines, std::chrono::milliseconds(0));
        });
        const std::string run = onlyRunIn(runJournalFolder(systemFolder()));
        if (c.beforeProgress) {
            dropLast(run + ".undo", "D");
            dropLast(killedLines, "C");
        }
        // A change made after the kill, to a field the killed undo had not reached (the first item is
        // put back last).
        setField("itmmastr", "EL-001", "mostrecentcost", "99");

        Journal lines(laterLines);
        std::optional<UndoResult> result = undoLast(true, &lines);
        ASSERT_TRUE(result);
        EXPECT_TRUE(answers.questions.size() == 1 && answers.questions[0].find("was interrupted. Finish it?") !=
                                                         std::string::npos);
        std::map<std::string, std::string> expected = undone;
        // The cost changed since keeps the date the run gave it.
        expected["itemcode=EL-001"] = "itemcode=EL-001 mostrecentcost=99 datestamp=03/05/2004";
        EXPECT_EQ(hostRows(), expected);
        EXPECT_EQ(result->restored, 138);
        EXPECT_EQ(result->changedSince,
                  (std::vector<std::string>{"Item EL-001, Date: left as the run wrote it, since the item's cost was "
                                            "changed since",
                                            "Item EL-001, Most Recent Cost: now $99.00, the run wrote $11.00"}));
        // Each field's line once, over both undos' committed lines.
        std::map<std::string, int> restoredLines;
        int created = 0;
        for (const std::string& path : {killedLines, laterLines})
            for (const std::string& line : Journal::recovered(path)) {
                if (line.find("Restored") != std::string::npos && line.find("Not Restored") == std::string::npos)
                    ++restoredLines[line];
                created += line.find("Kept") != std::string::npos;
            }
        EXPECT_EQ(restoredLines.size(), 138u);
        for (const auto& [line, count] : restoredLines)
            EXPECT_EQ(count, 1) << line;
        EXPECT_EQ(created, 50);
        EXPECT_FALSE(undoLast());
    }
}

TEST_F(KilledUndoTest, TheUndoOfAKilledRunPutsBackWhatTheRunCommittedAndNothingElse)
{
    fill();
    const std::map<std::string, std::string> before = hostRows();
    killedIn([&] {
        Journal lines(folder.path("run-lines"), 53); // a line in the middle of the run
        journalledRun(1, 0, 1, {}, std::chrono::milliseconds(0), &lines);
    });
    const std::map<std::string, std::string> afterKill = hostRows();
    ASSERT_NE(afterKill, before);
    std::optional<UndoResult> result = undoLast();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->changedSince.empty());
    // The rows that were there hold what they held; none other is touched.
    std::map<std::string, std::string> expected = afterKill;
    for (const auto& [key, row] : before)
        expected[key] = row;
    EXPECT_EQ(hostRows(), expected);
    EXPECT_GT(result->restored, 0);
}

} // namespace
} // namespace pond::pricepush::test
