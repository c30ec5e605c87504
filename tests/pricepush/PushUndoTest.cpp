// "Undo last run" over push runs that kept their run journal: what goes back, what is left and listed,
// what is refused.
#include "UndoFixture.h"

#include "platform/db/sqlite/DataFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

namespace pond::pricepush::test {
namespace {

// Plain case-sensitive search that ignores where the part stands. The tests use it on the question
// and the listing, where only a fragment matters; log lines and rows are mostly compared whole.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test the same starting data through fill() and reads the two host tables back as
// text. The push, the undo, the recorded answers and the log come from UndoTest. The expected
// counts in the tests follow from fill(): 6 restorable field values and 3 created rows, so a
// change to that data changes them all.
class PushUndoTest : public UndoTest {
protected:
    // Two items and one supplier row that exist, an item and supplier rows the run creates.
    void fill()
    {
        itemClass("AAA");
        // The vendor number is padded with spaces to ten characters, and the supplier rows,
        // listings and log lines compared below carry the same padding. The 111111 is the part
        // before the dash in the three UPCs.
        vendorLink("111111", "       123");
        // After the run the ListPrice shows up as both the item's cost and the vendor price, and
        // the CatNum as the supplier's item code. EL-1 therefore goes from cost 1 to 10, vendor
        // price 2 to 10 and code OLD-1 to CAT-1.
        selection({{"UPC", "111111-00001"}, {"ListPrice", "10"}, {"CatNum", "CAT-1"}});
        selection({{"UPC", "111111-00002"}, {"ListPrice", "11"}, {"CatNum", "CAT-2"}});
        selection({{"UPC", "111111-00003"}, {"ListPrice", "12"}, {"CatNum", "CAT-3"}, {"UOM", "E"}});
        // These links decide which case each selected UPC covers: EL-1 has an item and a supplier
        // row, EL-2 has an item only, and NEW-3 has neither, so the run has to create what is
        // absent.
        link("111111-00001", "EL-1");
        link("111111-00002", "EL-2");
        link("111111-00003", "NEW-3");
        item({{"itemcode", "EL-1"}, {"mostrecentcost", "1"}, {"datestamp", "01/02/2004"}});
        // EL-2 has no date on purpose: the undo must put back an empty date, which reads as
        // "datestamp=" and is logged as "(empty)".
        item({{"itemcode", "EL-2"}, {"mostrecentcost", "3"}});
        supplierRow({{"itemcode", "EL-1"}, {"supplier", "       123"}, {"suppliersitemcode", "OLD-1"},
                     {"mostrecentprice", "2"}});
    }

