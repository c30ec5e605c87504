// Undo killed in a process of its own, and undo of a run that was killed: the next undo completes the
// work without putting a field back twice or over a later change, and nothing is put back that the
// run did not commit. The killing needs fork(), so this runs in the native tree.
#include "JournalLog.h"
#include "UndoFixture.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

TEST_F(KilledUndoTest, ARunKilledBetweenAHostCommitAndItsMarksHasEveryCommittedFieldWithItsLineAndRecord)
{
    fill();
    const std::string runLines = folder.path("run-lines");
    killedIn([&] {
        // The fifth batch (a catalog item) is committed in the host and killed before its marks.
        afterHostCommit = [] {
            static int commits = 0;
            if (++commits == 5)
                raise(SIGKILL);
        };
        Journal lines(runLines);
        journalledRun(1, 0, 1, {}, std::chrono::milliseconds(0), &lines);
    });
    const std::string run = onlyRunIn(runJournalFolder(systemFolder()));
    settleKilledRuns(*dm, systemFolder(), location());

    // The host rows the run changed: an item with today's date, a supplier row with the run's price.
    std::set<std::string> changedItems, changedSupplied;
    for (const std::string& row : rows("itmmastr", {"itemcode", "datestamp"}))
        if (row.find("datestamp=03/05/2004") != std::string::npos)
            changedItems.insert(row.substr(9, 6));
    for (const std::string& row : rows("icsuppitms", {"itemcode", "mostrecentprice"}))
        if (row.find("mostrecentprice=2") == std::string::npos)
            changedSupplied.insert(row.substr(9, 6));
    ASSERT_EQ(changedItems.size(), 5u);

    // Their lines, and their records in batches the journal marks committed, by item code.
    std::set<std::string> changed = changedItems, logged, recordedItems, recordedSupplied, batch;
    changed.insert(changedSupplied.begin(), changedSupplied.end());
    for (const std::string& line : Journal::recovered(runLines))
        logged.insert(line.find("New Vendor Price") != std::string::npos ? line.substr(14, 6) : line.substr(0, 6));
    std::ifstream in(run);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = journalFields(line);
        if (f[0] == "F" || f[0] == "N") {
            batch.insert(f[1] + " " + f[2]);
        } else if (f[0] == "C" || f[0] == "R") {
            for (const std::string& row : batch)
                if (f[0] == "C")
                    (row.rfind("itmmastr ", 0) == 0 ? recordedItems : recordedSupplied).insert(row.substr(row.find(' ') + 1));
            batch.clear();
        }
    }
    EXPECT_TRUE(batch.empty()) << "a batch is left without its mark";
    EXPECT_EQ(logged, changed);
    EXPECT_EQ(recordedItems, changedItems);
    EXPECT_EQ(recordedSupplied, changedSupplied);

    // A batch whose rows were not committed is marked rolled back, and its lines are dropped.
    std::ofstream(run, std::ios::app) << journalLine({"F", "itmmastr", "EL-001", "", "mostrecentcost", "f1", "f77"});
    settleKilledRuns(*dm, systemFolder(), location());
    EXPECT_EQ(runJournalBatchFate({}, run + "\t6"), std::optional<bool>(false));
}

// Runs `work` in a child process that has no data module and ends by itself.
template <class Work>
pid_t inChild(Work&& work)
{
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    return child;
}

TEST_F(KilledUndoTest, RunsStartedInTheSameSecondByTwoProcessesHaveJournalsOfTheirOwnAndTheHigherSequenceIsTheLast)
{
    fill();
    const std::string journals = runJournalFolder(systemFolder());
    fs::create_directories(journals);
    // A journal of the earlier version, named by a local time that sorts after every other name.
    std::ofstream(journals + "/20991231-235959.999-00000001-1.run")
        << journalLine({"P", "1", "2099-12-31 23:59:59", "OLD", "Demo Company", location(), "N", "1", "0", "1",
                        "Update Most Recent Cost"})
        << journalLine({"F", "itmmastr", "EL-001", "", "mostrecentcost", "f1", "f5"}) << journalLine({"C"});
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (const char* user : {"ANN", "BOB"})
        children.push_back(inChild([&, user] {
            char start;
            if (::read(go[0], &start, 1) != 1)
                _exit(2);
            RunIdentity run = identity(1, 0, 1, location());
            run.user = user;
            RunJournal journal(journals, run);
            journal.fieldChanged({"itmmastr", "EL-002", {}}, "mostrecentcost", 1.0, 2.0);
            journal.prepareCommit();
            journal.committed();
        }));
    ASSERT_EQ(::write(go[1], "go", 2), 2); // both start at once
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::map<std::int64_t, std::string> bySequence;
    for (const auto& entry : fs::directory_iterator(journals)) {
        std::ifstream in(entry.path());
        std::string first;
        std::getline(in, first);
        const std::vector<std::string> p = journalFields(first);
        if (p[1] == "2")
            bySequence[std::atoll(p.at(11).c_str())] = p[3];
    }
    EXPECT_EQ(bySequence.size(), 2u);
    ASSERT_EQ(bySequence.count(2), 1u);

    PushUndo undo(*dm, undoEnvironment(undoLog));
    const std::optional<UndoPlan> plan = undo.lastRun();
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->run.user, bySequence[2]);
    EXPECT_EQ(plan->run.sequence, 2);
}

