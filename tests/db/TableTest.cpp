#include "DbFixture.h"

#include "platform/core/Errors.h"
#include "platform/core/ShortDate.h"
#include "platform/db/sqlite/DataFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace pond::db;
using pond::db::fixture::DatasetTest;
using pond::db::fixture::DbTest;

namespace {

// Moves the table itself and leaves it at its end, so a caller that needs a certain row afterwards
// must move there again. The values come in the table's current order and only from the rows it
// shows, which is why the tests use it to check index order and master links too.
std::vector<std::string> walk(Table& table, const char* fieldName) {
    std::vector<std::string> seen;
    for (table.first(); !table.eof(); table.next())
        seen.push_back(table.field(fieldName).asString());
    return seen;
}

// Reads through a connection of its own, so it sees only what other connections have committed.
// Read-only mode also keeps it from creating a missing file. The result stays -1 when the
// statement fails or gives no row, which no expected count can match.
std::int64_t rawCount(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::int64_t result = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        result = sqlite3_column_int64(statement, 0);
    // A failed prepare leaves the statement null, and finalizing null does nothing, so one
    // clean-up path serves success and failure.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// Counts notifications whatever their kind, so a test can tell silence from one combined notice or
// several.
struct CountingObserver : TableObserver {
    int heard = 0;
    void tableChanged(Table&, TableChange) override { ++heard; }
};

} // namespace

// ---------------------------------------------------------------- values on assignment

TEST_P(DatasetTest, AssignmentCutsRoundsAndChecksAsTheFieldTypeSays) {
    // The day cases are written day first: 31/12/2026 would have no valid month if read the other
    // way round.
    pond::setShortDateFormat("dd/mm/yyyy");
    struct Case {
        const char* field;
        std::string text;
        std::string stored; // as asString shows it; "!" for refused
    };
    // Three rules show in the results. Text is cut: 16 letters become the first 12. A cost is
    // rounded to four decimals with halves away from zero, so 2.00005 gives 2.0001 and 0.00004
    // gives 0. The range is checked after rounding: 99999999999.99999 would become 100000000000,
    // one digit too many before the point, and is refused, while 99999999999.9999 fits. The last
    // case passes its length because the constructor would otherwise stop at the zero byte.
    const Case cases[] = {
        {"name", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
        {"name", "short", "short"},
        {"name", "", ""},
        {"cost", "2.00005", "2.0001"},
        {"cost", "-1.23456", "-1.2346"},
        {"cost", "0.00004", "0"},
        {"cost", "99999999999.9999", "99999999999.9999"},
        {"cost", "99999999999.99999", "!"},
        {"cost", "123456789012", "!"},
        {"price", "1e3", "1000"},
        {"price", " 2.5 ", "2.5"},
        {"price", "abc", "!"},
        {"price", "1.5x", "!"},
        {"price", "nan", "!"},
        {"count", "2147483647", "2147483647"},
        {"count", "2147483648", "!"},
        {"count", "1.5", "!"},
        {"small", "-32768", "-32768"},
        {"small", "32768", "!"},
        {"method", "65535", "65535"},
        {"method", "65536", "!"},
        {"method", "-1", "!"},
        {"flag", "true", "True"},
        {"flag", "maybe", "!"},
        {"day", "31/12/2026", "31/12/2026"},
        {"day", "31/02/2026", "!"},
        {"moment", "23:59:58", "23:59:58"},
        {"moment", "24:00:00", "!"},
        {"name", std::string("ab\0cd", 5), "!"},
    };
    Table sample(database, "Sample");
    sample.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.text);
        sample.append();
        std::string field = c.field;
        // A valid value goes in first so that a refused one has something to leave untouched.
        // Dates and times need a starting value of their own form; the other types all take "1".
        sample.field(c.field).setString(field == "day" ? "01/01/2026" : field == "moment" ? "01:02:03" : "1");
        std::string before = sample.field(c.field).asString();
        if (std::string(c.stored) == "!") {
            EXPECT_THROW(sample.field(c.field).setString(c.text), pond::Error);
            EXPECT_EQ(sample.field(c.field).asString(), before);
            // The row is still being inserted after a refusal. Cancelling drops it, so the next
            // case starts its append from a clean state.
            sample.cancel();
            continue;
        }
        sample.field(c.field).setString(c.text);
        EXPECT_EQ(sample.field(c.field).asString(), c.stored);
        sample.post();
        sample.refresh(); // as read back from the file
        EXPECT_EQ(sample.field(c.field).asString(), c.stored);
    }
    // Goes back to month-first order, as the format would otherwise stay day-first for whatever
    // runs next in this process.
    pond::setShortDateFormat("mm/dd/yyyy");
}

TEST_P(DatasetTest, TypedAssignmentsRoundOrRefuseAndNullIsNotZero) {
    Table sample(database, "Sample");
    sample.open();
    sample.append();
    sample.field("name").setString("row");
    sample.field("price").setFloat(0.0);
    // Lies halfway between two values of four decimals and has to come out as 1.2346, the same
    // rule the text assignments follow.
    sample.field("cost").setFloat(1.23455);
    sample.field("method").setInteger(7);
    sample.field("flag").setBoolean(false);
    sample.field("day").setDate({2026, 2, 28});
    EXPECT_THROW(sample.field("price").setFloat(INFINITY), pond::Error);
    EXPECT_THROW(sample.field("method").setInteger(70000), pond::Error);
    // 2026 is no leap year, so the 29th is refused although the 28th was just accepted. Each
    // refused call here must leave the earlier value in place, which the checks after the post
    // rely on.
    EXPECT_THROW(sample.field("day").setDate({2026, 2, 29}), pond::Error);
    EXPECT_THROW(sample.field("flag").setFloat(1.0), pond::Error);
    sample.post();
    sample.refresh();

    // The price was set to zero and the count never assigned. Both read as 0 through the number
    // getters, so only isNull tells them apart.
    EXPECT_FALSE(sample.field("price").isNull());
    EXPECT_EQ(sample.field("price").asFloat(), 0.0);
    EXPECT_TRUE(sample.field("count").isNull());
    EXPECT_EQ(sample.field("count").asInteger(), 0);
    EXPECT_DOUBLE_EQ(sample.field("cost").asFloat(), 1.2346);
    EXPECT_EQ(sample.field("method").asInteger(), 7);
    EXPECT_FALSE(sample.field("flag").isNull());
    EXPECT_EQ(sample.field("day").asDate(), (pond::Date{2026, 2, 28}));
    // Looks past the dataset at the stored form: the date as ISO text, the zero as a number and
    // the unassigned count as a real NULL. The other kind of backend has no such file to open.
    if (onFiles())
        EXPECT_EQ(rawCount(folder.path() / "sample.sqlite",
                           "SELECT count(*) FROM Sample WHERE day = '2026-02-28' AND price = 0 AND count IS NULL"),
                  1);

    sample.edit();
    sample.field("price").clear();
    sample.post();
    EXPECT_TRUE(sample.field("price").isNull());
}

