// Rows by position, bookmarks, the kinds of change a dataset tells, the kept record count, and
// cursors opened and closed per row.
#include "DbFixture.h"

#include "platform/core/Errors.h"

#include <sqlite3.h>

using namespace pond::db;
using pond::db::fixture::DatasetTest;
using pond::db::fixture::DbTest;

namespace {

// Two rows can compare equal: fill rows 0 and 7 both hold K0 with an empty item code. Only
// altcode1 tells every filled row apart.
struct Seen {
    std::string code, item;
    bool operator==(const Seen&) const = default;
};

// Leaves the table at its end, so a caller that needs a certain row must position again
// afterwards.
std::vector<Seen> walk(Table& table) {
    std::vector<Seen> seen;
    for (table.first(); !table.eof(); table.next())
        seen.push_back({table.field("katlexcode").asString(), table.field("itemcode").asString()});
    return seen;
}

Seen here(Table& table) { return {table.field("katlexcode").asString(), table.field("itemcode").asString()}; }

// Keeps the notices in the order they arrive, so a test can compare the whole sequence.
struct Recorder : TableObserver {
    std::vector<TableChange> heard;
    void tableChanged(Table&, TableChange change) override { heard.push_back(change); }
};

// Opens a connection of its own, so the Database under test is not told of the write. An ASSERT
// here leaves only this helper, not the calling test, and the connection is closed before the
// result is checked so that a failed statement does not keep the file open.
void rawExecute(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << sql;
}

// Codes with repeats and item codes with empty values and letter case apart, so that equal and
// empty keys and the case-blind order are all met.
void fillLinks(Database& database) {
    Table links(database, "KATLEX");
    links.open();
    const char* items[] = {"", "b", "A", "", "a", "C", "B", "", "c", "aa"};
    // The cycles of 7 and 10 give row 0 the values K0 and "", and row 59 the values K3 and "aa".
    // Codes K0 to K3 get nine rows each, K4 to K6 eight. altcode1 holds the row's own number.
    for (int i = 0; i < 60; ++i) {
        links.append();
        links.field("katlexcode").setString("K" + std::to_string(i % 7));
        links.field("itemcode").setString(items[i % 10]);
        links.field("altcode1").setString(std::to_string(i));
        links.post();
    }
}

class PositionTest : public DatasetTest {
protected:
    // The bases have created the tables by now. For an engine that cannot be reached the rows go
    // to SQLite files, so filling still works before SetUp skips the test.
    PositionTest() { fillLinks(database); }
};

// What other programs write to the data file.
class FilePositionTest : public DbTest {
protected:
    FilePositionTest() { fillLinks(database); }
};

} // namespace

TEST_P(PositionTest, EveryPositionReachesTheRowAWalkMeetsThereInEachOrder) {
    Table links(database, "KATLEX");
    links.open();
    // The empty string names no order field; the walk still sets what each position must hold.
    for (const char* order : {"katlexcode", "itemcode", ""}) {
        SCOPED_TRACE(order);
        links.setIndexFieldNames(order);
        const std::vector<Seen> expected = walk(links);
        ASSERT_EQ(links.recordCount(), static_cast<std::int64_t>(expected.size()));
        // Far and near jumps in both directions, and beyond both ends (clamped).
        for (std::int64_t position : {0, 59, 30, 31, 29, 5, 55, 100, -3, 12, 13, 58, 1}) {
            links.moveToRecNo(position);
            // Positions count from 0, so with 60 rows 100 becomes 59 and -3 becomes 0.
            std::int64_t wanted = std::clamp<std::int64_t>(position, 0, 59);
            EXPECT_EQ(here(links), expected[static_cast<size_t>(wanted)]) << position;
            EXPECT_EQ(links.recNo(), wanted);
        }
        // A row found by look-up has its position counted; steps from it keep it.
        for (size_t i = 0; i < expected.size(); i += 7) {
            links.moveToRecNo(static_cast<std::int64_t>(i));
            Bookmark mark = links.bookmark();
            // Moves off the marked row first, so that gotoBookmark has to find it again.
            links.first();
            ASSERT_TRUE(links.gotoBookmark(mark));
            EXPECT_EQ(links.recNo(), static_cast<std::int64_t>(i));
            links.next();
            EXPECT_EQ(links.recNo(), static_cast<std::int64_t>(std::min(i + 1, expected.size() - 1)));
        }
        // Blocks read by position, from inside the rows read ahead, after them, and apart from them.
        links.moveToRecNo(20);
        for (auto [from, count] : {std::pair{18, 10}, {28, 10}, {38, 30}, {0, 5}, {57, 10}, {-2, 4}, {60, 3}}) {
            std::vector<Seen> got;
            // Rows before 0 do not exist, so a block starting at -2 reports its first row as 0.
            std::int64_t next = std::max(from, 0);
            // Values are indexed by field position in FIELD.DDF: itemcode is 1, katlexcode 2,
            // altcode1 3 and altcode3 4. The cursor stays on row 20, so links.field can supply the
            // definition but not the value.
            links.readRows(from, count, [&](std::int64_t at, const std::vector<Value>& values) {
                EXPECT_EQ(at, next++);
                got.push_back({convert::toText(links.field("katlexcode").def(), values[2]),
                               convert::toText(links.field("itemcode").def(), values[1])});
            });
            // The block is cut to the rows that exist: {57, 10} gives rows 57 to 59, {-2, 4} gives
            // rows 0 and 1, and {60, 3} gives none.
            std::int64_t begin = std::clamp<std::int64_t>(from, 0, 60), end = std::clamp<std::int64_t>(from + count, 0, 60);
            EXPECT_EQ(got, std::vector<Seen>(expected.begin() + begin, expected.begin() + end)) << from;
            EXPECT_EQ(links.recNo(), 20) << "reading by position moves nothing";
        }
    }
}