TEST_F(KilledUndoTest, AnUndoIsRefusedWhileARunOfTheCompanyIsInProgressInAnotherProcessAndNotOnceItIsKilled)
{
    fill();
    journalledRun(1, 0, 1);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = inChild([&] {
        RunIdentity run = identity(1, 0, 1, location());
        run.started = "2004-03-05 11:00:00";
        run.user = "BOB";
        RunJournal journal(runJournalFolder(systemFolder()), run);
        journal.fieldChanged({"itmmastr", "EL-001", {}}, "mostrecentcost", 10.0, 20.0);
        journal.prepareCommit(); // its batch's records are on the disk, its host rows not committed
        if (::write(ready[1], "r", 1) != 1)
            _exit(2);
        for (;;)
            pause();
    });
    // Ended whatever the test's outcome.
    struct Killed {
        pid_t child;
        bool ended = false;
        void now()
        {
            if (!ended && child > 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
            ended = true;
        }
        ~Killed() { now(); }
    } running{child};
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const std::vector<std::string> itemsBefore = rows("itmmastr", {"itemcode", "mostrecentcost"});
    EXPECT_FALSE(undoLast());
    EXPECT_EQ(answers.notes, std::vector<std::string>{"A run of this company is in progress (the run of 2004-03-05 "
                                                      "11:00:00 by BOB). Undo the last run once it has ended."});
    EXPECT_TRUE(answers.questions.empty());
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}), itemsBefore);

    // Killed, the run holds nothing: its batch never committed, so it changed nothing, and the undo
    // offers the run before it, saying so.
    running.now();
    std::optional<UndoResult> result = undoLast();
    ASSERT_TRUE(result);
    ASSERT_EQ(answers.questions.size(), 1u);
    EXPECT_EQ(answers.questions[0].rfind("The last run of this company, the run of 2004-03-05 11:00:00 by BOB, changed "
                                         "nothing. Undo the earlier run, the run of 2004-03-05 10:00:00 by MARY?",
                                         0),
              0u)
        << answers.questions[0];
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}).front(), "itemcode=EL-000 mostrecentcost=10");
}

// A run journal on a full disk cannot take the mark of a batch the host has decided: the update log
// still hears the decision, or its lines would be left with no mark and no run journal batch, which
// the window's close took for committed.
TEST(RunJournalOnAFullDisk, TheLinesHearTheHostsDecisionWhenTheRunJournalCannotTakeItsMark)
{
    data::test::TempFolder folder;
    const RunIdentity identity{"2004-03-05 10:00:00", "MARY", "Demo Company", folder.path("Company"), false,
                               {1, 1, 1, "Update Most Recent Cost"}};
    const HostRow item{"itmmastr", "EL-1", ""};
    for (const bool hostCommitted : {false, true}) {
        SCOPED_TRACE(hostCommitted ? "committed" : "rolled back");
        RecordedLog lines;
        RecordingLog log(folder.path("logs"), identity, [&]() -> ChangeLog& { return lines; }, [&] { return &lines; });
        log.fieldChanged(item, "mostrecentcost", 1.0, 2.0);
        log.AddLogfile("EL-1  New Cost $2.00");
        if (hostCommitted) {
            log.prepareCommit();
            FullDisk full(fs::file_size(log.journal().path())); // no room for the mark
            EXPECT_THROW(log.committed(), JournalError);
        } else {
            FullDisk full(0); // the records cannot go to the disk: the batch is rolled back
            EXPECT_THROW(log.prepareCommit(), JournalError);
            EXPECT_THROW(log.rolledBack(), JournalError);
        }
        EXPECT_TRUE(lines.pending.empty()) << "the batch's lines were left open";
        EXPECT_EQ(lines.committedLines, hostCommitted ? std::vector<std::string>{"EL-1  New Cost $2.00"}
                                                      : std::vector<std::string>{});
    }
}

} // namespace
} // namespace pond::pricepush::test