TEST_P(DatasetTest, BadValuesGiveAClearErrorAndLeaveTheTableIntact) {
    Table sample(database, "Sample");
    sample.open();
    appendRow(sample, {{"name", "kept"}, {"price", "1.5"}});

    const std::string huge(10 * 1024 * 1024, 'x');
    sample.edit();
    EXPECT_THROW(sample.field("price").setString(huge), pond::Error);
    try {
        sample.field("price").setString("twelve");
    } catch (const pond::Error& error) {
        // The message must name the field and quote the refused text, so that a user with many
        // fields on screen can find the bad one.
        EXPECT_NE(std::string(error.what()).find("price"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("\"twelve\" is not a number"), std::string::npos) << error.what();
    }
    // The explicit length carries the zero byte into the string; without it the value would be a
    // harmless "ke". The refusal must also leave the edit open, as the next check shows.
    EXPECT_THROW(sample.field("name").setString(std::string("ke\0pt", 5)), pond::Error);
    EXPECT_EQ(sample.state(), TableState::Edit);
    sample.field("name").setString(huge); // cut to its 12 characters, as every long value
    EXPECT_EQ(sample.field("name").asString(), std::string(12, 'x'));
    sample.cancel();

    EXPECT_FALSE(sample.locate("name", huge));
    // A key that the field's type cannot hold is an error, not a miss: false is kept for
    // well-formed keys that no row has, as with the long name above.
    EXPECT_THROW(sample.locate("price", "twelve"), pond::Error);
    EXPECT_THROW(sample.locate("name", std::string("a\0b", 3)), pond::Error);

    EXPECT_EQ(sample.recordCount(), 1);
    // Reads the row again from the store, to show that neither the refused values nor the
    // cancelled long name got there.
    sample.refresh();
    EXPECT_EQ(sample.field("name").asString(), "kept");
    EXPECT_EQ(sample.field("price").asFloat(), 1.5);
}

TEST_P(DatasetTest, AssigningOutsideAnEditIsRefused) {
    Table links(database, "KATLEX");
    links.open();
    EXPECT_THROW(links.field("itemcode").setString("X"), pond::Error);
    EXPECT_THROW(links.field("nosuchfield"), pond::Error);
    // The field exists, but no index is declared on it. An order can only be chosen where an index
    // backs it, so this is refused like an unknown name.
    EXPECT_THROW(links.setIndexFieldNames("altcode1"), pond::Error);
    EXPECT_THROW(links.setIndexName("nosuchindex"), pond::Error);
}

// ---------------------------------------------------------------- finding

TEST_P(DatasetTest, ExactKeyLookUpKeepsCaseWhereLocateIgnoresIt) {
    Table links(database, "KATLEX");
    links.open();
    appendRow(links, {{"katlexcode", "ABC123-00001"}, {"itemcode", "Pipe-10"}});
    appendRow(links, {{"katlexcode", "ABC123-00002"}, {"itemcode", "VALVE"}});

    struct Case {
        const char* order;
        const char* field;
        const char* key;
        bool found;
    };
    const Case lookUps[] = {
        {"katlexcode", "katlexcode", "ABC123-00002", true},
        {"katlexcode", "katlexcode", "abc123-00002", false}, // a case-sensitive index
        {"katlexcode", "katlexcode", "ABC123-0000", false},  // whole value only
        {"itemcode", "itemcode", "pipe-10", true},           // an index that ignores case
        {"itemcode", "itemcode", "PIPE-10 ", false},
    };
    for (const Case& c : lookUps) {
        SCOPED_TRACE(std::string(c.order) + " = " + c.key);
        links.setIndexFieldNames(c.order);
        // Row ABC123-00001 comes first in both orders used here, so after a miss its code proves
        // that gotoKey did not move the table.
        links.first();
        links.setKey();
        links.field(c.field).setString(c.key);
        EXPECT_EQ(links.gotoKey(), c.found);
        if (c.found)
            EXPECT_TRUE(equalsIgnoringCase(links.field(c.field).asString(), c.key));
        else
            EXPECT_EQ(links.field("katlexcode").asString(), "ABC123-00001"); // stays where it was
    }

    links.setIndexFieldNames("katlexcode");
    // locate ignores letter case even on a field whose index is case-sensitive, so the key that
    // gotoKey missed above is found here. It also searches fields other than the one the table is
    // ordered by.
    EXPECT_TRUE(links.locate("katlexcode", "abc123-00002"));
    EXPECT_EQ(links.field("itemcode").asString(), "VALVE");
    EXPECT_TRUE(links.locate("itemcode", "PIPE-10"));
    EXPECT_EQ(links.field("katlexcode").asString(), "ABC123-00001");
    // Only case is forgiven: a trailing blank counts as a character, and the beginning of a value
    // is not enough.
    EXPECT_FALSE(links.locate("itemcode", "PIPE-10 "));
    EXPECT_FALSE(links.locate("itemcode", "PIPE"));
}

// Accented letters as code page 1252 bytes: \xC9 and \xE9 are the capital and small e acute.
TEST_P(DatasetTest, LocateAndIndexesThatIgnoreCaseFoldTheCodePagesLettersToo) {
    Table links(database, "KATLEX");
    links.open();
    appendRow(links, {{"katlexcode", "1"}, {"itemcode", "\xC9LAN-Z"}});
    appendRow(links, {{"katlexcode", "2"}, {"itemcode", "ELAN-A"}});
    appendRow(links, {{"katlexcode", "3"}, {"itemcode", "\xE9lan-a"}});

    links.setIndexFieldNames("katlexcode");
    EXPECT_TRUE(links.locate("itemcode", "\xE9LAN-z"));
    EXPECT_EQ(links.field("katlexcode").asString(), "1");
    EXPECT_FALSE(links.locate("itemcode", "elan-z")); // an accent is no letter case

    // E sorts before its accented form, so row 2 leads. Rows 3 and 1 start with the same letter
    // once case is folded, and then "a" against "z" decides. Comparing raw bytes would put the
    // capital \xC9 of row 1 before the small \xE9 of row 3.
    links.setIndexFieldNames("itemcode");
    EXPECT_EQ(walk(links, "katlexcode"), (std::vector<std::string>{"2", "3", "1"}));
    links.setKey();
    // Differs in case from row 3 in both the accented letter and the last one, so the key search
    // must fold letters by the same rule as the index order.
    links.field("itemcode").setString("\xC9lan-A");
    ASSERT_TRUE(links.gotoKey());
    EXPECT_EQ(links.field("katlexcode").asString(), "3");
}

// The file's user_version holds the fingerprint of the case rule its indexes were built with. When
// it differs from this machine's, opening must rebuild the index and stamp the file anew; with the
// old index in place, walks and key searches would follow an order that no longer fits the
// comparison. The second stamp differs from the current one for certain, since xor with a nonzero
// number changes it.
TEST(DataFile, AnIndexBuiltByAnotherLetterCaseRuleIsBuiltAgainOnOpening) {
    // 0: SQLite's own ASCII-only NOCASE built it; otherwise the rule of a machine with another code page.
    for (int builtBy : {0, pond::caseRuleFingerprint() ^ 0x5a5a}) {
        SCOPED_TRACE(builtBy);
        fixture::TempFolder folder;
        folder.write("FILE.DDF", fixture::linkStoreFiles);
        folder.write("FIELD.DDF", fixture::linkStoreFields);
        folder.write("INDEX.DDF", fixture::linkStoreIndexes);
        {
            // The file is made by hand before any Database touches it, and closed again at the end
            // of the block, so that the table's opening meets a finished file.
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open((folder.path() / "links.sqlite").string().c_str(), &raw), SQLITE_OK);
            // The index names are quoted because they contain a dot. The last text is split into
            // two literals because a hex escape takes every hex digit after it: written in one
            // piece, the "a" would become part of \xE9.
            const char* sql = "CREATE TABLE KATLEX (UseCODE INTEGER, itemcode TEXT, katlexcode TEXT, altcode1 TEXT, altcode3 TEXT);"
                              "CREATE INDEX \"KATLEX.katlex_0\" ON KATLEX (katlexcode);"
                              "CREATE INDEX \"KATLEX.katlex_1\" ON KATLEX (itemcode COLLATE NOCASE);"
                              "INSERT INTO KATLEX (katlexcode, itemcode) VALUES ('1', 'x\xC9Z'), ('2', 'x\xE9" "a');";
            EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            std::string stamp = "PRAGMA user_version = " + std::to_string(builtBy);
            EXPECT_EQ(sqlite3_exec(raw, stamp.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(raw);
        }
        Database database(AliasFolders{folder.path(), folder.path()});
        Table links(database, "KATLEX");
        links.setIndexFieldNames("itemcode");
        links.open();
        // SQLite's own NOCASE put \xC9 before \xE9; folded, "xéa" comes before "xéz".
        EXPECT_EQ(walk(links, "katlexcode"), (std::vector<std::string>{"2", "1"}));
        links.close();
        EXPECT_EQ(rawCount(folder.path() / "links.sqlite", "PRAGMA user_version"), pond::caseRuleFingerprint());
    }
}

TEST_P(DatasetTest, AKeyLongerThanItsFieldIsCutLikeAnAssignment) {
    Table vendors(database, "traven");
    vendors.setIndexFieldNames("katlexven");
    vendors.open();
    appendRow(vendors, {{"katlexven", "Thirty-five characters of a name....."}, {"altven1", "ABC123"}});
    EXPECT_EQ(vendors.field("katlexven").asString(), "Thirty-fiv");
    vendors.setKey();
    // The key is cut to the field's ten characters just as the stored name was, giving
    // "THIRTY-FIV" against "Thirty-fiv", and the index ignores case. Left uncut, the key could
    // never equal a stored value.
    vendors.field("katlexven").setString("THIRTY-FIVE characters, otherwise different");
    EXPECT_TRUE(vendors.gotoKey());
    EXPECT_EQ(vendors.field("altven1").asString(), "ABC123");
}

TEST_P(DatasetTest, AnEmptyKeyFindsTheRowsWithoutAValue) {
    Table vendors(database, "traven");
    vendors.setIndexFieldNames("TSvendor");
    vendors.open();
    appendRow(vendors, {{"TSvendor", "       123"}, {"katlexven", "Linked"}});
    appendRow(vendors, {{"katlexven", "Unlinked"}});
    vendors.setKey();
    // An empty text as key means "no value" and must match the row whose TSvendor was never
    // assigned. The second search, with the number padded to its full ten characters, shows that a
    // filled key still finds its own row.
    vendors.field("TSvendor").setString("");
    ASSERT_TRUE(vendors.gotoKey());
    EXPECT_EQ(vendors.field("katlexven").asString(), "Unlinked");
    vendors.setKey();
    vendors.field("TSvendor").setString("       123");
    ASSERT_TRUE(vendors.gotoKey());
    EXPECT_EQ(vendors.field("katlexven").asString(), "Linked");
}

// ---------------------------------------------------------------- walking

TEST_P(DatasetTest, WalksFollowTheIndexOrderBothWaysWithEmptyAndEqualKeys) {
    // Enough rows for several windows; names repeat in other letter case and some are empty.
    Table sample(database, "Sample");
    sample.open();
    struct Key {
        std::string name;
        std::string count;
        int number;
    };
    std::vector<Key> keys;
    const char* names[] = {"beta", "", "Alpha", "BETA", "alpha", "gamma", ""};
    // The three cycles of 7, 5 and 3 mix equal names, missing counts and full ties. Rows 1 and
    // 106, for example, both have an empty name and count 1, so only the order of insertion
    // separates them. The row number goes into "small" as the mark by which rows are told apart.
    for (int i = 0; i < 140; ++i) {
        Key key{names[i % 7], i % 5 == 0 ? "" : std::to_string(i % 3), i};
        keys.push_back(key);
        appendRow(sample, {{"name", key.name}, {"count", key.count}, {"small", std::to_string(i)}});
    }
    auto lowerOf = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // Empty sorts first; then the name ignoring case, then count, then the order of insertion.
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        // False sorts before true, so the "not empty" flag in front of each value puts empty ones
        // first. The 0 for a missing count is only a filler: the flag before it has already
        // decided against any real number.
        auto rank = [&](const Key& k) {
            return std::tuple(!k.name.empty(), lowerOf(k.name), !k.count.empty(), k.count.empty() ? 0 : std::stoi(k.count));
        };
        return rank(a) < rank(b);
    });
    std::vector<std::string> expected;
    for (const Key& key : keys)
        expected.push_back(std::to_string(key.number));

    EXPECT_EQ(walk(sample, "small"), expected);
    std::vector<std::string> scanned;
    Field& small = sample.field("small");
    // A scan hands over raw values in the order of the requested fields, not text. They are
    // converted by the field's definition so that they can be compared with what asString gave
    // during the walk.
    sample.scan({&small}, [&](const std::vector<Value>& values) { scanned.push_back(convert::toText(small.def(), values[0])); });
    EXPECT_EQ(scanned, expected);

    std::vector<std::string> backward;
    // Reaching the first row does not yet end the loop: bof turns true when prior finds nothing
    // before it, so the first row is recorded as well.
    for (sample.last(); !sample.bof(); sample.prior())
        backward.push_back(sample.field("small").asString());
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected);

    sample.first();
    // Goes from position 0 to 10, then back 3 to 7. The step of 1000 stops at the last row, index
    // 139, and sets eof instead of leaving the table without a row.
    sample.moveBy(10);
    EXPECT_EQ(sample.field("small").asString(), expected[10]);
    sample.moveBy(-3);
    EXPECT_EQ(sample.field("small").asString(), expected[7]);
    sample.moveBy(1000);
    EXPECT_TRUE(sample.eof());
    EXPECT_EQ(sample.field("small").asString(), expected.back());
    EXPECT_EQ(sample.recordCount(), 140);
}