TEST_P(PositionTest, PositionsAndCountsFollowWritesByThisDatasetAndOthers) {
    Table links(database, "KATLEX"), other(database, "KATLEX");
    links.setIndexFieldNames("itemcode");
    links.open();
    other.open();
    links.moveToRecNo(40);
    // Empty item codes fill places 0 to 17, the a's 18 to 29, "aa" 30 to 35 and the b's 36 to 47,
    // so place 40 is fill row 21 with "b".
    Seen at40 = here(links);
    ASSERT_EQ(links.recordCount(), 60);

    // A change outside the order keeps the row's place.
    links.edit();
    links.field("altcode3").setString("described");
    links.post();
    EXPECT_EQ(links.recNo(), 40);
    EXPECT_EQ(here(links), at40);

    // A change of the order's field moves the row to its new place.
    links.edit();
    links.field("itemcode").setString("");
    links.post();
    // Taken before the walk, which moves the cursor. Emptied, fill row 21 lands behind the empty
    // rows 0, 3, 7, 10, 13, 17 and 20, at place 7.
    std::int64_t moved = links.recNo();
    std::vector<Seen> after = walk(links);
    EXPECT_EQ(after[static_cast<size_t>(moved)].code, at40.code);
    EXPECT_EQ(after[static_cast<size_t>(moved)].item, "");

    // Rows added by another dataset count at once.
    appendRow(other, {{"katlexcode", "K0"}, {"itemcode", "0"}});
    // "0" sorts behind the empty codes and ahead of the letters, so the last place becomes 60
    // while its row stays the same: fill row 58 with "c", behind row 55 with "C".
    EXPECT_EQ(links.recordCount(), 61);
    links.moveToRecNo(60);
    EXPECT_EQ(links.recNo(), 60);
    links.last();
    EXPECT_EQ(links.recNo(), 60);
    EXPECT_EQ(links.field("itemcode").asString(), "c") << "case-blind order, then the order rows came in";

    // A row that another dataset puts before the current one shifts its position.
    links.moveToRecNo(30);
    Seen at30 = here(links);
    // This second "0" also goes in ahead of place 30, so the same row must now report 31.
    appendRow(other, {{"katlexcode", "K8"}, {"itemcode", "0"}});
    EXPECT_EQ(links.recNo(), 31);
    EXPECT_EQ(here(links), at30);

    // Deleting gives the place to the following row; the count drops.
    links.moveToRecNo(10);
    // Read before the delete, because row 11 is the one that must move up to place 10. The walk
    // ends at the end of the table, hence the second move to 10.
    Seen following = walk(links)[11];
    links.moveToRecNo(10);
    links.deleteRow();
    EXPECT_EQ(links.recNo(), 10);
    EXPECT_EQ(here(links), following);
    // 60 filled, two appended by the other dataset, one deleted.
    EXPECT_EQ(links.recordCount(), 61);
}