    // Each row becomes one string of field=value pairs in the order asked for. The tests also rely
    // on the row order, since front() is taken to be EL-1.
    std::vector<std::string> items() { return rows("itmmastr", {"itemcode", "mostrecentcost", "datestamp"}); }
    std::vector<std::string> supplierRows()
    {
        return rows("icsuppitms", {"itemcode", "supplier", "suppliersitemcode", "mostrecentprice"});
    }
};

TEST_F(PushUndoTest, PutsBackTheCostsAndVendorPricesOfTheLastRunAndListsTheRowsItCreated)
{
    fill();
    const std::vector<std::string> itemsBefore = items();
    journalledRun(1, 0, 1);
    // Checks that the push really wrote its costs; otherwise an undo that did nothing could pass
    // the comparisons further down.
    ASSERT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}),
              (std::vector<std::string>{"itemcode=EL-1 mostrecentcost=10", "itemcode=EL-2 mostrecentcost=11",
                                        "itemcode=NEW-3 mostrecentcost=12"}));

    // The optional is empty when nothing was undone, whether refused or answered No, so it has to
    // be checked before result is used.
    std::optional<UndoResult> result = undoLast();
    ASSERT_TRUE(result);
    ASSERT_EQ(answers.questions.size(), 1u);
    // EL-1: cost, date, vendor price, supplier's item code; EL-2: cost and date.
    EXPECT_TRUE(contains(answers.questions[0], "the run of 2004-03-05 10:00:00 by MARY")) << answers.questions[0];
    // The leading line break pins the number to the start of its line, so a count such as 16 could
    // not pass for 6.
    EXPECT_TRUE(contains(answers.questions[0], "\n6 field values go back")) << answers.questions[0];
    EXPECT_TRUE(contains(answers.questions[0], "\n3 items and supplier rows the run created are listed, not deleted."));
    // Deleting them is a question of its own, answered No here.
    EXPECT_EQ(answers.deleteQuestions.size(), 1u);
    EXPECT_EQ(answers.notes,
              std::vector<std::string>{"Undo Complete. 6 fields were restored; 0 were changed since and were left as they were."});

    // The rows that were there hold what they held; the created ones stay as the run made them.
    EXPECT_EQ(items(), (std::vector<std::string>{"itemcode=EL-1 mostrecentcost=1 datestamp=01/02/2004",
                                                 "itemcode=EL-2 mostrecentcost=3 datestamp=",
                                                 "itemcode=NEW-3 mostrecentcost=12 datestamp=03/05/2004"}));
    // Only EL-1's supplier row existed before the run, so only it returns to OLD-1 and 2. The
    // other two keep the run's catalogue numbers and prices.
    EXPECT_EQ(supplierRows(), (std::vector<std::string>{
                                  "itemcode=EL-1 supplier=       123 suppliersitemcode=OLD-1 mostrecentprice=2",
                                  "itemcode=EL-2 supplier=       123 suppliersitemcode=CAT-2 mostrecentprice=11",
                                  "itemcode=NEW-3 supplier=       123 suppliersitemcode=CAT-3 mostrecentprice=12"}));
    EXPECT_EQ(result->createdCount, 3);
    EXPECT_EQ(result->created, (std::vector<std::string>{"Vendor        123, item EL-2", "Item NEW-3",
                                                         "Vendor        123, item NEW-3"}));
    EXPECT_TRUE(contains(listing, "Changed since the run, left as they are (0):\r\n  (none)\r\n")) << listing;
    EXPECT_TRUE(contains(listing, "Created by the run, kept (3):\r\n  Vendor        123, item EL-2\r\n")) << listing;

    // The undo's block: lines in the push's style, the last change first, all committed.
    EXPECT_TRUE(undoLog.pending.empty());
    // The kept rows come first, in the order of result->created, then the six fields backwards
    // from EL-2's date to EL-1's cost. The lines carry the undo's date, 03/06/2004, not the run's
    // 03/05/2004, and amounts are written with two decimals, so 3 becomes $3.00.
    EXPECT_EQ(undoLog.committedLines,
              (std::vector<std::string>{"       123    EL-2  Vendor Row Created by the Run, Kept",
                                        "NEW-3  03/06/2004  Created by the Run, Kept",
                                        "       123    NEW-3  Vendor Row Created by the Run, Kept",
                                        "EL-2  03/06/2004  Date Restored (empty)",
                                        "EL-2  03/06/2004  Price Restored for Most Recent Cost $3.00",
                                        "       123    EL-1  Supplier Item Code Restored OLD-1",
                                        "       123    EL-1  Vendor Price Restored $2.00",
                                        "EL-1  03/06/2004  Date Restored 01/02/2004",
                                        "EL-1  03/06/2004  Price Restored for Most Recent Cost $1.00"}));

    // Undone once, the run cannot be undone again; nothing changes.
    EXPECT_FALSE(undoLast());
    EXPECT_EQ(answers.notes, std::vector<std::string>{"The last run, the run of 2004-03-05 10:00:00 by MARY, has "
                                                      "been undone already."});
    // The recorded questions are those of the latest call: the first undo asked one, and this
    // refusal comes before any question is put.
    EXPECT_TRUE(answers.questions.empty());
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost", "datestamp"}).front(), itemsBefore.front());
}