// A unique index lets empty keys repeat: rows of one such key, and rows past a key whose later
// segment is empty, still follow in the order they were added, in walks from anywhere and in a
// look-up of the key; a whole key of values is one row. The row added first of two with one key
// is moved in the file by an edit, so the file's own order differs from the order of adding.
TEST_P(DatasetTest, AUniqueOrderKeepsRowsOfOneEmptyKeyInTheOrderTheyWereAdded) {
    fixture::TempFolder pairs;
    pairs.write("FILE.DDF", "Pair pair.sqlite\n");
    pairs.write("FIELD.DDF", "Pair a string(6)\nPair b string(6)\nPair n integer\nPair m integer\n");
    pairs.write("INDEX.DDF", "Pair pair_ab unique case a b\nPair pair_m unique case m\n");
    Database store(AliasFolders{pairs.path(), pairs.path()}, rowsLocation());
    store.createTable("Pair");
    Table rows(store, "Pair");
    rows.setIndexName("pair_ab");
    rows.open();
    // n: the order of adding; m: empty on every other row.
    const std::vector<std::pair<std::string, std::string>> added{
        {"B", "Q"}, {"B", ""}, {"A", "Z"}, {"C", ""}, {"", ""}, {"B", "X"}, {"", ""}, {"C", ""}};
    for (size_t i = 0; i < added.size(); ++i) {
        rows.append();
        rows.field("a").setString(added[i].first);
        rows.field("b").setString(added[i].second);
        rows.field("n").setInteger(static_cast<std::int64_t>(i + 1));
        if (i % 2 == 0)
            rows.field("m").setInteger(static_cast<std::int64_t>(100 - i));
        rows.post();
    }
    rows.setKey();
    rows.field("a").setString("B");
    rows.field("b").setString("Q");
    ASSERT_TRUE(rows.gotoKey());
    rows.edit();
    rows.field("b").setString(""); // now (B, empty) like row 2, added after it
    rows.post();

    auto walkFrom = [&](const std::string& a, const std::string& b) {
        rows.setKey();
        rows.field("a").setString(a);
        rows.field("b").setString(b);
        std::vector<std::string> seen;
        if (!rows.gotoKey())
            return seen;
        for (; !rows.eof(); rows.next())
            seen.push_back(rows.field("n").asString());
        return seen;
    };
    const std::vector<std::string> all{"5", "7", "3", "1", "2", "6", "4", "8"};
    EXPECT_EQ(walk(rows, "n"), all);
    std::vector<std::string> backward;
    for (rows.last(); !rows.bof(); rows.prior())
        backward.push_back(rows.field("n").asString());
    EXPECT_EQ(backward, std::vector<std::string>(all.rbegin(), all.rend()));
    EXPECT_EQ(walkFrom("A", "Z"), std::vector<std::string>(all.begin() + 2, all.end()));
    EXPECT_EQ(walkFrom("B", "X"), std::vector<std::string>(all.begin() + 5, all.end()));
    EXPECT_EQ(walkFrom("B", ""), std::vector<std::string>(all.begin() + 3, all.end())) << "the first added of (B, empty)";
    EXPECT_EQ(walkFrom("", ""), all);
    EXPECT_TRUE(walkFrom("B", "Y").empty());

    // One segment: the empty values first in the order of adding, then each value once.
    rows.setIndexName("pair_m");
    EXPECT_EQ(walk(rows, "n"), (std::vector<std::string>{"2", "4", "6", "8", "7", "5", "3", "1"}));
    rows.setKey();
    rows.field("m").setInteger(96);
    ASSERT_TRUE(rows.gotoKey());
    std::vector<std::string> rest;
    for (; !rows.eof(); rows.next())
        rest.push_back(rows.field("n").asString());
    EXPECT_EQ(rest, (std::vector<std::string>{"5", "3", "1"}));
    rows.setKey();
    rows.field("m").setString("");
    ASSERT_TRUE(rows.gotoKey());
    EXPECT_EQ(rows.field("n").asString(), "2");
}

TEST_P(DatasetTest, EndAndBeginningOfAnEmptyAndAOneRowTable) {
    Table links(database, "KATLEX");
    links.open();
    EXPECT_TRUE(links.eof());
    EXPECT_TRUE(links.bof());
    EXPECT_TRUE(links.isEmpty());
    // Moving in an empty table is allowed and changes nothing, while deleting is refused, since
    // there is no row to delete.
    links.next();
    links.prior();
    EXPECT_TRUE(links.eof() && links.bof());
    EXPECT_THROW(links.deleteRow(), pond::Error);

    appendRow(links, {{"katlexcode", "A"}});
    links.first();
    EXPECT_TRUE(links.bof());
    EXPECT_FALSE(links.eof());
    // There is no second row, so this only sets eof. The single row stays current and its fields
    // can still be read.
    links.next();
    EXPECT_TRUE(links.eof());
    EXPECT_EQ(links.field("katlexcode").asString(), "A");
}

TEST_P(DatasetTest, DeletingTheCurrentRowWhileWalkingVisitsEveryOtherRowOnce) {
    Table links(database, "KATLEX");
    links.open();
    for (int i = 0; i < 40; ++i)
        appendRow(links, {{"katlexcode", "K" + std::to_string(100 + i)}, {"UseCODE", std::to_string(i % 2)}});

    std::vector<std::string> kept;
    links.first();
    while (!links.eof()) {
        // A delete already brings the following row into place, so only the kept rows call next.
        // Calling it after a delete too would skip one: with K101 gone the table stands on K102,
        // and next would pass on to K103.
        if (links.field("UseCODE").asInteger() == 1) {
            links.deleteRow();
        } else {
            kept.push_back(links.field("katlexcode").asString());
            links.next();
        }
    }
    EXPECT_EQ(kept.size(), 20u);
    EXPECT_EQ(walk(links, "katlexcode"), kept);

    // The last kept row is K138. After its deletion the table falls back to K136, which is
    // kept[18] of 20, and reports eof because nothing follows it.
    links.last();
    links.deleteRow(); // the last row: the new last row, at the end
    EXPECT_TRUE(links.eof());
    EXPECT_EQ(links.field("katlexcode").asString(), kept[kept.size() - 2]);

    links.first();
    // Ends because each delete leaves another row current until none is left. No move is needed in
    // between.
    while (!links.isEmpty())
        links.deleteRow();
    EXPECT_TRUE(links.eof() && links.bof());
    EXPECT_EQ(links.recordCount(), 0);
}