TEST_F(FilePositionTest, RowsAnotherProgramCommitsCountAndShiftPositionsAtOnce) {
    Table links(database, "KATLEX");
    links.setIndexFieldNames("itemcode");
    links.open();
    ASSERT_EQ(links.recordCount(), 60);
    // No dataset takes part in this insert, so the count has to notice the commit in the file by
    // itself.
    rawExecute(folder.path() / "links.sqlite", "INSERT INTO KATLEX (katlexcode, itemcode) VALUES ('K9', '00')");
    EXPECT_EQ(links.recordCount(), 61);
    links.moveToRecNo(60);
    EXPECT_EQ(links.recNo(), 60);
    links.last();
    EXPECT_EQ(links.recNo(), 60);
    EXPECT_EQ(links.field("itemcode").asString(), "c");

    links.moveToRecNo(30);
    Seen at30 = here(links);
    // Sorts ahead of the row at place 30, which must then count one place further on without being
    // moved to again.
    rawExecute(folder.path() / "links.sqlite", "INSERT INTO KATLEX (katlexcode, itemcode) VALUES ('K8', '0')");
    EXPECT_EQ(links.recNo(), 31);
    EXPECT_EQ(here(links), at30);
}

TEST_P(PositionTest, ADetailCountsAndPlacesOnlyTheRowsOfItsMastersValue) {
    Table vendors(database, "traven"), links(database, "KATLEX");
    vendors.setIndexFieldNames("altven1");
    vendors.open();
    for (const char* code : {"K1", "K3", "K5"})
        appendRow(vendors, {{"altven1", code}});
    links.setIndexFieldNames("katlexcode");
    links.setMaster(&vendors, "altven1");
    links.open();
    // Moving the master is enough: links is not reopened or refreshed between vendors.
    for (vendors.first(); !vendors.eof(); vendors.next()) {
        SCOPED_TRACE(vendors.field("altven1").asString());
        std::vector<Seen> expected = walk(links);
        ASSERT_EQ(links.recordCount(), static_cast<std::int64_t>(expected.size()));
        for (const Seen& row : expected)
            EXPECT_EQ(row.code, vendors.field("altven1").asString());
        // Positions count within the master's rows, so 5 is the sixth row of this code, not of the
        // table.
        links.moveToRecNo(5);
        EXPECT_EQ(here(links), expected[5]);
        std::vector<std::string> got;
        // The count of 100 is cut at the detail's last row: K1 and K3 have nine rows and give
        // three from place 6, K5 has eight and gives two.
        links.readRows(6, 100, [&](std::int64_t, const std::vector<Value>& values) {
            got.push_back(std::get<std::string>(values[3])); // altcode1
        });
        ASSERT_EQ(got.size(), expected.size() - 6);
    }
}

TEST_P(PositionTest, APendingEditShowsInTheRowsReadByPosition) {
    Table links(database, "KATLEX");
    links.open();
    links.moveToRecNo(3);
    links.edit();
    links.field("altcode3").setString("typed, not posted");
    std::vector<std::string> got;
    links.readRows(0, 60, [&](std::int64_t, const std::vector<Value>& values) {
        // The fill leaves altcode3 unset, and std::get would throw on a null value.
        got.push_back(isNull(values[4]) ? "" : std::get<std::string>(values[4]));
    });
    ASSERT_EQ(got.size(), 60u);
    EXPECT_EQ(got[3], "typed, not posted");
    // The pending text must stand in for its own row alone, and reading must neither post nor
    // cancel the edit.
    EXPECT_EQ(std::count(got.begin(), got.end(), "typed, not posted"), 1);
    EXPECT_EQ(links.state(), TableState::Edit);
}

TEST_P(PositionTest, ABookmarkOfADeletedRowFindsNothingAndTheDatasetStays) {
    Table links(database, "KATLEX");
    links.open();
    // A table that was never opened has no row to mark, so its bookmark tests false.
    EXPECT_FALSE(Table(database, "traven").bookmark());
    links.moveToRecNo(7);
    Bookmark gone = links.bookmark();
    links.deleteRow();
    // The delete has already put the cursor on another row; the failed look-up must leave it
    // there.
    Seen stay = here(links);
    EXPECT_FALSE(links.gotoBookmark(gone));
    EXPECT_EQ(here(links), stay);
}