// Another workstation reading the supplier file keeps the undo's commit from it: the item master's
// fields of that batch are not put back either, nothing has a line, and the next undo puts back all.
TEST_F(PushUndoTest, AnUndoBatchRefusedByOneHostFileRestoresNothingInAnyAndTheNextUndoFinishesIt)
{
    fill();
    const std::vector<std::string> itemsBefore = items(), suppliersBefore = supplierRows();
    journalledRun(1, 0, 1);
    // Taken after the run, because a failed undo must leave exactly this state and not the one
    // from before the push.
    const std::vector<std::string> itemsAfterRun = items(), suppliersAfterRun = supplierRows();
    auto* held = dynamic_cast<db::DataFile*>(dm->PTSDATA.storeOf(dm->PTSDATA.dictionary().table("icsuppitms")).get());
    if (!held)
        GTEST_SKIP() << "a reader holding a host file is how a SQLite file refuses a commit";
    // A short wait of 50 ms lets the blocked commit fail quickly instead of holding up the test;
    // the longer wait is set again once the reader is gone.
    held->connection().setBusyTimeout(50);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(held->describe().c_str(), &reader), SQLITE_OK);
    // Inside BEGIN the read lock outlives the finished SELECT and lasts until COMMIT. That open
    // transaction, not the query itself, is what blocks the undo's commit.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM icsuppitms", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(undoLast(), Error);
    // The reader has to let go before the second undo, which would otherwise meet the same lock.
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    held->connection().setBusyTimeout(10000);
    EXPECT_EQ(items(), itemsAfterRun);
    EXPECT_EQ(supplierRows(), suppliersAfterRun);
    EXPECT_TRUE(undoLog.committedLines.empty()) << testing::PrintToString(undoLog.committedLines);

    // The failed attempt must not have marked the run as undone, or this call would be refused.
    // The full count of 6 shows that no field was taken as already restored.
    ASSERT_TRUE(undoLast());
    EXPECT_EQ(answers.notes,
              std::vector<std::string>{"Undo Complete. 6 fields were restored; 0 were changed since and were left as they were."});
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost", "datestamp"}).front(), itemsBefore.front());
    EXPECT_EQ(supplierRows().front(), suppliersBefore.front());
}

// A field goes back only while it still holds what the run wrote. Of the six, EL-1's cost, date
// and supplier's item code are restored; EL-1's vendor price and EL-2's cost and date are left,
// which gives 3 and 3.
TEST_F(PushUndoTest, AFieldChangedSinceTheRunIsLeftAsItIsAndListedAndACostChangedSinceKeepsItsDate)
{
    fill();
    journalledRun(1, 0, 1);
    // Only the cost is edited. EL-2's date still equals what the run wrote, so comparing that
    // field alone would wrongly clear it; the undo has to tie the date to its cost.
    setField("itmmastr", "EL-2", "mostrecentcost", "7");
    setField("icsuppitms", "EL-1", "mostrecentprice", "9");

    std::optional<UndoResult> result = undoLast();
    ASSERT_TRUE(result);
    EXPECT_EQ(answers.notes,
              std::vector<std::string>{"Undo Complete. 3 fields were restored; 3 were changed since and were left as they were."});
    // EL-2's date is the date of the cost it holds now, not the one from before the run.
    EXPECT_EQ(items(), (std::vector<std::string>{"itemcode=EL-1 mostrecentcost=1 datestamp=01/02/2004",
                                                 "itemcode=EL-2 mostrecentcost=7 datestamp=03/05/2004",
                                                 "itemcode=NEW-3 mostrecentcost=12 datestamp=03/05/2004"}));
    EXPECT_EQ(supplierRows().front(), "itemcode=EL-1 supplier=       123 suppliersitemcode=OLD-1 mostrecentprice=9");
    EXPECT_EQ(result->changedSince,
              (std::vector<std::string>{"Item EL-2, Date: left as the run wrote it, since the item's cost was changed since",
                                        "Item EL-2, Most Recent Cost: now $7.00, the run wrote $11.00",
                                        "Vendor        123, item EL-1, Vendor Price: now $9.00, the run wrote $10.00"}));
    EXPECT_TRUE(contains(listing, "Changed since the run, left as they are (3):\r\n  Item EL-2, Date: "))
        << listing;
    // Two lines match: EL-2's cost and EL-1's vendor price. The date's line reads "Cost Changed
    // Since" and so does not contain this text.
    EXPECT_EQ(std::count_if(undoLog.committedLines.begin(), undoLog.committedLines.end(),
                            [](const std::string& line) { return contains(line, "Not Restored, Changed Since: "); }),
              2);
    EXPECT_NE(std::find(undoLog.committedLines.begin(), undoLog.committedLines.end(),
                        "EL-2  03/06/2004  Not Restored, Cost Changed Since: Date"),
              undoLog.committedLines.end());
    EXPECT_NE(std::find(undoLog.committedLines.begin(), undoLog.committedLines.end(),
                        "EL-2  03/06/2004  Not Restored, Changed Since: Most Recent Cost"),
              undoLog.committedLines.end());
}

