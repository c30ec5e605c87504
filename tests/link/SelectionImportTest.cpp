/*
 * Feeds catalog selections, as TAB-separated text, to the import and compares what it reports with
 * what the store then holds. Most tests read the rows back through the data module's own TRImport
 * dataset; those about commits also count them over a second SQLite connection, which sees only
 * committed data. Lines are stored in UPC order, not in text order, so after an error the rows
 * kept may come from lines below the one reported. A test that needs an empty store frees the data
 * module first, then makes a new company and starts the module on it.
 */
#include "LinkStoreFixture.h"

#include "platform/db/sqlite/DataFile.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace pond::link::test {
namespace {

// The headings differ from the table's field names: Mfr Name is stored in MfrName, Description in
// Desc, List in ListPrice and Col1 in Col1Price.
const std::string kHeader = "UPC\tMfr Name\tDescription\tList\tCol1\r\n";
const std::string kBox = "012345-00001\tACME\tBOX 4IN\t12.50\t10\r\n";
const std::string kLid = "012345-00002\tACME\tLID 4IN\t3\t2\r\n";
// This is the form rowsOf gives, with empty fields left out and prices read back as numbers, so
// 12.50 becomes 12.5.
const char* const kBoxRow = "UPC=012345-00001 MfrName=ACME Desc=BOX 4IN ListPrice=12.5 Col1Price=10";
const char* const kLidRow = "UPC=012345-00002 MfrName=ACME Desc=LID 4IN ListPrice=3 Col1Price=2";

using SelectionImport = LinkStore;

TEST_F(SelectionImport, StoresOneRowPerUpcWithTheColumnsTheHeaderNames)
{
    struct Case {
        const char* name;
        std::string before; // a selection imported first
        std::string text;
        std::vector<std::string> rows;
        // This counts lines stored, not rows. Two lines with the same UPC give 2 here but leave
        // one row.
        std::size_t stored;
        std::size_t errorLine;         // 0: no error
        const char* error = nullptr;   // the message, when it matters
    };
    // Rows are expected in UPC order, which is why the box comes before the lid even when the text
    // has them the other way round. A UPC is cut to 12 characters before it is looked up, so
    // 012345-00001-A and 012345-00001-B meet in one row and the second line's price of 2 wins. The
    // zero bytes are built with an explicit length, because a plain "\0" literal would add nothing
    // to the string.
    const Case cases[] = {
        {"header only", "", kHeader, {}, 0, 0},
        {"two items", "", kHeader + kLid + kBox, {kBoxRow, kLidRow}, 2, 0},
        {"columns in another order, unknown ones ignored", "",
         "Col1\tBin\tList\tDescription\tUPC\tMfr Name\n10\tA7\t12.50\tBOX 4IN\t012345-00001\tACME\n", {kBoxRow}, 1, 0},
        {"header names in other letter case", "", "upc\tMFR NAME\tdescription\tlist\tCOL1\r\n" + kBox, {kBoxRow}, 1, 0},
        {"commas removed from text and prices", "",
         "UPC\tDescription\tList\r\n012345-00001\tWIRE, THHN\t1,234.50\r\n",
         {"UPC=012345-00001 Desc=WIRE THHN ListPrice=1234.5"}, 1, 0},
        {"a TAB ending a line adds nothing", "",
         "UPC\tMfr Name\tDescription\tList\tCol1\t\r\n012345-00001\tACME\tBOX 4IN\t12.50\t10\t\r\n", {kBoxRow}, 1, 0},
        {"an inch mark stays and the fields after it keep their columns", "",
         kHeader + "012345-00001\tACME\tBOX 4\" SQ\t12.50\t10\r\n",
         {"UPC=012345-00001 MfrName=ACME Desc=BOX 4\" SQ ListPrice=12.5 Col1Price=10"}, 1, 0},
        {"the same UPC twice: the later line wins", "",
         kHeader + kBox + "012345-00001\tZENITH\tBOX 5IN\t13\t11\r\n",
         {"UPC=012345-00001 MfrName=ZENITH Desc=BOX 5IN ListPrice=13 Col1Price=11"}, 2, 0},
        {"lines of two UPCs taking turns: the later line of each wins", "",
         "UPC\tList\r\n012345-00002\t1\r\n012345-00001\t5\r\n012345-00002\t2\r\n012345-00001\t6\r\n",
         {"UPC=012345-00001 ListPrice=6", "UPC=012345-00002 ListPrice=2"}, 4, 0},
        {"a UPC longer than 12 is stored and looked up as its first 12", "",
         "UPC\tList\r\n012345-00001-A\t1\r\n012345-00001-B\t2\r\n", {"UPC=012345-00001 ListPrice=2"}, 2, 0},
        {"a stored row is updated in place; columns the header lacks keep their values", kHeader + kBox,
         "UPC\tDescription\tCol1\r\n012345-00001\tBOX 6IN\t9\r\n",
         {"UPC=012345-00001 MfrName=ACME Desc=BOX 6IN ListPrice=12.5 Col1Price=9"}, 1, 0},
        {"N/A as a price leaves the stored price, the rest of the line is stored", kHeader + kBox,
         kHeader + "012345-00001\tACME\tBOX 7IN\tN/A\t\r\n",
         {"UPC=012345-00001 MfrName=ACME Desc=BOX 7IN ListPrice=12.5 Col1Price=10"}, 1, 0},
        {"N/A as the price of a new row leaves it empty", "", "UPC\tList\r\n012345-00001\tN/A\r\n",
         {"UPC=012345-00001"}, 1, 0},
        {"text cut to its field", "",
         "UPC\tDescription\tUnit Measure\r\n012345-00001\t0123456789012345678901234567890123456789\tEA\r\n",
         {"UPC=012345-00001 Desc=012345678901234567890123456789 UOM=E"}, 1, 0},
        {"no UPC column", "", "Mfr Name\tList\r\nACME\t1\r\n", {}, 0, 2,
         "The catalog selection has no UPC column; the import stopped at line 2."},
        {"a short line stops the import there; the rows before stay", "", kHeader + kBox + "012345-00002\tACME\r\n" + kLid,
         {kBoxRow}, 1, 3,
         "Line 3 of the catalog selection has no Description field (column 3); the import stopped at that line."},
        {"an empty UPC stops the import there; the rows before stay", "", kHeader + kBox + "\tACME\tLID\t3\t2\r\n" + kLid,
         {kBoxRow}, 1, 3, "Line 3 of the catalog selection has an empty UPC; the import stopped at that line."},
        {"a line of TABs only has an empty UPC", "", kHeader + kBox + "\t\t\t\t\r\n", {kBoxRow}, 1, 3, nullptr},
        {"a UPC of blanks only is empty: no row with a blank key", "", kHeader + kBox + "    \tACME\tLID\t3\t2\r\n",
         {kBoxRow}, 1, 3, "Line 3 of the catalog selection has an empty UPC; the import stopped at that line."},
        {"the text ends at the first zero byte", "", kHeader + kBox + std::string("\0", 1) + kLid, {kBoxRow}, 1, 0},
        {"a zero byte cutting a line short", "", kHeader + "012345-00001\tAC" + std::string("\0", 1) + "ME\tBOX\r\n",
         {}, 0, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The data module goes first, because it was started on the environment of the company
        // that the next line replaces.
        data::FreeDMKATLEX();
        // The position in the table names the folder, so each case gets an empty store of its own.
        // The separator at the end is needed because paths are made by appending straight to the
        // location.
        company = std::make_unique<data::test::Company>(folder.path(std::to_string(&c - cases) + data::test::separator()));
        dm = &data::CreateDMKATLEX(company->environment(aliases));
        if (!c.before.empty()) {
            ASSERT_FALSE(import(c.before).error);
        }

        ImportResult result = import(c.text);
        EXPECT_EQ(result.stored, c.stored);
        EXPECT_EQ(result.errorLine, c.errorLine);
        // A message must be there exactly when a line number is. Its wording is compared only in
        // the cases that give one.
        EXPECT_EQ(result.error.has_value(), c.errorLine != 0) << result.error.value_or("");
        if (c.error && result.error) {
            EXPECT_EQ(*result.error, c.error);
        }
        EXPECT_EQ(rowsOf(*dm->TRImport), c.rows);
        // The dataset must be back in Browse even after an import that stopped, with no
        // half-edited row left open.
        EXPECT_EQ(dm->TRImport->state(), db::TableState::Browse);
    }
}

std::string privateStoreFile(const data::test::Company& company)
{
    return company.location + "PVData" + data::test::separator() + "TRData" + data::test::separator() +
           "trdata.sqlite";
}

// Rows as another connection sees them: what the import committed.
std::int64_t committedRows(const std::string& file)
{
    // The file is opened read-only, so a wrong path fails instead of creating an empty database.
    // These checks are EXPECT because ASSERT cannot be used in a function that returns a value;
    // after a failure the count comes back as -1.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM TRImport", -1, &count, nullptr), SQLITE_OK);
    std::int64_t rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    // The statement is finalized first, since sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

TEST_F(SelectionImport, CommitsTheRowsBeforeAnErrorAndHoldsNoLockAfterwards)
{
    const std::string file = privateStoreFile(*company);
    ImportResult result = import(kHeader + kBox + kLid + "\r\n" + kLid);
    EXPECT_EQ(result.stored, 2u);
    EXPECT_EQ(result.errorLine, 4u);
    EXPECT_EQ(committedRows(file), 2);

    // The run has ended: a write of the dataset's own is its own transaction again, seen at once.
    dm->TRImport->setKey();
    // The box row is found by its key and deleted. The other connection must then count one row at
    // once, which it could not if the import's transaction were still open.
    dm->TRImport->field("UPC").setString("012345-00001");
    ASSERT_TRUE(dm->TRImport->gotoKey());
    dm->TRImport->deleteRow();
    EXPECT_EQ(committedRows(file), 1);
}

// A store error partway: the lines are stored in UPC order, so the message names the line it stopped
// at and counts the rows that really stayed, which the commit keeps; SQLite's own undoing of the
// whole run (a full disk) keeps nothing, and the message says so.
TEST_F(SelectionImport, AStoreErrorNamesItsLineAndCountsWhatStayed)
{
    // The box is already stored, so its line in the next import edits a row instead of inserting
    // one.
    ASSERT_FALSE(import(kHeader + kBox).error); // an earlier selection, which stays whatever happens
    const std::string file = privateStoreFile(*company);
    const std::string text = kHeader + "012345-00003\tACME\tCAP\t1\t1\r\n" + kLid + kBox;
    {
        // A write the file refuses: the statement fails, the transaction stays.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        // The trigger fires on inserts of this one UPC only, so the edit of the box and the insert
        // of the lid go through. RAISE(ABORT) undoes just the failing statement and leaves the
        // transaction open for the commit.
        ASSERT_EQ(sqlite3_exec(other,
                               "CREATE TRIGGER refuse BEFORE INSERT ON TRImport WHEN NEW.UPC = '012345-00003' "
                               "BEGIN SELECT RAISE(ABORT, 'the disk refused the write'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
        ImportResult result = import(text);
        EXPECT_EQ(result.stored, 2u);
        EXPECT_EQ(result.errorLine, 2u);
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->find("the disk refused the write. The import stopped at line 2 of the catalog "
                                     "selection; 2 lines of the selection were stored."),
                  std::string::npos)
            << *result.error;
        EXPECT_EQ(result.errorKind, ErrorKind::refused); // a trigger's ABORT is a constraint's refusal
        EXPECT_EQ(committedRows(file), 2);
    }

    // The file may grow by no page: the first new row fails with a full disk, and SQLite undoes the
    // whole run, the edit of the stored row included.
    data::FreeDMKATLEX();
    // A new company is needed, because the trigger stays in the first one's file.
    company = std::make_unique<data::test::Company>(folder.path("full" + data::test::separator()));
    dm = &data::CreateDMKATLEX(company->environment(aliases));
    ASSERT_FALSE(import(kHeader + kBox).error);
    const std::string fullFile = privateStoreFile(*company);
    // The box comes first in UPC order too, since 012345 sorts before 012346. Its edit has thus
    // succeeded by the time the store runs full, and the test can see that it is undone as well.
    std::string many = kHeader + kBox;
    for (int i = 0; i < 2000; ++i)
        many += "012346-" + std::to_string(10000 + i) + "\tZENITH\tA DESCRIPTION LONG ENOUGH TO FILL\t1\t2\r\n";
    // SQLite keeps max_page_count per connection and not in the file, so the limit has to be set
    // on the connection the import writes through.
    auto store = db::DataFile::open(fullFile);
    const std::string schema = db::sqlite::quoted(store->schema());
    db::sqlite::Statement pages(store->connection(), "PRAGMA " + schema + ".page_count");
    ASSERT_TRUE(pages.step());
    const std::string pageCount = std::to_string(pages.columnInt(0));
    // The reset ends the read that the page_count query began, so that no open statement is left
    // when the limit is set and the import runs.
    pages.reset();
    // With the limit at the present size, rows still fit into free space on existing pages, but
    // the first one that needs a new page fails.
    store->connection().execute("PRAGMA " + schema + ".max_page_count=" + pageCount);
    ImportResult result = import(many);
    // The limit is lifted before anything is checked, so the store can grow again whatever the
    // import returned.
    store->connection().execute("PRAGMA " + schema + ".max_page_count=1073741823");
    EXPECT_EQ(result.stored, 0u);
    ASSERT_TRUE(result.error);
    // The box and the 2000 generated lines make 2001. All of them count as not stored, even those
    // written before the failure.
    EXPECT_NE(result.error->find("The data store undid the import: none of the 2001 lines of this selection were "
                                 "stored."),
              std::string::npos)
        << *result.error;
    EXPECT_EQ(result.errorKind, ErrorKind::full); // what the main window tells the capture's error by
    // The one row left is the box from the earlier selection.
    EXPECT_EQ(committedRows(fullFile), 1);
    EXPECT_EQ(rowsOf(*dm->TRImport), std::vector<std::string>{kBoxRow});
}

TEST_F(SelectionImport, RunningOutOfMemoryIsReportedLikeAnyErrorAndKeepsTheRowsStored)
{
    // The lines are stored in UPC order: 00001 (line 3), then 00002 (line 2), whose price runs out.
    NumberConversion exhausted = [](std::string_view text) -> std::optional<double> {
        // Only the lid has the price "3"; the box has 12.50 and 10. The exception therefore comes
        // on the second line stored, after the box is in.
        if (text == "3")
            throw std::bad_alloc();
        return parseDecimal(text, '.');
    };
    // The result is declared outside the macro because ASSERT_NO_THROW runs its statement in a
    // block of its own.
    ImportResult result;
    ASSERT_NO_THROW(result = importSelection(kHeader + kLid + kBox, *dm, exhausted));
    EXPECT_EQ(result.stored, 1u);
    EXPECT_EQ(result.errorLine, 2u);
    // With one line stored the message uses the singular, where the trigger test above expects "2
    // lines" and "were".
    EXPECT_EQ(result.error, "There is not enough memory to store the catalog selection. The import stopped at line 2 "
                            "of the catalog selection; 1 line of the selection was stored.");
    EXPECT_EQ(rowsOf(*dm->TRImport), std::vector<std::string>{kBoxRow});
    EXPECT_EQ(dm->TRImport->state(), db::TableState::Browse);
}

TEST_F(SelectionImport, ReportsEachStoredLineAndLetsGridsRepaintOnceAtTheEnd)
{
    // The dataset is opened before the observer is attached, so that opening it cannot add to the
    // repaint count.
    dm->TRImport->open();
    // The second pass ends its text with an empty line, which has no UPC and stops the import
    // after the same three lines. Both ways of ending must give one repaint and turn the controls
    // on again.
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped by an error" : "to the end");
        std::vector<std::size_t> reported;
        Repaints grid(*dm->TRImport);
        // Box, lid and box again are three lines for two rows. The progress callback still reports
        // 1, 2 and 3, because it counts lines.
        ImportResult result = importSelection(kHeader + kBox + kLid + kBox + (stopped ? "\r\n" : ""), *dm,
                                              cLocaleNumber(), [&](std::size_t stored) { reported.push_back(stored); });
        EXPECT_EQ(result.stored, 3u);
        EXPECT_EQ(reported, (std::vector<std::size_t>{1, 2, 3}));
        EXPECT_EQ(grid.count, 1);
        EXPECT_FALSE(dm->TRImport->controlsDisabled());
    }
}

TEST_F(SelectionImport, AnImportWithoutTheStoreReportsIt)
{
    data::FreeDMKATLEX();
    data::DataModuleEnvironment environment = company->environment(aliases);
    // After the module is freed, dm no longer points to a live object, so the import is given this
    // one instead.
    data::TDMKATLEX bare(environment); // never started: no datasets
    ImportResult result = importSelection(kHeader + kBox, bare, cLocaleNumber());
    EXPECT_EQ(result.stored, 0u);
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find("not connected"), std::string::npos);
}

TEST_F(SelectionImport, AFiftyMegabyteSelectionComesThroughWhole)
{
    // Long lines (a column the table does not keep, a description cut to its field) keep the row
    // count small; many short lines are the benchmark's business.
    const std::string header = "UPC\tMfr Name\tNotes\tDescription\tList\r\n";
    const std::string notes(1000, 'n');
    std::string text = header;
    std::size_t lines = 0;
    while (text.size() < 50'000'000) {
        char upc[32];
        std::snprintf(upc, sizeof upc, "%06zu-%05zu", lines / 10000, lines % 10000);
        // Each line is 2076 bytes long, so 50 million bytes take about 24,000 lines.
        text += std::string(upc) + "\tACME ELECTRIC SUPPLY, INC\t" + notes + "\tBOX, 4\" SQ, 2-1/8\" DEEP, " + notes +
                "\t1,234.50\r\n";
        ++lines;
    }
    std::size_t reported = 0;
    // The callback keeps only the last number reported, which must equal the number of lines.
    ImportResult result = importSelection(text, *dm, cLocaleNumber(), [&](std::size_t stored) { reported = stored; });
    EXPECT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.stored, lines);
    EXPECT_EQ(reported, lines);
    // Every UPC is different, so here the number of rows equals the number of lines.
    EXPECT_EQ(dm->TRImport->recordCount(), static_cast<std::int64_t>(lines));
    dm->TRImport->last();
    // Commas are removed before the text is cut to 30 characters. The words and blanks take 22,
    // which leaves room for eight n; cutting first would have left only five.
    EXPECT_EQ(dm->TRImport->field("Desc").asString(), "BOX 4\" SQ 2-1/8\" DEEP nnnnnnnn");
    EXPECT_EQ(dm->TRImport->field("MfrName").asString(), "ACME ELECTRIC SUPPLY INC");
    EXPECT_EQ(dm->TRImport->field("ListPrice").asFloat(), 1234.5);
}

} // namespace
} // namespace pond::link::test