TEST_P(PositionTest, ObserversLearnWhetherTheRowMovedItsValuesChangedOrTheDataChanged) {
    Table links(database, "KATLEX"), details(database, "TRImport"), vendors(database, "traven");
    links.setIndexFieldNames("itemcode");
    links.open();
    vendors.open();
    details.setMaster(&links, "katlexcode");
    details.open();
    Recorder heard, detailHeard;
    links.addObserver(heard);
    details.addObserver(detailHeard);
    using C = TableChange;
    struct Case {
        const char* what;
        std::function<void()> action;
        std::vector<C> expected;
    };
    // The cases share one table and depend on their order: "edit and assign" leaves its edit open
    // for the next case to post. A post that may move the row in the order tells DataChanged
    // instead of RowChanged. In the last case the two moves are held back and told as one
    // DataChanged when the ControlsDisabled object goes out of scope.
    const Case cases[] = {
        {"next", [&] { links.next(); }, {C::RowMoved}},
        {"prior", [&] { links.prior(); }, {C::RowMoved}},
        {"prior at the first row", [&] { links.first(); links.prior(); }, {C::RowMoved}},
        {"by position", [&] { links.moveToRecNo(33); }, {C::RowMoved}},
        {"locate", [&] { links.locate("altcode1", "12"); }, {C::RowMoved}},
        {"edit and assign", [&] { links.edit(); links.field("altcode3").setString("x"); }, {C::RowChanged, C::RowChanged}},
        {"post outside the order", [&] { links.post(); }, {C::RowChanged}},
        {"post of the order's field", [&] { links.edit(); links.field("itemcode").setString("zz"); links.post(); },
         {C::RowChanged, C::RowChanged, C::DataChanged}},
        {"cancel", [&] { links.edit(); links.cancel(); }, {C::RowChanged, C::RowChanged}},
        {"delete", [&] { links.deleteRow(); }, {C::DataChanged}},
        {"refresh", [&] { links.refresh(); }, {C::DataChanged}},
        {"order", [&] { links.setIndexFieldNames("katlexcode"); }, {C::DataChanged}},
        {"a run", [&] { ControlsDisabled quiet(links); links.next(); links.next(); }, {C::DataChanged}},
    };
    for (const Case& c : cases) {
        // Drops what earlier cases told, so each comparison covers one action.
        heard.heard.clear();
        c.action();
        EXPECT_EQ(heard.heard, c.expected) << c.what;
    }
    // A detail hears its whole data change when its master moves to another value.
    links.first();
    // The table is now ordered by katlexcode and stands on K0, so locating K4 changes the master
    // value. TRImport holds no rows, which shows that the notice does not depend on finding any.
    detailHeard.heard.clear();
    links.locate("katlexcode", "K4");
    EXPECT_EQ(detailHeard.heard, std::vector<C>{C::DataChanged});
    // Unhooked while both recorders still exist; declared after the tables, they are destroyed
    // before them.
    links.removeObserver(heard);
    details.removeObserver(detailHeard);
}

TEST_P(PositionTest, ACursorOpenedAndClosedForEveryRowOfAnEditingWalkSeesEveryPost) {
    // The fill runs' pattern: the walking dataset edits and posts, a second one over the same table
    // opens, looks up and closes again per row.
    Table links(database, "KATLEX"), lookUp(database, "KATLEX");
    lookUp.setIndexFieldNames("itemcode");
    links.open();
    int rows = 0, taken = 0;
    // links has no order field set, so posting a new itemcode does not move the row within the
    // walk. Counting in the loop head includes the rows that leave through continue.
    for (links.first(); !links.eof(); links.next(), ++rows) {
        std::string candidate = "I" + links.field("katlexcode").asString();
        lookUp.open();
        // The first row of K0 finds no "IK0" and takes it; later K0 rows must find it through the
        // newly opened cursor. A stale view would let more than seven rows take a code.
        bool exists = lookUp.locate("itemcode", candidate);
        lookUp.close();
        if (exists)
            continue;
        links.edit();
        links.field("itemcode").setString(candidate);
        links.post();
        ++taken;
    }
    EXPECT_EQ(rows, 60);
    EXPECT_EQ(taken, 7) << "one row per code; the later rows of a code found the earlier post";
    lookUp.open();
    EXPECT_EQ(lookUp.recordCount(), 60);
    EXPECT_TRUE(lookUp.locate("itemcode", "IK6"));
}

// Runs each TEST_P once per listed engine, with the engine's name in the test name.
// FilePositionTest uses TEST_F and stays on SQLite files.
INSTANTIATE_TEST_SUITE_P(Backends, PositionTest, ::testing::ValuesIn(pond::db::fixture::datasetBackends()),
                         pond::db::fixture::backendName);