TEST_P(DatasetTest, AnAfterPostHandlerMayDeleteThePostedRowDuringAWalk) {
    Table links(database, "KATLEX");
    // Runs inside post, while the caller is still in the middle of its walk. It also runs for each
    // appended row, which survives because its codes are filled.
    links.afterPost = [](Table& table) {
        bool empty = true;
        for (const char* name : {"itemcode", "katlexcode", "altcode1", "altcode3"})
            empty = empty && table.field(name).asString().empty();
        if (empty)
            table.deleteRow();
    };
    links.open();
    for (const char* code : {"A", "B", "C", "D"})
        appendRow(links, {{"katlexcode", code}, {"altcode1", code}});

    std::vector<std::string> visited;
    links.first();
    while (!links.eof()) {
        std::string code = links.field("katlexcode").asString();
        visited.push_back(code);
        if (code == "B") {
            links.edit();
            links.field("katlexcode").clear();
            links.field("altcode1").clear();
            // The emptied row moves to the front of the order; the handler deletes it there, and
            // the dataset stands on the row that follows it, the first one.
            links.post();
            EXPECT_EQ(links.field("katlexcode").asString(), "A");
            EXPECT_EQ(links.state(), TableState::Browse);
        }
        // From A this leads to C, because B no longer exists. The walk therefore neither repeats a
        // row nor loses one, although the post sent it back to the start.
        links.next();
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(walk(links, "katlexcode"), (std::vector<std::string>{"A", "C", "D"}));
}

// ---------------------------------------------------------------- editing and events

TEST_P(DatasetTest, ARefusedValueLeavesTheOldOneAndTheEditOpen) {
    Table links(database, "KATLEX");
    std::vector<std::string> changes;
    // The validator already sees the new value through asString, so it can judge it in place.
    // Throwing makes the field take back the old value, and the edit goes on. Both handlers are
    // attached before the table is open.
    links.field("itemcode").onValidate = [](Field& field) {
        if (field.asString() == "TAKEN")
            throw pond::Error("You cannot link the same TS item code to multiple items");
    };
    links.field("itemcode").onChange = [&](Field& field) { changes.push_back(field.asString()); };
    links.open();
    appendRow(links, {{"katlexcode", "A"}, {"itemcode", "OLD"}});

    links.edit();
    try {
        links.field("itemcode").setString("TAKEN");
        ADD_FAILURE() << "the value was taken";
    } catch (const pond::Error& error) {
        EXPECT_STREQ(error.what(), "You cannot link the same TS item code to multiple items");
    }
    EXPECT_EQ(links.state(), TableState::Edit);
    EXPECT_EQ(links.field("itemcode").asString(), "OLD");
    links.post();
    links.refresh();
    EXPECT_EQ(links.field("itemcode").asString(), "OLD");
    // The single entry comes from the append. A refused value never reaches onChange, and neither
    // posting nor refreshing counts as a change.
    EXPECT_EQ(changes, (std::vector<std::string>{"OLD"}));
}

TEST_P(DatasetTest, AnOnChangeHandlerMayRewriteItsOwnField) {
    Table vendors(database, "traven");
    vendors.field("TSvendor").onChange = [](Field& field) {
        std::string value = field.asString();
        // Pads a plain number on the left, "123" getting seven blanks in front. The result has ten
        // characters and fails the length test, so the handler's own assignment cannot set off an
        // endless chain of rewrites.
        if (!value.empty() && value.size() < 10 && value.find_first_not_of("0123456789") == std::string::npos)
            field.setString(std::string(10 - value.size(), ' ') + value);
    };
    vendors.open();
    appendRow(vendors, {{"katlexven", "Maker"}, {"TSvendor", "123"}});
    EXPECT_EQ(vendors.field("TSvendor").asString(), "       123");
}

TEST_P(DatasetTest, AnInsertGuardsSilentAbortLeavesTheDatasetAsItWas) {
    Table links(database, "KATLEX");
    links.open();
    appendRow(links, {{"katlexcode", "A"}});
    bool allowed = false;
    links.beforeInsert = [&](Table&) {
        if (!allowed)
            throw pond::SilentAbort();
    };
    CountingObserver observer;
    links.addObserver(observer);

    // The guard runs before the table leaves its row, so the exception passes through with state,
    // position and observers untouched. The edit and cancel that follow show that the table can
    // still be used.
    EXPECT_THROW(links.append(), pond::SilentAbort);
    EXPECT_EQ(links.state(), TableState::Browse);
    EXPECT_EQ(links.field("katlexcode").asString(), "A");
    EXPECT_EQ(observer.heard, 0);
    links.edit();
    links.cancel();
    EXPECT_EQ(links.recordCount(), 1);

    allowed = true;
    appendRow(links, {{"katlexcode", "B"}});
    EXPECT_EQ(links.recordCount(), 2);
    // The observer was declared after the table and is destroyed before it, so it has to be taken
    // off first.
    links.removeObserver(observer);
}

TEST_P(DatasetTest, ARequiredFieldRefusesThePostUntilItHasAValue) {
    Table items(database, "TRImport");
    items.open();
    items.append();
    items.field("MfrName").setString("Maker");
    EXPECT_THROW(items.post(), pond::Error);
    // A refused post keeps the insert open with the values typed so far. Adding the missing UPC is
    // enough, and the maker need not be entered again.
    EXPECT_EQ(items.state(), TableState::Insert);
    items.field("UPC").setString("ABC123-00001");
    items.post();
    EXPECT_EQ(items.recordCount(), 1);

    items.edit();
    // The rule holds for existing rows too. Cancelling brings back the stored value, which the
    // refused post did not overwrite.
    items.field("UPC").clear();
    EXPECT_THROW(items.post(), pond::Error);
    items.cancel();
    EXPECT_EQ(items.field("UPC").asString(), "ABC123-00001");
}

TEST_P(DatasetTest, ANewRowGivesItsRequiredNumbersAndLogicalsTheirEmptyValue) {
    pond::setShortDateFormat("dd/mm/yyyy");
    Table rows(database, "Required");
    rows.open();
    rows.append();
    EXPECT_FALSE(rows.modified()); // the defaults alone are no change: a move adds nothing
    rows.first();
    EXPECT_EQ(rows.recordCount(), 0);

    rows.append();
    rows.field("code").setString("A");
    EXPECT_THROW(rows.post(), pond::Error); // a required date has no empty value of its own
    // The failed post left the insert open, so supplying the date completes the same row.
    rows.field("day").setString("01/02/2026");
    rows.post();
    struct Expected {
        const char* field;
        std::string text;
        bool null;
    };
    // The required numbers and the logical are stored as real zero and False, while note and extra
    // stay null. An empty text alone would not prove that, so both the text and isNull are
    // compared.
    const Expected expected[] = {{"flag", "False", false}, {"count", "0", false}, {"method", "0", false},
                                 {"price", "0", false},    {"cost", "0", false},  {"note", "", true},
                                 {"extra", "", true}};
    rows.refresh();
    for (const Expected& e : expected) {
        EXPECT_EQ(rows.field(e.field).asString(), e.text) << e.field;
        EXPECT_EQ(rows.field(e.field).isNull(), e.null) << e.field;
    }

    rows.edit();
    rows.field("flag").clear(); // emptied on purpose, a required field refuses again
    EXPECT_THROW(rows.post(), pond::Error);
    rows.cancel();
}

TEST_P(DatasetTest, EditingAnEmptyDatasetInserts) {
    Table links(database, "KATLEX");
    links.open();
    // With no row to change, edit starts a new one. A caller that goes on to assign and post needs
    // no special case for an empty table.
    links.edit();
    EXPECT_EQ(links.state(), TableState::Insert);
    links.field("katlexcode").setString("NEW");
    links.post();
    EXPECT_EQ(links.recordCount(), 1);
}

TEST_P(DatasetTest, AUniqueIndexRefusesADuplicateAndKeepsTheInsertOpen) {
    Table items(database, "TRImport");
    items.open();
    appendRow(items, {{"UPC", "ABC123-00001"}});
    items.append();
    items.field("UPC").setString("ABC123-00001");
    // The duplicate shows only when the row is written, so the assignment passes and post is what
    // throws. The insert stays open for a correction; cancel gives it up and leaves the first row
    // alone.
    EXPECT_THROW(items.post(), pond::Error);
    EXPECT_EQ(items.state(), TableState::Insert);
    items.cancel();
    EXPECT_EQ(items.recordCount(), 1);
}

TEST_P(DatasetTest, MovingPostsAPendingEditAndAnUntouchedAppendAddsNothing) {
    Table links(database, "KATLEX");
    links.open();
    appendRow(links, {{"katlexcode", "A"}});
    appendRow(links, {{"katlexcode", "B"}});
    links.first();
    links.edit();
    links.field("itemcode").setString("IT");
    // Nothing calls post here: leaving the row does it. The changed item is then found on coming
    // back.
    links.next();
    links.first();
    EXPECT_EQ(links.field("itemcode").asString(), "IT");
    links.append();
    // The appended row was never assigned to, so moving away drops it instead of posting an empty
    // record, and the count stays at two.
    links.first();
    EXPECT_EQ(links.recordCount(), 2);
}

TEST_P(DatasetTest, AScanReadsTheRowsShownAfterPostingAPendingEditAndStaysOnItsRow) {
    Table links(database, "KATLEX");
    links.setIndexFieldNames("katlexcode");
    Table catalog(database, "TRImport");
    catalog.setIndexName("trimport_0");
    catalog.setMaster(&links, "katlexcode");
    links.open();
    catalog.open();
    appendRow(links, {{"katlexcode", "ABC123-00003"}, {"itemcode", "THREE"}});
    appendRow(links, {{"katlexcode", "ABC123-00001"}});
    appendRow(links, {{"katlexcode", "ABC123-00002"}, {"itemcode", "TWO"}});
    links.first();
    links.next();
    appendRow(catalog, {{"MfrName", "Maker of two"}});
    links.edit();
    links.field("itemcode").setString("CHANGED");

    std::vector<std::pair<std::string, Value>> seen;
    links.scan({&links.field("katlexcode"), &links.field("itemcode")},
               [&](const std::vector<Value>& values) { seen.emplace_back(std::get<std::string>(values[0]), values[1]); });
    std::vector<std::pair<std::string, Value>> expected = {
        {"ABC123-00001", Value{}}, {"ABC123-00002", Value{"CHANGED"}}, {"ABC123-00003", Value{"THREE"}}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(links.state(), TableState::Browse);
    EXPECT_EQ(links.field("katlexcode").asString(), "ABC123-00002");

    std::vector<std::string> makers;
    catalog.scan({&catalog.field("MfrName")},
                 [&](const std::vector<Value>& values) { makers.push_back(std::get<std::string>(values[0])); });
    EXPECT_EQ(makers, (std::vector<std::string>{"Maker of two"})) << "a detail's scan keeps to its master's rows";

    // In any order: the same rows, the detail's still only its master's.
    links.edit();
    links.field("itemcode").setString("AGAIN");
    std::vector<std::pair<std::string, Value>> unordered;
    links.scan({&links.field("katlexcode"), &links.field("itemcode")},
               [&](const std::vector<Value>& values) { unordered.emplace_back(std::get<std::string>(values[0]), values[1]); },
               ScanOrder::Any);
    std::sort(unordered.begin(), unordered.end());
    expected[1].second = Value{"AGAIN"};
    EXPECT_EQ(unordered, expected);
    EXPECT_EQ(links.state(), TableState::Browse);
    appendRow(links, {{"katlexcode", "ABC123-00004"}});
    links.first();
    links.next();
    makers.clear();
    catalog.scan({&catalog.field("MfrName")},
                 [&](const std::vector<Value>& values) { makers.push_back(std::get<std::string>(values[0])); },
                 ScanOrder::Any);
    EXPECT_EQ(makers, (std::vector<std::string>{"Maker of two"}));

    EXPECT_THROW(links.scan({&catalog.field("UPC")}, [](const std::vector<Value>&) {}), pond::Error);
    EXPECT_THROW(links.scan({}, [](const std::vector<Value>&) {}), pond::Error);
}

// ---------------------------------------------------------------- adding rows by statements of many rows

namespace {

// Every row as "katlexcode|altcode1|altcode3", in the dataset's order.
std::vector<std::string> linkTexts(Table& links) {
    std::vector<std::string> rows;
    for (links.first(); !links.eof(); links.next())
        rows.push_back(links.field("katlexcode").asString() + "|" + links.field("altcode1").asString() + "|" +
                       links.field("altcode3").asString());
    return rows;
}

} // namespace

// The rows a walk of look-ups and posts would add, set-based: a key held by a row already,
// exactly (case and trailing blanks count, as the case index compares), is skipped; values are cut by
// bytes of the code page, as an assignment cuts them; the new rows come in the source's key order.
// A store without such a statement adds nothing and says so, and so does every backend for a source
// key that is not unique or a value that is not text.
TEST_P(DatasetTest, MissingRowsAreAddedInOneStatementAsLookUpsAndPostsWouldAddThem) {
    Table catalog(database, "TRImport"), links(database, "KATLEX");
    catalog.open();
    links.open();
    const std::string accented = std::string(19, 'C') + "\xE9\xE8\xEA"; // one byte a letter, as the code page holds it
    appendRow(catalog, {{"UPC", "B1"}, {"CatNum", "b"}, {"MfrName", "MAKER OF B"}});
    appendRow(catalog, {{"UPC", "ABC"}, {"CatNum", accented}});
    appendRow(catalog, {{"UPC", "C2"}, {"CatNum", "new"}});
    appendRow(catalog, {{"UPC", "A0"}});
    appendRow(links, {{"katlexcode", "abc"}});
    appendRow(links, {{"katlexcode", "B1 "}});
    appendRow(links, {{"katlexcode", "C2"}, {"altcode1", "old"}});
    links.setIndexFieldNames("katlexcode");
    links.first();
    links.next(); // on "C2"
    const std::vector<std::string> before = linkTexts(links);
    links.first();
    links.next();
    const int whole = std::numeric_limits<int>::max();
    const std::vector<Table::CopiedValue> values = {{&catalog.field("UPC"), &links.field("katlexcode"), whole},
                                                    {&catalog.field("CatNum"), &links.field("altcode1"), whole},
                                                    {&catalog.field("MfrName"), &links.field("altcode3"), 5}};

    std::optional<std::int64_t> added = links.addMissingFrom(catalog, catalog.field("UPC"), values);
    EXPECT_EQ(links.field("katlexcode").asString(), "C2") << "the dataset stays on its row";
    if (!added) {
        EXPECT_FALSE(onFiles()) << "SQLite files add the rows set-based";
        EXPECT_EQ(linkTexts(links), before);
    } else {
        EXPECT_EQ(*added, 3);
        EXPECT_EQ(linkTexts(links), (std::vector<std::string>{"A0||", "ABC|" + std::string(19, 'C') + "\xE9|", "B1|b|MAKER",
                                                              "B1 ||", "C2|old|", "abc||"}));
        links.setIndexFieldNames("itemcode"); // all empty: the order rows were added in
        EXPECT_EQ(linkTexts(links), (std::vector<std::string>{"abc||", "B1 ||", "C2|old|", "A0||",
                                                              "ABC|" + std::string(19, 'C') + "\xE9|", "B1|b|MAKER"}));
        // Added again, nothing is missing any more.
        links.setIndexFieldNames("katlexcode");
        EXPECT_EQ(links.addMissingFrom(catalog, catalog.field("UPC"), values), std::optional<std::int64_t>(0));
        links.setIndexFieldNames("katlexcode");
        links.first();
        links.next();
    }
    // Rows that share a key (names cut to ten, compared with case ignored as traven's katlexven
    // index compares them): the first in UPC order is added, with its own values; an empty name is a
    // key too.
    appendRow(catalog, {{"UPC", "D1"}, {"MfrName", "maker of bolts"}});
    appendRow(catalog, {{"UPC", "E1"}, {"MfrName", "ZENITH"}});
    appendRow(catalog, {{"UPC", "Z9"}, {"MfrName", "zenith pipe"}});
    Table vendors(database, "traven");
    vendors.open();
    appendRow(vendors, {{"katlexven", "Zenith"}});
    vendors.setIndexFieldNames("katlexven");
    auto vendorTexts = [&] {
        std::vector<std::string> rows;
        vendors.setIndexFieldNames("TSvendor"); // all empty: the order rows were added in
        for (vendors.first(); !vendors.eof(); vendors.next())
            rows.push_back(vendors.field("katlexven").asString() + "|" + vendors.field("altven1").asString());
        vendors.setIndexFieldNames("katlexven");
        return rows;
    };
    const std::vector<std::string> vendorsBefore = vendorTexts();
    const std::vector<Table::CopiedValue> vendorValues = {{&catalog.field("MfrName"), &vendors.field("katlexven"), whole},
                                                          {&catalog.field("UPC"), &vendors.field("altven1"), 1}};
    std::optional<std::int64_t> vendorsAdded = vendors.addMissingFrom(catalog, catalog.field("UPC"), vendorValues);
    if (!vendorsAdded) {
        EXPECT_FALSE(onFiles());
        EXPECT_EQ(vendorTexts(), vendorsBefore);
    } else {
        EXPECT_EQ(*vendorsAdded, 3);
        EXPECT_EQ(vendorTexts(), (std::vector<std::string>{"Zenith|", "|A", "MAKER OF B|B", "zenith pip|Z"}));
        EXPECT_EQ(vendors.addMissingFrom(catalog, catalog.field("UPC"), vendorValues), std::optional<std::int64_t>(0));
    }
    const std::vector<std::string> now = linkTexts(links);

    // KATLEX's katlexcode is no unique key, and a number is no text to cut.
    Table otherLinks(database, "KATLEX");
    otherLinks.open();
    EXPECT_FALSE(catalog.addMissingFrom(otherLinks, otherLinks.field("katlexcode"),
                                        {{&otherLinks.field("katlexcode"), &catalog.field("UPC"), whole}}));
    EXPECT_FALSE(links.addMissingFrom(catalog, catalog.field("UPC"),
                                      {{&catalog.field("UPC"), &links.field("katlexcode"), whole},
                                       {&catalog.field("ListPrice"), &links.field("altcode1"), whole}}));
    EXPECT_EQ(linkTexts(links), now);
    EXPECT_THROW(links.addMissingFrom(catalog, links.field("katlexcode"), values), pond::Error);
}

// ---------------------------------------------------------------- the fields a run uses

namespace {

// Every field of Sample as text, for the rows a test appends and then reads back.
std::vector<std::string> sampleTexts(Table& sample) {
    std::vector<std::string> texts;
    for (const auto& field : sample.fields())
        texts.push_back(field->asString());
    return texts;
}

void appendSampleRows(Table& sample, int rows) {
    for (int i = 0; i < rows; ++i) {
        sample.append();
        sample.field("name").setString("ROW" + std::to_string(100 + i));
        sample.field("count").setInteger(i);
        sample.field("price").setFloat(i + 0.5);
        if (i % 3 != 0) // some rows leave fields empty, so a null is told from a value left behind
            sample.field("day").setDate(pond::Date{2026, 1 + i % 12, 1 + i % 28});
        sample.field("flag").setBoolean(i % 2 == 0);
        if (i % 4 != 1)
            sample.field("moment").setTime(pond::db::Time{i % 24, i % 60, 0});
        sample.field("cost").setFloat(i * 1.25);
        sample.field("small").setInteger(-i);
        sample.field("method").setInteger(i % 7);
        sample.post();
    }
}

} // namespace

// Walks, windows read again in both directions, look-ups and locates with only some fields named
// show the same values of every field as without: a field not named is read when asked for.
TEST_P(DatasetTest, AFieldNotNamedAmongTheFieldsUsedStillShowsItsValue) {
    pond::setShortDateFormat("dd/mm/yyyy");
    Table sample(database, "Sample");
    sample.open();
    appendSampleRows(sample, 70); // past the first windows of 16 and 32 rows
    std::vector<std::vector<std::string>> whole;
    for (sample.first(); !sample.eof(); sample.next())
        whole.push_back(sampleTexts(sample));
    ASSERT_EQ(whole.size(), 70u);

    sample.useFields({&sample.field("price")});
    std::vector<std::vector<std::string>> seen;
    for (sample.first(); !sample.eof(); sample.next()) {
        if (seen.size() % 5 == 0) // some rows only through the fields named
            EXPECT_EQ(sample.field("price").asString(), whole[seen.size()][1]);
        seen.push_back(sampleTexts(sample));
    }
    EXPECT_EQ(seen, whole);
    std::vector<std::vector<std::string>> backward;
    for (sample.last(); !sample.bof(); sample.prior())
        backward.push_back(sampleTexts(sample));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, whole);

    // Only the key: answered by the index, every other field read when asked for.
    sample.useFields({&sample.field("name")});
    sample.setKey();
    sample.field("name").setString("row137");
    ASSERT_TRUE(sample.gotoKey());
    EXPECT_EQ(sampleTexts(sample), whole[37]);
    ASSERT_TRUE(sample.locate("count", "52"));
    EXPECT_EQ(sampleTexts(sample), whole[52]);

    // Naming more fields on a row read with fewer reads it again: none shows a stale empty value.
    sample.useFields({&sample.field("day"), &sample.field("cost")});
    EXPECT_EQ(sample.field("day").asString(), whole[52][6]);
    EXPECT_EQ(sample.field("cost").asString(), whole[52][8]);
    sample.last();
    sample.next();
    ASSERT_TRUE(sample.eof());
    {
        FieldsUsed every(sample, {});
        EXPECT_TRUE(sample.eof()) << "the row is read again where it stands";
        EXPECT_EQ(sampleTexts(sample), whole.back());
    }
    EXPECT_EQ(sample.fieldsUsed().size(), 2u) << "the fields used before come back at the scope's end";

    // A grid over the dataset gets whole rows.
    sample.readRows(30, 20, [&](std::int64_t at, const std::vector<Value>& values) {
        std::vector<std::string> texts;
        for (size_t i = 0; i < values.size(); ++i)
            texts.push_back(pond::db::convert::toText(sample.fields()[i]->def(), values[i]));
        EXPECT_EQ(texts, whole[static_cast<size_t>(at)]) << "row " << at;
    });
    Table links(database, "KATLEX");
    EXPECT_THROW(sample.useFields({&links.field("itemcode")}), pond::Error);
}

// A walk that names few fields reads ever longer windows, thousands of rows each: past the longest
// of them it still meets every row once and in order, both ways, and an edit posted row after row
// deep in a long window writes that row's own values and leaves the fields it did not assign.
TEST_P(DatasetTest, AWalkPastItsLongestWindowsMeetsEveryRowOnceAndEditsOnlyItsOwnRows) {
    constexpr int rows = 17000; // more than the longest window holds, however small its rows
    Table sample(database, "Sample");
    sample.open();
    {
        LongRun run(database);
        appendSampleRows(sample, rows);
        run.commit();
    }
    // The order is by name ("ROW100", "ROW101", ...) as text, then count.
    std::vector<std::pair<std::string, int>> byName;
    for (int i = 0; i < rows; ++i)
        byName.emplace_back("ROW" + std::to_string(100 + i), i);
    std::sort(byName.begin(), byName.end());
    auto edited = [](std::int64_t count) { return count % 1000 == 7; };

    std::vector<std::int64_t> forward;
    {
        FieldsUsed used(sample, {&sample.field("count")});
        LongRun run(database);
        for (sample.first(); !sample.eof(); sample.next()) {
            const std::int64_t count = sample.field("count").asInteger();
            forward.push_back(count);
            if (edited(count)) {
                sample.edit();
                sample.field("price").setFloat(static_cast<double>(count) * 2 + 0.25);
                sample.post();
            }
        }
        run.commit();
    }
    ASSERT_EQ(forward.size(), static_cast<size_t>(rows));
    for (size_t at = 0; at < forward.size(); ++at)
        ASSERT_EQ(forward[at], byName[at].second) << "row " << at << " of the forward walk";

    FieldsUsed used(sample, {&sample.field("price"), &sample.field("count")});
    size_t at = rows;
    for (sample.last(); !sample.bof(); sample.prior()) {
        ASSERT_GT(at, 0u) << "the backward walk meets more rows than there are";
        const int count = byName[--at].second;
        ASSERT_EQ(sample.field("count").asInteger(), count) << "row " << at << " of the backward walk";
        EXPECT_EQ(sample.field("price").asFloat(), edited(count) ? count * 2 + 0.25 : count + 0.5) << "row " << at;
        if (edited(count)) { // a field neither named nor assigned keeps what the file held
            EXPECT_EQ(sample.field("small").asInteger(), -count);
            EXPECT_EQ(sample.field("day").isNull(), count % 3 == 0);
        }
    }
    EXPECT_EQ(at, 0u) << "the backward walk meets every row";
}

// A post after a look-up that read only the key writes the fields assigned and leaves every other
// field as the file holds it; required fields never read do not refuse it, and a field assigned
// keeps its new value when another one not named is read afterwards.
TEST_P(DatasetTest, APostAfterALookUpOfTheKeyAloneWritesEveryFieldRight) {
    pond::setShortDateFormat("dd/mm/yyyy");
    Table rows(database, "Required");
    rows.open();
    for (const char* code : {"A", "B", "C"}) {
        rows.append();
        rows.field("code").setString(code);
        rows.field("day").setString("01/02/2026");
        rows.field("count").setInteger(7);
        rows.field("price").setFloat(2.5);
        rows.field("note").setString(std::string("note ") + code);
        rows.post();
    }
    Table other(database, "Required");
    other.open();

    rows.useFields({&rows.field("code")});
    rows.setKey();
    rows.field("code").setString("B");
    ASSERT_TRUE(rows.gotoKey());
    rows.edit();
    rows.field("extra").setInteger(42);
    EXPECT_EQ(rows.field("note").asString(), "note B") << "a field not named, read during the edit";
    EXPECT_EQ(rows.field("extra").asString(), "42") << "the edit's own value stays";
    rows.post();

    // Another dataset changes a field this one never read; the next edit writes only its own.
    other.setKey();
    other.field("code").setString("C");
    ASSERT_TRUE(other.gotoKey());
    other.edit();
    other.field("note").setString("by other");
    other.post();
    rows.setKey();
    rows.field("code").setString("C");
    ASSERT_TRUE(rows.gotoKey());
    rows.edit();
    rows.field("price").setFloat(9.75);
    rows.post();

    rows.useFields({});
    std::vector<std::string> seen;
    for (rows.first(); !rows.eof(); rows.next())
        seen.push_back(rows.field("code").asString() + " " + rows.field("day").asString() + " " +
                       rows.field("count").asString() + " " + rows.field("price").asString() + " " +
                       rows.field("note").asString() + " " + rows.field("extra").asString());
    EXPECT_EQ(seen, (std::vector<std::string>{"A 01/02/2026 7 2.5 note A ", "B 01/02/2026 7 2.5 note B 42",
                                              "C 01/02/2026 7 9.75 by other "}));
}

// A detail follows its master's field also when the master's walk did not name it.
TEST_P(DatasetTest, ADetailFollowsAMasterFieldTheMastersRunDidNotName) {
    Table links(database, "KATLEX");
    links.setIndexFieldNames("itemcode");
    Table catalog(database, "TRImport");
    catalog.setIndexName("trimport_0");
    catalog.setMaster(&links, "katlexcode");
    links.open();
    catalog.open();
    for (int i = 1; i <= 3; ++i) {
        appendRow(links, {{"katlexcode", "ABC123-0000" + std::to_string(i)}, {"itemcode", "ITEM" + std::to_string(i)}});
        appendRow(catalog, {{"MfrName", "Maker " + std::to_string(i)}});
    }
    links.useFields({&links.field("itemcode")});
    std::vector<std::string> makers;
    for (links.first(); !links.eof(); links.next())
        makers.push_back(catalog.field("UPC").asString() + " " + catalog.field("MfrName").asString());
    EXPECT_EQ(makers, (std::vector<std::string>{"ABC123-00001 Maker 1", "ABC123-00002 Maker 2", "ABC123-00003 Maker 3"}));
}

// ---------------------------------------------------------------- master and detail

TEST_P(DatasetTest, ADetailShowsTheMastersRowsAndAppendedRowsTakeItsValue) {
    Table links(database, "KATLEX");
    links.setIndexFieldNames("katlexcode");
    Table catalog(database, "TRImport");
    catalog.setIndexName("trimport_0");
    catalog.setMaster(&links, "katlexcode");
    links.open();
    catalog.open();
    // The master has no row yet, so there is no key to show details for, and the catalog is empty
    // rather than unfiltered.
    EXPECT_TRUE(catalog.isEmpty());

    appendRow(links, {{"katlexcode", "ABC123-00001"}});
    appendRow(links, {{"katlexcode", "ABC123-00002"}});
    links.first();
    catalog.append();
    // The code is filled in by append itself, before anything is assigned or posted.
    EXPECT_EQ(catalog.field("UPC").asString(), "ABC123-00001");
    catalog.field("MfrName").setString("First");
    catalog.post();
    links.next();
    EXPECT_TRUE(catalog.isEmpty());
    appendRow(catalog, {{"MfrName", "Second"}});
    EXPECT_EQ(catalog.field("UPC").asString(), "ABC123-00002");

    links.first();
    EXPECT_EQ(walk(catalog, "MfrName"), (std::vector<std::string>{"First"}));
    EXPECT_EQ(catalog.recordCount(), 1);
    // Without a master the filter is gone and both rows count, where a moment ago only the one of
    // the first code did.
    catalog.setMaster(nullptr);
    EXPECT_EQ(catalog.recordCount(), 2);
}

// A dataset opened, or a detail whose master moved to another value, reads its first row only when
// asked; a move by rows starts from that row all the same.
TEST_P(DatasetTest, MovingByRowsStartsFromTheFirstRowOfADatasetNotReadYet) {
    Table vendors(database, "traven");
    vendors.setIndexFieldNames("TSvendor");
    Table sameVendor(database, "traven");
    sameVendor.setIndexName("traven_0");
    sameVendor.setMaster(&vendors, "TSvendor");
    vendors.open();
    sameVendor.open();
    for (const char* vendor : {"V1", "V2"})
        for (const char* maker : {"A", "B"})
            appendRow(vendors, {{"TSvendor", vendor}, {"katlexven", maker}});
    auto shown = [](Table& table) { return table.field("TSvendor").asString() + " " + table.field("katlexven").asString(); };
    vendors.close();
    vendors.open();
    vendors.moveBy(1);
    EXPECT_EQ(shown(vendors), "V1 B");
    sameVendor.moveBy(1);
    EXPECT_EQ(shown(sameVendor), "V1 B");
    vendors.last();
    sameVendor.moveBy(1);
    EXPECT_EQ(shown(sameVendor), "V2 B");
    EXPECT_FALSE(sameVendor.eof());
    sameVendor.moveBy(1);
    EXPECT_TRUE(sameVendor.eof());
    vendors.first();
    EXPECT_EQ(walk(sameVendor, "katlexven"), (std::vector<std::string>{"A", "B"}));
}

TEST_P(DatasetTest, DeletingAMasterRowCanCascadeThroughItsDetail) {
    Table links(database, "KATLEX");
    Table catalog(database, "TRImport");
    catalog.setMaster(&links, "katlexcode");
    // The handler runs while the master still stands on the doomed row, so the catalog shows just
    // that row's details and the loop empties exactly those. Afterwards the master moves to the
    // next row and the catalog follows it.
    links.beforeDelete = [&](Table&) {
        catalog.first();
        while (!catalog.isEmpty())
            catalog.deleteRow();
    };
    links.open();
    catalog.open();
    for (const char* upc : {"ABC123-00001", "ABC123-00002"}) {
        appendRow(links, {{"katlexcode", upc}});
        appendRow(catalog, {{"MfrName", "Maker"}});
    }
    links.first();
    links.deleteRow();
    EXPECT_EQ(links.field("katlexcode").asString(), "ABC123-00002");
    EXPECT_EQ(walk(catalog, "UPC"), (std::vector<std::string>{"ABC123-00002"}));
    catalog.setMaster(nullptr);
    EXPECT_EQ(catalog.recordCount(), 1);
}

// ---------------------------------------------------------------- several datasets

TEST_P(DatasetTest, TwoDatasetsOverOneTableKeepTheirOwnPositionsAndSeeEachOthersPosts) {
    Table writer(database, "KATLEX");
    Table reader(database, "KATLEX");
    reader.setIndexFieldNames("itemcode");
    writer.open();
    reader.open();
    for (const char* code : {"A", "B", "C"})
        appendRow(writer, {{"katlexcode", code}, {"itemcode", std::string("I") + code}});
    reader.refresh();
    reader.last();
    writer.first();
    EXPECT_EQ(reader.field("katlexcode").asString(), "C");
    EXPECT_EQ(writer.field("katlexcode").asString(), "A");

    // "I0" sorts before "IA", so the row added last comes first in the reader's order, which is
    // now D, A, B, C. That is where the two steps from D to B come from.
    appendRow(writer, {{"katlexcode", "D"}, {"itemcode", "I0"}});
    EXPECT_TRUE(reader.locate("katlexcode", "d")); // a look-up reads the file at once
    reader.first();
    EXPECT_EQ(reader.field("katlexcode").asString(), "D");

    writer.setIndexFieldNames("katlexcode");
    writer.setKey();
    writer.field("katlexcode").setString("B");
    ASSERT_TRUE(writer.gotoKey());
    reader.next(); // reader stands on B too
    ASSERT_EQ(reader.field("katlexcode").asString(), "A");
    reader.next();
    ASSERT_EQ(reader.field("katlexcode").asString(), "B");
    writer.deleteRow();
    // edit reads the row again before it changes anything, finds it gone and refuses. The reader
    // is not left on a vanished row: it moves on to C and stays in browse state.
    EXPECT_THROW(reader.edit(), pond::Error);
    EXPECT_EQ(reader.field("katlexcode").asString(), "C"); // it moved on to the following row
    EXPECT_EQ(reader.state(), TableState::Browse);

    // Brings the writer to C, where the reader already stands, so that both now change different
    // fields of the same row.
    writer.setKey();
    writer.field("katlexcode").setString("C");
    ASSERT_TRUE(writer.gotoKey());
    writer.edit();
    writer.field("altcode1").setString("by writer");
    writer.post();
    reader.edit(); // reads the row again: the writer's change stays
    reader.field("altcode3").setString("by reader");
    reader.post();
    reader.refresh();
    EXPECT_EQ(reader.field("altcode1").asString(), "by writer");
    EXPECT_EQ(reader.field("altcode3").asString(), "by reader");
}

TEST_P(DatasetTest, ObserversHearNothingWhileDisabledAndOnceAfter) {
    Table links(database, "KATLEX");
    links.open();
    for (const char* code : {"A", "B", "C"})
        appendRow(links, {{"katlexcode", code}});
    CountingObserver grid;
    links.addObserver(grid);
    {
        // Disabling nests. The guard holds one level and the plain call a second, so
        // enableControls below still leaves the table silent. Only the end of the block releases
        // the last level and sends one notice for all the moves and the edit together.
        ControlsDisabled outer(links);
        links.disableControls();
        links.first();
        links.next();
        links.edit();
        links.field("itemcode").setString("X");
        links.post();
        links.enableControls();
        EXPECT_EQ(grid.heard, 0);
    }
    EXPECT_EQ(grid.heard, 1);
    links.next();
    EXPECT_EQ(grid.heard, 2);
    links.removeObserver(grid);
}

// An error that unwinds through a run rolls it back, nested runs and all, unless the run keeps the
// rows posted before the error on purpose and commits on its error path. What stays is read once
// the run has ended, when no transaction is open any more: only committed rows are seen.
TEST_P(DatasetTest, AnErrorUnwindingThroughALongRunKeepsNothingUnlessTheRunCommitsOnItsErrorPath) {
    Table items(database, "TRImport");
    items.open();
    auto threeRowsThenARefusedOne = [&](const std::string& prefix) {
        for (int i = 1; i <= 3; ++i)
            appendRow(items, {{"UPC", prefix + "-0000" + std::to_string(i)}});
        appendRow(items, {{"MfrName", "no UPC"}}); // refused: UPC is required
        ADD_FAILURE() << "the post without UPC went through";
    };
    auto kept = [&](const std::string& upc) {
        items.setIndexFieldNames("UPC");
        items.setKey();
        items.field("UPC").setString(upc);
        return items.gotoKey();
    };
    enum class End { Unwound, UnwoundThroughNestedRuns, CommittedOnTheErrorPath };
    struct Case {
        End end;
        const char* prefix;
        std::int64_t rowsAfter;
    };
    for (const Case& c : {Case{End::Unwound, "AAA111", 0}, Case{End::UnwoundThroughNestedRuns, "BBB222", 0},
                          Case{End::CommittedOnTheErrorPath, "CCC333", 3}}) {
        SCOPED_TRACE(c.prefix);
        try {
            LongRun run(database);
            if (c.end == End::Unwound) {
                threeRowsThenARefusedOne(c.prefix);
            } else if (c.end == End::UnwoundThroughNestedRuns) {
                LongRun inner(database);
                threeRowsThenARefusedOne(c.prefix);
            } else {
                run.commitAlsoOnError([&] { threeRowsThenARefusedOne(c.prefix); });
            }
        } catch (const pond::Error&) {
        }
        items.cancel();
        items.refresh();
        EXPECT_EQ(items.recordCount(), c.rowsAfter);
        EXPECT_EQ(kept(std::string(c.prefix) + "-00003"), c.rowsAfter > 0);
    }
    if (onFiles())
        EXPECT_EQ(rawCount(folder.path() / "links.sqlite", "SELECT count(*) FROM TRImport"), 3);
}

// The kind of the error `failing` raises; a failure of the test when it raises none.
static pond::ErrorKind kindOf(const std::function<void()>& failing) {
    try {
        failing();
    } catch (const pond::Error& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error";
    return pond::ErrorKind::other;
}

// Callers decide by what went wrong, never by an error's text: the engines' refusals reach them with
// their kind, through the dataset's own message.
TEST_P(DatasetTest, AStoreErrorCarriesTheKindTheEngineGaveIt) {
    Table items(database, "TRImport");
    items.open();
    appendRow(items, {{"UPC", "ABC123-00001"}});
    EXPECT_EQ(kindOf([&] { appendRow(items, {{"UPC", "ABC123-00001"}}); }), pond::ErrorKind::refused);
    items.cancel();
    // A record the dictionary knows whose data file is not in the folder.
    fixture::TempFolder emptyData;
    Database elsewhere(AliasFolders{folder.path(), emptyData.path()}, database.location());
    if (onFiles())
        EXPECT_EQ(kindOf([&] { elsewhere.storeOf(elsewhere.dictionary().table("KATLEX"), true); }),
                  pond::ErrorKind::missing);
}

TEST_F(DbTest, SqliteErrorsCarryTheirKind) {
    Table items(database, "TRImport");
    items.open();
    auto& file = dynamic_cast<DataFile&>(*database.storeOf(database.dictionary().table("TRImport")));
    file.connection().setBusyTimeout(50);

    // Another program holds the file's write lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder.path() / "links.sqlite").string().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(kindOf([&] { LongRun run(database); }), pond::ErrorKind::busy);
    EXPECT_EQ(kindOf([&] { appendRow(items, {{"UPC", "ABC123-00001"}}); }), pond::ErrorKind::busy);
    items.cancel();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // The file may grow no further: the disk is full as far as SQLite can tell.
    file.connection().execute("PRAGMA max_page_count = " + std::to_string(rawCount(folder.path() / "links.sqlite",
                                                                                    "PRAGMA page_count")));
    EXPECT_EQ(kindOf([&] {
                  LongRun run(database);
                  for (int i = 0; i < 2000; ++i)
                      appendRow(items, {{"UPC", "FULL00-" + std::to_string(10000 + i)}, {"MfrName", std::string(30, 'M')}});
                  run.commit();
              }),
              pond::ErrorKind::full);
    items.cancel();

    // A data file that is no database.
    folder.write("sample.sqlite", std::string(4096, 'x'));
    Database damaged(AliasFolders{folder.path(), folder.path()});
    Table sample(damaged, "Sample");
    EXPECT_EQ(kindOf([&] { sample.open(); }), pond::ErrorKind::corrupt);
}

// ---------------------------------------------------------------- long runs and the data file

TEST_F(DbTest, ALongRunThatCannotTakeALockLeavesNoRunBehind) {
    // Another program holds one data file's lock; a run over both files is refused, and the other
    // file, whichever order the two were begun in, is not left inside a transaction of its own.
    Table items(database, "TRImport");
    Table sample(database, "Sample");
    items.open();
    sample.open();
    // Shortens the wait for a lock to 50 milliseconds, so that the refusals expected below come
    // quickly. The reference cast would throw if a store were not a data file.
    for (const char* table : {"TRImport", "Sample"})
        dynamic_cast<DataFile&>(*database.storeOf(database.dictionary().table(table))).connection().setBusyTimeout(50);
    struct Case {
        const char* locked;
        Table& written;
        const char* writtenFile;
        const char* writtenField;
    };
    // Each file takes a turn at being the locked one, with the table to be written living in the
    // other. Whichever file a run begins first, one of the two cases meets the lock after the
    // other file has already been begun.
    const Case cases[] = {{"links.sqlite", sample, "sample.sqlite", "name"},
                          {"sample.sqlite", items, "links.sqlite", "UPC"}};
    int written = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locked);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((folder.path() / c.locked).string().c_str(), &other), SQLITE_OK);
        // Takes the file's write lock at once, without waiting for a first write as a plain BEGIN
        // would.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_THROW(LongRun run(database), pond::Error);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        // Once the lock is gone, a single append must be committed on its own. Had the refused run
        // left a transaction open in this file, the row would be stuck in it and the count through
        // the second connection would be 0. The running number keeps the codes distinct.
        appendRow(c.written, {{c.writtenField, "ABC123-0000" + std::to_string(++written)}});
        std::string table = c.writtenFile == std::string("links.sqlite") ? "TRImport" : "Sample";
        EXPECT_EQ(rawCount(folder.path() / c.writtenFile, "SELECT count(*) FROM " + table), 1);
    }
}

