// The update log under Wine: the block a window adds to the day's file, the journal behind it, and
// what a killed window or an unwritable log leaves for the next window.
#include "pricepush/log/LogJournal.h"
#include "pricepush/log/LogText.h"
#include "pricepush/log/Tlogger.h"
#include "platform/win/Process.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace pond::pricepush {
namespace {

// Drives the update log against real files in a scratch folder. A window's lines are added,
// prepared and then committed or rolled back; committed lines wait in a .journal file until the
// logger is destroyed, which puts them as one block at the end of the day's file and deletes the
// journal. recoverUpdateLogs() does that last part for windows that were killed or could not
// write, and leaves the journal of an open window alone. The tests therefore look at two things
// after each step: the day's file and the journals beside it.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // Text after the last CR LF is reported and left out of the result: "a\r\nb" stops with start
    // at 3 of 4. Empty text passes and gives no lines.
    EXPECT_EQ(start, text.size()) << "text not ended by CR LF";
    return lines;
}

std::vector<std::string> journalsIn(const std::string& folder)
{
    std::vector<std::string> names;
    // With an error code the iterator does not throw for a folder that does not exist, and the
    // list is simply empty.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.path().extension() == ".journal")
            names.push_back(entry.path().filename().string());
    return names;
}

class UpdateLog : public ::testing::Test {
protected:
    std::string systemFolder() const
    {
        std::string path = folder.path();
        path.pop_back();
        return path;
    }
    std::string logs() const { return logFolder(systemFolder()); }
    std::string todaysFile() const
    {
        SYSTEMTIME now;
        GetLocalTime(&now);
        return logs() + "\\" + logFileName(Date{now.wYear, now.wMonth, now.wDay});
    }
    LogPlace place(const std::string& user = "JSMITH") const { return {systemFolder(), user, ""}; }

    // A window's run: its lines, then the host commit.
    static void commit(Tlogger& logger, std::initializer_list<const char*> lines)
    {
        for (const char* line : lines)
            logger.AddLogfile(line);
        // The two calls stand on either side of the place where the host's own commit would be; no
        // database takes part here.
        logger.prepareCommit();
        logger.committed();
    }

    // Checks one block whose header is at index `at`. The header takes four lines: title with date
    // and time, an empty line, the user, and a line of one blank. Two changes thus make 6 lines.
    static void expectBlock(const std::vector<std::string>& lines, std::size_t at, const std::string& user,
                            const std::vector<std::string>& changes)
    {
        // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
        // goes on.
        ASSERT_GE(lines.size(), at + 4 + changes.size());
        // Only the start is compared because the time after it varies; the next check makes sure
        // that something does follow.
        EXPECT_EQ(lines[at].rfind("Item Master File updated   " + logDate() + "     ", 0), 0u) << lines[at];
        EXPECT_GT(lines[at].size(), ("Item Master File updated   " + logDate() + "     ").size()) << "no time";
        EXPECT_EQ(lines[at + 1], "");
        EXPECT_EQ(lines[at + 2], "By User - " + user);
        EXPECT_EQ(lines[at + 3], " ");
        for (std::size_t i = 0; i < changes.size(); ++i)
            EXPECT_EQ(lines[at + 4 + i], changes[i]);
    }

    // googletest builds a new fixture for each test, so each has its own folder object.
    test::ScratchFolder folder;
};

TEST_F(UpdateLog, TheFirstWindowOfTheDayCreatesTheFolderAndItsBlock)
{
    {
        // The inner block ends the logger's life before the file is read, since its destructor
        // writes the day's file.
        Tlogger logger(place());
        EXPECT_EQ(logger.logPath(), todaysFile());
        commit(logger, {"ITEM1  03/05/2004  New Price $1.00", "ITEM2  03/05/2004  New Price $2.00"});
        EXPECT_FALSE(std::filesystem::exists(todaysFile())) << "the day's file changes when the window closes";
    }
    std::vector<std::string> lines = linesOf(test::readTextFile(todaysFile()));
    EXPECT_EQ(lines.size(), 6u);
    expectBlock(lines, 0, "JSMITH", {"ITEM1  03/05/2004  New Price $1.00", "ITEM2  03/05/2004  New Price $2.00"});
    EXPECT_TRUE(journalsIn(logs()).empty());
}

TEST_F(UpdateLog, ASecondWindowAddsItsBlockAfterTheFirstAndKeepsTheOldBytes)
{
    std::filesystem::create_directories(logs());
    const std::string earlier = "a block of this morning\r\nits line\r\n";
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // logger opens. Binary mode keeps each CR LF as it is.
    std::ofstream(todaysFile(), std::ios::binary) << earlier;
    {
        Tlogger logger(place("SECOND"));
        commit(logger, {"ITEM3  line"});
    }
    const std::string text = test::readTextFile(todaysFile());
    ASSERT_EQ(text.substr(0, earlier.size()), earlier);
    expectBlock(linesOf(text.substr(earlier.size())), 0, "SECOND", {"ITEM3  line"});
}