TEST_F(PushUndoTest, RefusesWhenThereIsNothingToUndoAndDoesNothingWhenTheUserSaysNo)
{
    fill();
    // No run has been made yet, so the refusal must work with no journal to read.
    EXPECT_FALSE(undoLast());
    EXPECT_EQ(answers.notes, std::vector<std::string>{"There is no run of this company to undo."});

    // Another company's run is not this company's last run; nor is a run that changed nothing.
    journalledRun(1, 0, 1, location() + "Other");
    EXPECT_FALSE(undoLast());
    EXPECT_EQ(answers.notes, std::vector<std::string>{"There is no run of this company to undo."});
    journalledRun(0, 0, 0);
    EXPECT_FALSE(undoLast());
    EXPECT_EQ(answers.notes, std::vector<std::string>{"There is no run of this company to undo."});

    // Only the last run: what the earlier one wrote stays.
    setField("itmmastr", "EL-1", "mostrecentcost", "5");
    // With EL-1 set to 5, this run has one cost to change, back to 10. Undoing it must give 5, the
    // value just before this run, not the 1 from fill().
    journalledRun(1, 0, 0);
    const std::vector<std::string> afterRun = items();
    // Answering No ends the undo without a note and without using up the run, so the same run can
    // still be undone below.
    EXPECT_FALSE(undoLast(false));
    EXPECT_EQ(answers.questions.size(), 1u);
    EXPECT_TRUE(answers.notes.empty());
    EXPECT_EQ(items(), afterRun);
    EXPECT_TRUE(undoLog.committedLines.empty());
    ASSERT_TRUE(undoLast());
    // EL-1's date stays 03/05/2004 because the other company's run had already written it before
    // this one.
    EXPECT_EQ(items(), (std::vector<std::string>{"itemcode=EL-1 mostrecentcost=5 datestamp=03/05/2004",
                                                 "itemcode=EL-2 mostrecentcost=11 datestamp=03/05/2004",
                                                 "itemcode=NEW-3 mostrecentcost=12 datestamp=03/05/2004"}));
}