TEST_F(DbTest, ALongRunCommitsAtItsEndAndRunsNest) {
    Table links(database, "KATLEX");
    links.open();
    {
        LongRun outer(database);
        {
            LongRun inner(database);
            appendRow(links, {{"katlexcode", "A"}});
        }
        EXPECT_EQ(rawCount(folder.path() / "links.sqlite", "SELECT count(*) FROM KATLEX"), 0);
        appendRow(links, {{"katlexcode", "B"}});
        outer.commit();
        EXPECT_EQ(rawCount(folder.path() / "links.sqlite", "SELECT count(*) FROM KATLEX"), 2);
    }
    EXPECT_EQ(rawCount(folder.path() / "links.sqlite", "SELECT count(*) FROM KATLEX"), 2);
}

// Notes every super-journal SQLite opens: the file it writes when one commit spans several files.
struct SuperJournalWatch {
    static inline sqlite3_vfs* plain = nullptr;
    static inline int opened = 0;
    static inline sqlite3_vfs watching{}; // outlives the connections opened through it

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        if (flags & SQLITE_OPEN_SUPER_JOURNAL)
            ++opened;
        return plain->xOpen(plain, name, file, flags, outFlags);
    }
    SuperJournalWatch() {
        plain = sqlite3_vfs_find(nullptr);
        watching = *plain;
        watching.zName = "super-journal-watch";
        watching.xOpen = open;
        watching.pNext = nullptr;
        sqlite3_vfs_register(&watching, 1);
        opened = 0;
    }
    ~SuperJournalWatch() {
        sqlite3_vfs_register(plain, 1);
        sqlite3_vfs_unregister(&watching);
    }
};