TEST_F(UpdateLog, AWindowWhoseChangesWereRolledBackWritesNothing)
{
    {
        Tlogger logger(place());
        logger.AddLogfile("ITEM1  rolled back");
        // The lines are rolled back after they were prepared, so what prepareCommit() had set down
        // must be dropped too.
        logger.prepareCommit();
        logger.rolledBack();
    }
    EXPECT_FALSE(std::filesystem::exists(todaysFile()));
    EXPECT_TRUE(journalsIn(logs()).empty());
}

// A window closed while a batch never heard its host's decision (a run journal that could not take
// the batch's mark): the lines are not taken for committed, only the run journal the batch names can
// say it was.
TEST_F(UpdateLog, ABatchOpenWhenTheWindowClosesIsKeptOnlyOnItsRunJournalsWord)
{
    struct Case {
        const char* runJournal; // the run journal's first batch and its mark; none: the batch names none
        bool kept;              // ITEM2's line reaches the day's file
    };
    const Case cases[] = {{nullptr, false}, {"R\n", false}, {"C\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runJournal ? c.runJournal : "no run journal");
        std::filesystem::remove_all(logs());
        std::filesystem::create_directories(logs());
        const std::string run = logs() + "\\run-0000000001.run";
        {
            Tlogger logger(place());
            commit(logger, {"ITEM1  committed"});
            logger.AddLogfile("ITEM2  its batch unmarked");
            if (c.runJournal) {
                std::ofstream(run, std::ios::binary) << "P\t2\n" << "F\titmmastr\tITEM2\t\tmostrecentcost\tf1\tf2\n"
                                                     << c.runJournal;
                logger.batchJournalled(run, 1);
            }
            logger.prepareCommit();
        }
        const std::vector<std::string> lines = linesOf(test::readTextFile(todaysFile()));
        if (c.kept)
            expectBlock(lines, 0, "JSMITH", {"ITEM1  committed", "ITEM2  its batch unmarked"});
        else
            expectBlock(lines, 0, "JSMITH", {"ITEM1  committed"});
        EXPECT_EQ(lines.size(), c.kept ? 6u : 5u);
        EXPECT_TRUE(journalsIn(logs()).empty());
    }
}

// Runs killed_window.exe, which kills itself at `point`, and waits for it.
void killWindowAt(const std::string& systemFolder, const std::string& point)
{
    // The helper is looked for beside the test program, so the current folder does not matter.
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string helper = std::filesystem::path(self).parent_path().string() + "\\killed_window.exe";
    // systemFolder has no backslash at its end; one there would turn the closing quote into part
    // of the argument.
    win::Process killed = win::Process::start("\"" + helper + "\" \"" + systemFolder + "\" " + point, SW_HIDE);
    ASSERT_TRUE(killed) << helper;
    // Exit code 9 shows that the helper ended by its own kill; a normal end or 30 seconds without
    // one fails.
    ASSERT_EQ(killed.waitForExit(30000), std::optional<DWORD>(9));
}

TEST_F(UpdateLog, AKilledWindowsCommittedLinesReachTheDaysFileWhenTheNextWindowOpens)
{
    killWindowAt(systemFolder(), "run");
    EXPECT_FALSE(std::filesystem::exists(todaysFile()));
    EXPECT_EQ(journalsIn(logs()).size(), 1u);

    recoverUpdateLogs(systemFolder());
    std::vector<std::string> lines = linesOf(test::readTextFile(todaysFile()));
    EXPECT_EQ(lines.size(), 5u);
    // The block carries the user of the killed window, not of whoever runs the recovery.
    expectBlock(lines, 0, "KILLED", {"ITEM1  committed"});
    EXPECT_TRUE(journalsIn(logs()).empty());
}

TEST_F(UpdateLog, ABatchKilledBetweenItsHostCommitAndItsMarkTakesItsFateFromTheRunJournal)
{
    // The run journal's first batch as the recovery of the run left it.
    struct Case {
        const char* marks;         // after the batch's records, when the window's journal is recovered
        bool kept;                 // ITEM2's line reaches the day's file
        const char* marksLater;    // written before a second recovery, when the first could not decide
    };
    const Case cases[] = {{"C\n", true, nullptr}, {"R\n", false, nullptr}, {"", false, "C\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("marks: ") + c.marks);
        std::filesystem::remove_all(logs());
        std::filesystem::create_directories(logs());
        const std::string run = logs() + "\\run-0000000001.run";
        std::ofstream(run, std::ios::binary) << "P\t2\n" << "F\titmmastr\tITEM2\t\tmostrecentcost\tf1\tf2\n" << c.marks;
        killWindowAt(systemFolder(), "marked \"" + run + "\"");
        recoverUpdateLogs(systemFolder());
        if (c.marksLater) {
            // Not known yet: the window's journal waits.
            EXPECT_FALSE(std::filesystem::exists(todaysFile()));
            EXPECT_EQ(journalsIn(logs()).size(), 1u);
            std::ofstream(run, std::ios::binary | std::ios::app) << c.marksLater;
            recoverUpdateLogs(systemFolder());
        }
        const std::vector<std::string> lines = linesOf(test::readTextFile(todaysFile()));
        if (c.kept || c.marksLater)
            expectBlock(lines, 0, "KILLED", {"ITEM1  committed", "ITEM2  committed in the host before the kill"});
        else
            expectBlock(lines, 0, "KILLED", {"ITEM1  committed"});
        EXPECT_TRUE(journalsIn(logs()).empty());
    }
}

TEST_F(UpdateLog, AWindowKilledBetweenReplacingTheDaysFileAndDeletingItsJournalHasItsBlockOnce)
{
    const std::string earlier = "a block of this morning\r\n";
    std::ofstream(todaysFile(), std::ios::binary) << earlier;
    killWindowAt(systemFolder(), "replaced");
    ASSERT_EQ(journalsIn(logs()).size(), 1u);
    const std::string killed = test::readTextFile(todaysFile());
    ASSERT_EQ(linesOf(killed.substr(earlier.size())).size(), 5u); // the block went in before the kill

    // The block is already in the day's file and the journal still exists, so recovery has to
    // recognise the block and only delete the journal.
    recoverUpdateLogs(systemFolder());
    EXPECT_EQ(test::readTextFile(todaysFile()), killed);
    EXPECT_TRUE(journalsIn(logs()).empty());
    // A block added after it is not mistaken for it: the next window's block follows.
    {
        Tlogger logger(place("NEXT"));
        commit(logger, {"ITEM3  line"});
    }
    const std::string text = test::readTextFile(todaysFile());
    ASSERT_EQ(text.substr(0, killed.size()), killed);
    expectBlock(linesOf(text.substr(killed.size())), 0, "NEXT", {"ITEM3  line"});
}

TEST_F(UpdateLog, AnOpenWindowsJournalIsLeftToItsWindow)
{
    {
        Tlogger logger(place());
        commit(logger, {"ITEM1  line"});
        // Recovery runs while the logger is alive and holds a committed line. Were the journal
        // taken here, the day's file would exist before the window closed.
        recoverUpdateLogs(systemFolder());
        EXPECT_FALSE(std::filesystem::exists(todaysFile()));
    }
    // Four header lines and one change: the block went in once, by the window's own close.
    EXPECT_EQ(linesOf(test::readTextFile(todaysFile())).size(), 5u);
}

TEST_F(UpdateLog, ALogThatCannotBeWrittenOnCloseWaitsForTheNextWindow)
{
    // An optional lets the test choose the moment of destruction, which must fall while the day's
    // file is held.
    std::optional<Tlogger> logger(std::in_place, place());
    commit(*logger, {"ITEM1  line"});
    {
        // Another program holds the day's file without sharing it while the window closes.
        win::File held = win::File::open(todaysFile(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
        ASSERT_TRUE(held);
        logger.reset(); // no error reaches the window
    }
    EXPECT_EQ(journalsIn(logs()).size(), 1u);
    // Opening with OPEN_ALWAYS created the file empty, and size 0 shows that the close added
    // nothing to it.
    EXPECT_EQ(std::filesystem::file_size(todaysFile()), 0u);

    // The handle was closed at the end of the block above, so the file can now be written.
    recoverUpdateLogs(systemFolder());
    expectBlock(linesOf(test::readTextFile(todaysFile())), 0, "JSMITH", {"ITEM1  line"});
    EXPECT_TRUE(journalsIn(logs()).empty());
}

TEST_F(UpdateLog, AJournalThatCannotBeMadeStopsTheRunWithAMessage)
{
    // A plain file has taken the folder's name, so neither the folder nor a journal in it can be
    // created.
    std::ofstream(logs(), std::ios::binary) << "a file where the log folder belongs";
    try {
        Tlogger logger(place());
        FAIL() << "no error";
    } catch (const JournalError& error) {
        EXPECT_NE(std::string(error.what()).find(logs()), std::string::npos) << error.what();
    }
}

TEST(LogText, AmountsInTheUsersCurrencyFormatWithTwoDecimals)
{
    // The test prefix's user locale is English (United States).
    const struct {
        // 2.675 is stored as slightly less than 2.675, yet $2.68 is expected, so rounding must go
        // by the decimal digits and not by the stored binary value. Negative amounts stand in
        // parentheses without a minus sign.
        double amount;
        const char* text;
    } cases[] = {{1234.567, "$1,234.57"}, {2.675, "$2.68"}, {-12.3, "($12.30)"}, {0, "$0.00"}, {1234567.891, "$1,234,567.89"}};
    for (const auto& c : cases)
        EXPECT_EQ(logCurrency(c.amount), c.text) << c.amount;
}

} // namespace
} // namespace pond::pricepush