TEST_F(PushUndoTest, AskedToTheUndoDeletesTheRowsTheRunCreatedThatHoldWhatItWroteAndKeepsOneChangedSince)
{
    fill();
    journalledRun(1, 0, 1);
    // A run that changes nothing more leaves no journal of its own.
    journalledRun(1, 0, 1);
    int journals = 0;
    // The extension includes its dot, and each match adds one to the count. Two runs were made,
    // yet one journal is expected.
    for (const auto& entry : std::filesystem::directory_iterator(runJournalFolder(systemFolder())))
        journals += entry.path().extension() == ".run";
    EXPECT_EQ(journals, 1);
    // One differing field is enough to keep a created row, even though its price is still the 11
    // the run wrote. That leaves 2 of the 3 created rows to delete.
    setField("icsuppitms", "EL-2", "suppliersitemcode", "MINE-2");

    // The last argument answers Yes to the delete question, which the plain undoLast() call
    // answers No.
    std::optional<UndoResult> result = undoLast(true, nullptr, std::chrono::milliseconds(500), true);
    ASSERT_TRUE(result);
    ASSERT_EQ(answers.deleteQuestions.size(), 1u);
    EXPECT_TRUE(contains(answers.deleteQuestions[0], "Also delete the 2 items and supplier rows the run created"))
        << answers.deleteQuestions[0];
    EXPECT_EQ(answers.notes, std::vector<std::string>{"Undo Complete. 6 fields were restored; 0 were changed since and "
                                                      "were left as they were. 2 rows the run created were deleted."});
    EXPECT_EQ(items(), (std::vector<std::string>{"itemcode=EL-1 mostrecentcost=1 datestamp=01/02/2004",
                                                 "itemcode=EL-2 mostrecentcost=3 datestamp="}));
    EXPECT_EQ(supplierRows(), (std::vector<std::string>{
                                  "itemcode=EL-1 supplier=       123 suppliersitemcode=OLD-1 mostrecentprice=2",
                                  "itemcode=EL-2 supplier=       123 suppliersitemcode=MINE-2 mostrecentprice=11"}));
    // Supplier rows are deleted before items, so NEW-3's supplier row goes ahead of the item it
    // refers to.
    EXPECT_EQ(result->deleted, (std::vector<std::string>{"Vendor        123, item NEW-3", "Item NEW-3"}));
    EXPECT_EQ(result->created, std::vector<std::string>{"Vendor        123, item EL-2 (changed since)"});
    EXPECT_TRUE(contains(listing, "Created by the run, deleted (2):\r\n  Vendor        123, item NEW-3\r\n  Item NEW-3\r\n"))
        << listing;
    // The deletions are one more batch, after the fields, with their lines.
    const std::vector<std::string> last(undoLog.committedLines.end() - 3, undoLog.committedLines.end());
    EXPECT_EQ(last, (std::vector<std::string>{"       123    EL-2  Vendor Row Created by the Run, Kept",
                                              "       123    NEW-3  Vendor Row Deleted, Created by the Run",
                                              "NEW-3  03/06/2004  Deleted, Created by the Run"}));
    EXPECT_TRUE(undoLog.pending.empty());
    // A created row that was kept does not leave the run open: it counts as undone and cannot be
    // undone again.
    EXPECT_FALSE(undoLast());
}

// The undo reads a host row with the fields a push writes; a created row's other fields are read
// when asked for, so one changed since the run still keeps the row.
TEST_F(PushUndoTest, ACreatedItemWhoseStockingUnitChangedSinceIsKeptWhileItsSupplierRowGoes)
{
    fill();
    journalledRun(1, 0, 1);
    // The stocking unit is not among the fields items() reads, so the change shows only in the
    // undo's decision to keep the row.
    setField("itmmastr", "NEW-3", "stockinguom", "BOX");

    std::optional<UndoResult> result = undoLast(true, nullptr, std::chrono::milliseconds(500), true);
    ASSERT_TRUE(result);
    // Each created row is judged by itself: the kept item NEW-3 does not hold back its unchanged
    // supplier row.
    EXPECT_EQ(result->deleted, (std::vector<std::string>{"Vendor        123, item EL-2", "Vendor        123, item NEW-3"}));
    EXPECT_EQ(result->created, std::vector<std::string>{"Item NEW-3 (changed since)"});
    const std::vector<std::string> rows = items();
    EXPECT_NE(std::find_if(rows.begin(), rows.end(), [](const std::string& row) { return row.starts_with("itemcode=NEW-3"); }),
              rows.end());
}

TEST_F(PushUndoTest, JournalValuesAndRecordsReadBackAsWritten)
{
    // Values that are easily damaged as text: 0.1 + 0.2 is 0.30000000000000004 and needs 17
    // significant digits, 1e-300 needs an exponent, and the string holds a tab, a backslash and a
    // line break. The undo compares fields with journalled values, so a rounded number would look
    // like a later change.
    const db::Value values[] = {db::Value{}, db::Value{std::int64_t{-42}}, db::Value{0.1 + 0.2}, db::Value{1e-300},
                                db::Value{std::string("a\tb\\c\r\nd")}, db::Value{std::string()}};
    for (const db::Value& value : values) {
        const std::string line = journalLine({"F", journalValue(value), "x"});
        const std::vector<std::string> fields = journalFields(line);
        // A tab or line break inside the value must not split it into further fields, and an empty
        // value must still count as one.
        ASSERT_EQ(fields.size(), 3u) << line;
        EXPECT_EQ(valueOfJournal(fields[1]), value) << line;
        // The one line break is the record's own; those inside the value have to be written in
        // another form, or one record would read as two.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    }
}

} // namespace
} // namespace pond::pricepush::test