// One run writing two files of a data folder is one commit: when another program's read keeps the
// commit from one of them, neither keeps the run's rows; without it both do, through a super-journal.
TEST_F(DbTest, ARunWritingTwoFilesOfAFolderKeepsBothOrNeither) {
    database.disconnect(); // the folder's connection opens again, through the watch
    SuperJournalWatch watch;
    Table items(database, "TRImport");
    Table sample(database, "Sample");
    items.open();
    sample.open();
    dynamic_cast<DataFile&>(*database.storeOf(database.dictionary().table("Sample"))).connection().setBusyTimeout(50);
    auto counts = [&] {
        return std::pair(rawCount(folder.path() / "links.sqlite", "SELECT count(*) FROM TRImport"),
                         rawCount(folder.path() / "sample.sqlite", "SELECT count(*) FROM Sample"));
    };
    struct Case {
        const char* heldFile;
        const char* heldTable;
    };
    const Case cases[] = {{"sample.sqlite", "Sample"}, {"links.sqlite", "TRImport"}};
    int written = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heldFile);
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open((folder.path() / c.heldFile).string().c_str(), &reader), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, ("BEGIN; SELECT count(*) FROM " + std::string(c.heldTable)).c_str(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        {
            LongRun run(database);
            ++written;
            appendRow(items, {{"UPC", "ABC123-0000" + std::to_string(written)}});
            appendRow(sample, {{"name", "ROW" + std::to_string(written)}});
            EXPECT_THROW(run.commit(), pond::Error);
        }
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        EXPECT_EQ(counts(), (std::pair<std::int64_t, std::int64_t>(0, 0)));
    }
    EXPECT_EQ(watch.opened, 0);

    items.refresh();
    sample.refresh();
    {
        LongRun run(database);
        appendRow(items, {{"UPC", "ABC123-00009"}});
        appendRow(sample, {{"name", "KEPT"}});
        run.commit();
    }
    EXPECT_EQ(counts(), (std::pair<std::int64_t, std::int64_t>(1, 1)));
    EXPECT_EQ(watch.opened, 1);
}

// A file first opened while a run is open (attached to the folder's connection inside the
// transaction) joins the run: its rows commit with the others', or are refused with them.
TEST_F(DbTest, AFileOpenedDuringARunJoinsItsCommit) {
    database.disconnect();
    Table items(database, "TRImport");
    Table sample(database, "Sample");
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((folder.path() / "sample.sqlite").string().c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM Sample", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        LongRun run(database);
        items.open();
        appendRow(items, {{"UPC", "ABC123-00001"}});
        sample.open(); // the folder's second file, opened inside the run
        dynamic_cast<DataFile&>(*database.storeOf(database.dictionary().table("Sample"))).connection().setBusyTimeout(50);
        appendRow(sample, {{"name", "ONE"}});
        EXPECT_THROW(run.commit(), pond::Error);
    }
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(rawCount(folder.path() / "links.sqlite", "SELECT count(*) FROM TRImport"), 0);
    EXPECT_EQ(rawCount(folder.path() / "sample.sqlite", "SELECT count(*) FROM Sample"), 0);

    items.refresh();
    sample.refresh();
    {
        LongRun run(database);
        appendRow(items, {{"UPC", "ABC123-00002"}});
        appendRow(sample, {{"name", "TWO"}});
        run.commit();
    }
    EXPECT_EQ(rawCount(folder.path() / "links.sqlite", "SELECT count(*) FROM TRImport"), 1);
    EXPECT_EQ(rawCount(folder.path() / "sample.sqlite", "SELECT count(*) FROM Sample"), 1);
}

#ifndef _WIN32
// Kills the process where a commit first deletes a journal, just before or just after the deletion:
// the super-journal, whose deletion is the commit point of a commit spanning several files, or,
// where each file commits on its own, the first file's journal, whose deletion commits that file.
struct KillAtTheFirstJournalDeleted {
    static inline sqlite3_vfs* plain = nullptr;
    static inline sqlite3_vfs killing{};
    static inline bool afterDeleting = false;
    static int remove(sqlite3_vfs*, const char* name, int syncDirectory) {
        const std::string file(name);
        const bool journal = file.find("-journal") != std::string::npos || file.find("-mj") != std::string::npos;
        if (journal && !afterDeleting)
            std::raise(SIGKILL);
        const int rc = plain->xDelete(plain, name, syncDirectory);
        if (journal)
            std::raise(SIGKILL);
        return rc;
    }
    explicit KillAtTheFirstJournalDeleted(bool after) {
        afterDeleting = after;
        plain = sqlite3_vfs_find(nullptr);
        killing = *plain;
        killing.zName = "kill-at-journal-deleted";
        killing.xDelete = remove;
        killing.pNext = nullptr;
        sqlite3_vfs_register(&killing, 1);
    }
};

std::int64_t countAfterRecovery(const std::filesystem::path& file, const std::string& table) {
    sqlite3* db = nullptr;
    std::int64_t result = -1;
    sqlite3_stmt* statement = nullptr;
    // Opened for writing: a journal left hot by the kill is played back (or found stale) first.
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        result = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// A process killed inside the commit of a run that wrote two files of a folder leaves both files as
// they were before the run (killed before the commit point) or both with the run's rows (after it):
// never one of them committed and the other not.
TEST_F(DbTest, AKillInsideTheCommitOfTwoFilesOfAFolderKeepsBothOrNeither) {
    database.disconnect(); // no connection of this process goes into the children
    struct Case {
        bool afterDeleting;
        std::int64_t rowsKept;
    };
    const Case cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.afterDeleting ? "killed just after the first journal's deletion" : "killed just before it");
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            KillAtTheFirstJournalDeleted kill(c.afterDeleting);
            Database writer(AliasFolders{folder.path(), folder.path()});
            Table items(writer, "TRImport");
            Table sample(writer, "Sample");
            items.open();
            sample.open();
            {
                LongRun run(writer);
                appendRow(items, {{"UPC", "ABC123-00001"}});
                appendRow(sample, {{"name", "ONE"}});
                run.commit();
            }
            _exit(0); // the commit deleted no journal
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << status;
        EXPECT_EQ(countAfterRecovery(folder.path() / "links.sqlite", "TRImport"), c.rowsKept);
        EXPECT_EQ(countAfterRecovery(folder.path() / "sample.sqlite", "Sample"), c.rowsKept);
    }
}
#endif

TEST_F(DbTest, AReadingRunTakesNoWriteLockUntilItWrites) {
    Table links(database, "KATLEX");
    links.open();
    appendRow(links, {{"katlexcode", "A"}});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder.path() / "links.sqlite").string().c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 0);
    auto lookUp = [&](const char* code) {
        links.setKey();
        links.field("katlexcode").setString(code);
        return links.gotoKey();
    };
    {
        LongRun lookups(database, LongRun::Reading);
        ASSERT_TRUE(lookUp("A"));
        // Another program may still begin a write; a writing run would hold that lock itself.
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        lookups.commit();
    }
    {
        LongRun writing(database);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
        writing.commit();
    }
    {
        LongRun lookups(database, LongRun::Reading);
        ASSERT_TRUE(lookUp("A"));
        appendRow(links, {{"katlexcode", "MINE"}}); // a write inside takes the lock it needs then
        lookups.commit();
    }
    EXPECT_TRUE(lookUp("MINE"));
    sqlite3_close(other);
}

TEST_F(DbTest, ASecondProgramWaitsForTheLockInsteadOfFailing) {
    Table links(database, "KATLEX");
    links.open();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder.path() / "links.sqlite").string().c_str(), &other), SQLITE_OK);
    // No COMMIT follows, so the transaction stays open and holds the write lock until the thread
    // below ends it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO KATLEX (katlexcode) VALUES ('OTHER')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Commits after 300 milliseconds while the main thread is already trying to append, which must
    // therefore wait that long instead of throwing. The connection is left to this thread until
    // the join, and is closed only after it.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    appendRow(links, {{"katlexcode", "MINE"}});
    release.join();
    sqlite3_close(other);
    EXPECT_EQ(links.recordCount(), 2);
}

std::string journalModeOf(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.string().c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
    std::string mode = sqlite3_step(statement) == SQLITE_ROW
                           ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                           : "(none)";
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return mode;
}

// A company folder may be local to one workstation and reached over the network by another at the
// same time: the write-ahead log would corrupt the file, so every data file keeps the rollback journal.
TEST_F(DbTest, TheDataFileIsPlainSqliteWithTheRollbackJournal) {
    const std::filesystem::path file = folder.path() / "links.sqlite";
    {
        Table links(database, "KATLEX");
        links.open();
        appendRow(links, {{"katlexcode", "ABC123-00001"}, {"itemcode", "PIPE"}});
        // The post alone has to commit, as there is no run around it; the second connection could
        // not see the row otherwise.
        EXPECT_EQ(rawCount(file, "SELECT count(*) FROM \"KATLEX\" WHERE \"katlexcode\" = 'ABC123-00001' AND "
                                 "\"itemcode\" = 'PIPE'"),
                  1);
        // "delete" is SQLite's name for the rollback journal that is removed at the end of each
        // transaction.
        EXPECT_EQ(journalModeOf(file), "delete");
    }
}

TEST(DataFile, AFileLeftInWriteAheadModeIsSwitchedBackAndOneHeldInItIsRefused) {
    fixture::TempFolder folder;
    folder.write("FILE.DDF", fixture::linkStoreFiles);
    folder.write("FIELD.DDF", fixture::linkStoreFields);
    folder.write("INDEX.DDF", fixture::linkStoreIndexes);
    const std::filesystem::path file = folder.path() / "links.sqlite";
    // The temporary Database is gone at the end of this statement, so it no longer holds the new
    // file when the raw connection switches the mode.
    Database(AliasFolders{folder.path(), folder.path()}).createTable("KATLEX");

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL; INSERT INTO KATLEX (katlexcode) VALUES ('OTHER')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        // Another program has the file open in WAL mode: switching could not be done safely.
        Database held(AliasFolders{folder.path(), folder.path()});
        Table links(held, "KATLEX");
        try {
            links.open();
            ADD_FAILURE() << "opened a file another program holds in write-ahead mode";
        } catch (const pond::Error& error) {
            EXPECT_NE(std::string(error.what()).find("write-ahead"), std::string::npos) << error.what();
        }
    }
    sqlite3_close(other);
    // Write-ahead mode is recorded in the file itself and outlives the last connection, so closing
    // the other program does not bring the old mode back. The next opening has to switch it, now
    // that nobody else holds the file, and must keep the row that was written in that mode.
    ASSERT_EQ(journalModeOf(file), "wal"); // as an older program left it

    Database left(AliasFolders{folder.path(), folder.path()});
    Table links(left, "KATLEX");
    links.open();
    EXPECT_EQ(links.recordCount(), 1);
    EXPECT_EQ(journalModeOf(file), "delete");
}

TEST_F(DbTest, OpeningATableWhoseDataFileLacksItNamesFileAndTable) {
    fixture::TempFolder emptyData;
    // The table definitions come from the fixture's folder and the data from an empty one, so the
    // table is known but its file is missing.
    Database elsewhere(AliasFolders{folder.path(), emptyData.path()});
    Table links(elsewhere, "KATLEX");
    try {
        links.open();
        ADD_FAILURE() << "opened";
    } catch (const pond::Error& error) {
        EXPECT_NE(std::string(error.what()).find("links.sqlite"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("KATLEX"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(links.active());
    // SQLite creates a missing file when simply told to open it. The failed opening must not leave
    // such an empty file behind, which would hide the real cause next time.
    EXPECT_FALSE(std::filesystem::exists(emptyData.path() / "links.sqlite"));
}

TEST(DataFile, ADataFileThatLacksADeclaredFieldIsRefusedOnOpening) {
    fixture::TempFolder folder;
    folder.write("FILE.DDF", fixture::linkStoreFiles);
    folder.write("FIELD.DDF", fixture::linkStoreFields);
    folder.write("INDEX.DDF", fixture::linkStoreIndexes);
    Database(AliasFolders{folder.path(), folder.path()}).createTable("KATLEX");
    // A support tool changed the file while the program was closed.
    sqlite3* db = nullptr;
    // SQLite refuses to drop a column that an index uses, so the field chosen for this test has to
    // be one without an index.
    ASSERT_EQ(sqlite3_open((folder.path() / "links.sqlite").string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE KATLEX DROP COLUMN altcode3", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    Database database(AliasFolders{folder.path(), folder.path()});
    Table links(database, "KATLEX");
    try {
        links.open();
        ADD_FAILURE() << "opened";
    } catch (const pond::Error& error) {
        // The field must be named when the table is opened, not found missing at some later read
        // or post. The table stays closed.
        EXPECT_NE(std::string(error.what()).find("altcode3"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(links.active());
}

// Only the TEST_P cases are multiplied by the list of backends, each getting its backend's name in
// the test name. The TEST_F and TEST cases run once, as they look into SQLite files directly.
INSTANTIATE_TEST_SUITE_P(Backends, DatasetTest, ::testing::ValuesIn(pond::db::fixture::datasetBackends()),
                         pond::db::fixture::backendName);
