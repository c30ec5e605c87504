// The server store through the backend seam: every read along an order agrees with the order the
// seam promises (empty values first, `nocase` folded, ties by row id), worked out here from the
// rows themselves; writes touch only what they are given; a dropped connection and a duplicate key
// inside a run cost what the store says they cost.
#include "tests/odbc/TestServer.h"

#include "platform/core/Text.h"
#include "platform/db/odbc/OdbcStore.h"

#include <algorithm>
#include <limits>
#include <random>

namespace pond::db::odbc {
namespace {

using testing::ServerSchemaFixture;

// The tests reach fields by position: code 0, n 1, name 2, flag 3, day 4, cost 5, at 6, method 7.
// Moving or inserting a field here means changing the numbers in the tests as well.
TableDef sampleTable() {
    TableDef table;
    table.name = "Sample";
    table.file = "sample.sqlite";
    table.fields = {
        {"code", FieldType::String, 6, 0, false},  {"n", FieldType::Integer, 0, 0, false},
        {"name", FieldType::String, 12, 0, false}, {"flag", FieldType::Logical, 0, 0, false},
        {"day", FieldType::Date, 0, 0, false},     {"cost", FieldType::Decimal, 15, 4, false},
        {"at", FieldType::Time, 0, 0, false},      {"method", FieldType::Word, 0, 0, false},
    };
    // An order is named by its position in this list, so cursor(1) and expectedOrder(1) both mean
    // the name order. Neither index is unique, which lets the tests repeat keys freely.
    table.indexes = {
        {"sample_0", {0, 1}, false, false}, // code, n
        {"sample_1", {2}, false, true},     // name, case ignored
    };
    return table;
}

// Opens a store on the base fixture's schema and lays the sample table down there before each
// test. fillSample writes its rows both to the server and to `rows`, and expectedOrder works out
// the right answers from `rows` alone, without asking the server. A row that a test inserts
// through a cursor itself is therefore not in those expectations.
class OdbcStoreTest : public ServerSchemaFixture {
protected:
    void SetUp() override {
        ServerSchemaFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // store would be opened with no server to reach.
        if (IsSkipped())
            return;
        store = openOdbcStore(StoreLocation(StoreLocation::Engine::Odbc, testing::schemaConnectionString(schema)));
        store->createTable(table);
        store->checkLayout(table);
    }
    void TearDown() override {
        // Torn down in the reverse of SetUp: the store is let go first, the base fixture last.
        store.reset();
        ServerSchemaFixture::TearDown();
    }

    // `order` is a position in table.indexes. A cursor taken with `filtered` set is given its
    // value through setFilter before it is read.
    std::unique_ptr<Cursor> cursor(int order, bool filtered = false) { return store->takeCursor({table, order, filtered}); }

    // Rows with repeated keys, empty values in every segment and names differing only in case.
    void fillSample(int count) {
        // The fixed seed gives the same rows on each run, so a failure can be repeated. The
        // generator is used directly with %, because the standard library's distributions may give
        // different numbers on different platforms.
        std::mt19937 random(7);
        const char* codes[] = {"A", "B", "b", "C1", "ZZ"};
        // The last two names hold bytes above 127, so matching them without regard to case takes
        // more than folding the ASCII letters.
        const char* names[] = {"alpha", "ALPHA", "Beta", "beta", "gamma", "Delta", "\xC9t\xE9", "\xE9T\xC9"};
        auto writer = cursor(0);
        store->beginRun(false);
        for (int i = 0; i < count; ++i) {
            // Fields start out empty. The conditions below leave about one code in seven, one n in
            // five and one name in six that way.
            std::vector<Value> values(table.fields.size());
            if (random() % 7)
                values[0] = std::string(codes[random() % std::size(codes)]);
            if (random() % 5)
                values[1] = std::int64_t(random() % 4);
            if (random() % 6)
                values[2] = std::string(names[random() % std::size(names)]);
            values[3] = std::int64_t(random() % 2);
            // One random digit keeps the text valid: days run from 10 to 19 here, and the seconds
            // below from 50 to 59.
            values[4] = std::string("2026-01-1") + char('0' + random() % 10);
            values[5] = double(random() % 100000) / 100.0;
            values[6] = std::string("12:34:5") + char('0' + random() % 10);
            // The full range of an unsigned 16-bit number, so about half the values would not fit
            // a signed one.
            values[7] = std::int64_t(random() % 65536);
            // insert returns the row id at once, inside the run, so the expected row can be
            // recorded before the commit.
            StoredRow row{writer->insert(values), values};
            rows.push_back(row);
        }
        store->commitRun();
        store->giveBack(std::move(writer));
    }

    // The rows as the seam orders them: segments first (empty before anything, `nocase` folded),
    // then the row id.
    std::vector<StoredRow> expectedOrder(int order, const Value* filter = nullptr) const {
        const IndexDef& index = table.indexes[static_cast<size_t>(order)];
        // Gives a negative number, zero or a positive one, as std::string::compare does.
        auto compare = [&](const Value& a, const Value& b, const FieldDef& field) {
            // An empty value against a filled one gives 0 - 1 = -1 and so sorts first; two empty
            // ones give 0 and leave the decision to the next segment.
            if (isNull(a) || isNull(b))
                return int(!isNull(a)) - int(!isNull(b));
            if (field.type == FieldType::String) {
                const auto& x = std::get<std::string>(a);
                const auto& y = std::get<std::string>(b);
                // Plain byte order puts "ZZ" before "b". A language-aware collation on the server
                // would put them the other way round and fail the walks.
                return index.ignoreCase ? compareIgnoringCase(x, y) : x.compare(y);
            }
            // Only text and whole numbers are handled. An index over a Date or Decimal field would
            // need a branch of its own, since std::get throws on a value of another type.
            auto x = std::get<std::int64_t>(a), y = std::get<std::int64_t>(b);
            return int(x > y) - int(x < y);
        };
        std::vector<StoredRow> sorted;
        for (const StoredRow& row : rows) {
            // A filter fixes the first segment only. An empty filter value is a filter too and
            // keeps the rows whose first segment is empty; a null pointer means no filter.
            if (filter && compare(row.values[static_cast<size_t>(index.segments[0])], *filter,
                                  table.fields[static_cast<size_t>(index.segments[0])]) != 0)
                continue;
            sorted.push_back(row);
        }
        std::stable_sort(sorted.begin(), sorted.end(), [&](const StoredRow& a, const StoredRow& b) {
            for (int segment : index.segments) {
                int c = compare(a.values[static_cast<size_t>(segment)], b.values[static_cast<size_t>(segment)],
                                table.fields[static_cast<size_t>(segment)]);
                if (c)
                    return c < 0;
            }
            // Row ids are unique, so this makes the order total and leaves exactly one right
            // answer for each position.
            return a.rowid < b.rowid;
        });
        return sorted;
    }

    // Tells whether two rows agree in every segment of the order, whatever their row ids.
    bool sameKey(int order, const StoredRow& a, const StoredRow& b) const {
        const IndexDef& index = table.indexes[static_cast<size_t>(order)];
        for (int segment : index.segments) {
            const Value& x = a.values[static_cast<size_t>(segment)];
            const Value& y = b.values[static_cast<size_t>(segment)];
            // An empty value holds no string, so a pair with one in it goes to the plain
            // comparison below, where empty equals only empty.
            if (index.ignoreCase && std::holds_alternative<std::string>(x) && std::holds_alternative<std::string>(y)) {
                if (!equalsIgnoringCase(std::get<std::string>(x), std::get<std::string>(y)))
                    return false;
            } else if (x != y) {
                return false;
            }
        }
        return true;
    }

    static std::vector<RowId> ids(const std::vector<StoredRow>& rows) {
        std::vector<RowId> result;
        for (const StoredRow& row : rows)
            result.push_back(row.rowid);
        return result;
    }

    // The whole order walked in windows from one end, as a dataset walks it.
    static std::vector<RowId> walk(Cursor& cursor, ReadDirection direction, int window) {
        // The loop ends when a read leaves `rows` empty, so it relies on readFrom replacing the
        // contents rather than adding to them.
        std::vector<RowId> seen;
        std::vector<StoredRow> rows;
        cursor.readEnd(direction, window, rows);
        while (!rows.empty()) {
            for (const StoredRow& row : rows)
                seen.push_back(row.rowid);
            // Copied because readFrom refills `rows`; a reference to its last element would be
            // left pointing into a vector that is being changed.
            StoredRow last = rows.back();
            cursor.readFrom(last, direction, window, rows);
        }
        return seen;
    }

    TableDef table = sampleTable();
    std::shared_ptr<Store> store;
    // What fillSample wrote, with the row ids the store gave out, in the order of insertion.
    std::vector<StoredRow> rows;
};

TEST_F(OdbcStoreTest, WalksCountsAndPositionsFollowTheOrderBothWays) {
    fillSample(240);
    // The code order tells case apart, so the filter "b" must not bring in the rows with "B".
    const Value filters[] = {std::string("b"), Value{}};
    for (int order : {0, 1}) {
        // The code order is walked three times: 0 is unfiltered, 1 takes "b" and 2 the empty
        // value. The name order is walked unfiltered only.
        for (int filtered = 0; filtered < (order == 0 ? 3 : 1); ++filtered) {
            const Value* filter = filtered ? &filters[filtered - 1] : nullptr;
            auto reader = cursor(order, filter != nullptr);
            if (filter)
                reader->setFilter(*filter);
            std::vector<StoredRow> expected = expectedOrder(order, filter);
            std::vector<RowId> forward = ids(expected), backward(forward.rbegin(), forward.rend());
            SCOPED_TRACE("order " + std::to_string(order) + " filter " + std::to_string(filtered));
            // Unfiltered, 240 rows make 34 full windows of 7 and a last one of 2. The many equal
            // keys put window edges in the middle of a key, where a row is lost or repeated unless
            // the row id is part of the position.
            EXPECT_EQ(walk(*reader, ReadDirection::Forward, 7), forward);
            EXPECT_EQ(walk(*reader, ReadDirection::Backward, 7), backward);
            // Asserted rather than expected, because the positions tried below come from the
            // expected size.
            ASSERT_EQ(reader->count(), static_cast<std::int64_t>(expected.size()));
            // countBefore and rowAt must undo each other: the row expected at 26 has 26 rows
            // before it, and asking for position 26 gives that row's id.
            for (size_t i = 0; i < expected.size(); i += 13) {
                EXPECT_EQ(reader->countBefore(expected[i]), static_cast<std::int64_t>(i)) << i;
                EXPECT_EQ(reader->rowAt(static_cast<std::int64_t>(i), reader->count()), expected[i].rowid) << i;
            }
            // From before every row of a key: the first row holding that key comes next.
            for (size_t i = 0; i < expected.size(); i += 17) {
                StoredRow before = expected[i];
                // With the lowest possible row id this made-up position sorts ahead of the real
                // rows that share its key.
                before.rowid = std::numeric_limits<RowId>::min();
                // Steps back to where the key begins: if the rows at 15 to 18 share a key, then i
                // = 17 ends with first = 15.
                size_t first = i;
                while (first > 0 && sameKey(order, expected[first - 1], expected[i]))
                    --first;
                std::vector<StoredRow> next;
                reader->readFrom(before, ReadDirection::Forward, 1, next);
                ASSERT_EQ(next.size(), 1u);
                EXPECT_EQ(next[0].rowid, expected[first].rowid) << i;
            }
            store->giveBack(std::move(reader));
        }
    }
}

TEST_F(OdbcStoreTest, LookUpsFindTheFirstRowInTheOrder) {
    fillSample(120);
    auto byCode = cursor(0);
    auto byName = cursor(1);
    std::vector<StoredRow> codeOrder = expectedOrder(0), nameOrder = expectedOrder(1);
    // A key may hold fewer values than the index has segments and then matches on the leading
    // ones. ignoreCase has to agree with the index of the cursor's order.
    struct Case {
        Cursor* cursor;
        const std::vector<StoredRow>* order;
        std::vector<Value> key;
        bool ignoreCase;
    } cases[] = {
        {byCode.get(), &codeOrder, {std::string("b")}, false},
        {byCode.get(), &codeOrder, {std::string("B"), std::int64_t{2}}, false},
        {byCode.get(), &codeOrder, {Value{}}, false},
        {byCode.get(), &codeOrder, {std::string("nope")}, false},
        {byName.get(), &nameOrder, {std::string("BETA")}, true},
        {byName.get(), &nameOrder, {std::string("\xC9T\xC9")}, true},
    };
    for (const Case& c : cases) {
        // The list is already in the seam's order, so the first match found here is the row
        // findKey has to return, not just one with the same key.
        auto expected = std::find_if(c.order->begin(), c.order->end(), [&](const StoredRow& row) {
            const IndexDef& index = table.indexes[c.cursor == byCode.get() ? 0 : 1];
            for (size_t j = 0; j < c.key.size(); ++j) {
                const Value& have = row.values[static_cast<size_t>(index.segments[j])];
                // An empty key value matches only an empty field, so the search for an empty code
                // must not settle for a filled one.
                if (isNull(have) != isNull(c.key[j]))
                    return false;
                if (isNull(have))
                    continue;
                if (c.ignoreCase ? !equalsIgnoringCase(std::get<std::string>(have), std::get<std::string>(c.key[j]))
                                 : have != c.key[j])
                    return false;
            }
            return true;
        });
        StoredRow found;
        bool hit = c.cursor->findKey(c.key, found);
        EXPECT_EQ(hit, expected != c.order->end());
        // For "nope" there is no expected row, and the iterator at the end must not be
        // dereferenced.
        if (hit && expected != c.order->end())
            EXPECT_EQ(found.rowid, expected->rowid);
    }
    // locate ignores case in text whatever the order, and finds numbers exactly.
    StoredRow found;
    // The cursor stays in the code order while name is searched, so the answer is the first gamma
    // by code. The sample spells gamma in one way only, which lets the exact comparison below find
    // the same row.
    ASSERT_TRUE(byCode->locate(2, std::string("gAMMA"), found));
    auto gamma = std::find_if(codeOrder.begin(), codeOrder.end(), [](const StoredRow& row) {
        return row.values[2] == Value(std::string("gamma"));
    });
    EXPECT_EQ(found.rowid, gamma->rowid);
    ASSERT_TRUE(byCode->locate(7, codeOrder[5].values[7], found));
    // Compares the value and not the row id, since an earlier row may happen to hold the same
    // number.
    EXPECT_EQ(found.values[7], codeOrder[5].values[7]);
    EXPECT_FALSE(byCode->locate(2, std::string("omega"), found));
}

TEST_F(OdbcStoreTest, ValuesComeBackInTheirStoredFormAndUpdatesWriteOnlyTheirFields) {
    auto writer = cursor(0);
    // Values that are easily damaged on the way: a quote and a byte above 127 in the text, a
    // negative number, four decimals and the largest unsigned 16-bit number.
    std::vector<Value> values = {std::string("K1"), std::int64_t{-5}, std::string("O'Brien \x80"), std::int64_t{1},
                                 std::string("2026-12-24"), 1234.5678, std::string("07:08:09"), std::int64_t{65535}};
    RowId id = writer->insert(values);
    StoredRow row;
    ASSERT_TRUE(writer->readRow(id, row));
    EXPECT_EQ(row.values, values);

    // Another workstation changes the name meanwhile: an update of the code alone keeps it.
    auto other = openOdbcStore(StoreLocation(StoreLocation::Engine::Odbc, testing::schemaConnectionString(schema) + ";"));
    auto otherWriter = other->takeCursor({table, 0, false});
    // The other fields are empty here, so an update that ignored the flags would wipe them.
    std::vector<Value> renamed(values.size());
    renamed[2] = std::string("Renamed");
    std::vector<bool> onlyName(values.size(), false);
    onlyName[2] = true;
    ASSERT_TRUE(otherWriter->update(id, renamed, onlyName));

    // This copy still holds the old name "O'Brien", as a workstation that read the row earlier
    // would. The flags leave the name out, so "Renamed" has to survive.
    std::vector<Value> recoded = values;
    recoded[0] = std::string("K2");
    // An empty value whose flag is set is written as empty; it does not mean that the field is
    // left alone.
    recoded[5] = Value{};
    std::vector<bool> codeAndCost(values.size(), false);
    codeAndCost[0] = codeAndCost[5] = true;
    ASSERT_TRUE(writer->update(id, recoded, codeAndCost));
    ASSERT_TRUE(writer->readRow(id, row));
    EXPECT_EQ(row.values[0], Value(std::string("K2")));
    EXPECT_EQ(row.values[2], Value(std::string("Renamed")));
    EXPECT_TRUE(isNull(row.values[5]));

    // Once the row is gone, reading and updating it report false rather than throw.
    writer->erase(id);
    EXPECT_FALSE(writer->readRow(id, row));
    EXPECT_FALSE(writer->update(id, recoded, codeAndCost));
    other->giveBack(std::move(otherWriter));
}

TEST_F(OdbcStoreTest, AMissingTableOrFieldIsRefusedNamingIt) {
    TableDef missing = table;
    missing.name = "Elsewhere";
    try {
        // checkLayout has to throw here. FAIL records the failure and returns from the test, so a
        // missing exception cannot pass unnoticed.
        store->checkLayout(missing);
        FAIL() << "a missing table was accepted";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("no table Elsewhere"), std::string::npos) << error.what();
    }
    TableDef wider = table;
    // Only the definition grows; the table on the server keeps the fields SetUp gave it.
    wider.fields.push_back({"extra", FieldType::Integer, 0, 0, false});
    try {
        store->checkLayout(wider);
        FAIL() << "a missing field was accepted";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("no field extra"), std::string::npos) << error.what();
    }
}

TEST_F(OdbcStoreTest, ADuplicateKeyInARunLosesOnlyItsOwnRow) {
    TableDef unique = table;
    unique.name = "UniqueSample";
    // The third member makes the index unique, so code alone must differ from row to row.
    unique.indexes = {{"unique_0", {0}, true, false}};
    store->createTable(unique);
    auto writer = store->takeCursor({unique, 0, false});
    std::vector<Value> values(unique.fields.size());
    store->beginRun(false);
    values[0] = std::string("ONE");
    writer->insert(values);
    // The refusal has to come from the insert itself, inside the run, and not wait for commitRun.
    EXPECT_THROW(writer->insert(values), Error);
    values[0] = std::string("TWO");
    RowId two = writer->insert(values);
    // An update onto another row's key fails alone too.
    std::vector<bool> code(values.size(), false);
    code[0] = true;
    values[0] = std::string("ONE");
    EXPECT_THROW(writer->update(two, values, code), Error);
    values[0] = std::string("THREE");
    writer->insert(values);
    // PostgreSQL spoils a whole transaction when a statement in it fails, unless a savepoint
    // confines the failure. The run must come through both refusals with ONE, TWO and THREE in
    // place.
    EXPECT_FALSE(store->undone());
    store->commitRun();
    EXPECT_EQ(writer->count(), 3);
    StoredRow row;
    ASSERT_TRUE(writer->readRow(two, row));
    EXPECT_EQ(row.values[0], Value(std::string("TWO")));
}

TEST_F(OdbcStoreTest, RowsARunSendsTogetherAreSeenByItsReadsAndARefusedOneKeepsNothingOfTheRun) {
    auto writer = cursor(0);
    auto byName = cursor(1);
    // Counts over the admin connection, which sees only committed rows, while the store's own
    // cursors also see what its open run has written.
    auto serverCount = [&] {
        Statement count(*admin, "SELECT count(*) FROM \"" + schema + "\".\"Sample\"");
        count.execute();
        return count.fetch() ? std::get<std::int64_t>(count.column(0, Statement::Kind::Integer)) : -1;
    };
    // More rows than one statement takes, every type of field among them.
    std::vector<std::vector<Value>> written;
    std::vector<RowId> ids;
    store->beginRun(false);
    for (int i = 0; i < 150; ++i) {
        std::vector<Value> values(table.fields.size());
        // All the rows share one code and n is the row's number, so the key R, 140 finds exactly
        // one row.
        values[0] = std::string("R");
        values[1] = std::int64_t{i};
        if (i % 3)
            values[2] = std::string(i % 2 ? "odd" : "\xC9ven");
        values[3] = std::int64_t{i % 2};
        values[4] = std::string("2026-02-0") + char('1' + i % 9);
        // Quarters and halves are exact in binary, so the values read back can be compared for
        // equality.
        values[5] = i + 0.25;
        if (i % 4)
            values[6] = std::string("08:00:0") + char('0' + i % 10);
        values[7] = std::int64_t{65535 - i};
        ids.push_back(writer->insert(values));
        written.push_back(values);
    }
    // Updates of a field no index orders by, also of a row not sent yet, read back before they
    // are sent, through any order.
    std::vector<bool> cost(table.fields.size(), false);
    cost[5] = true;
    // Row 3 is changed twice, so the later value, 2003.5, has to win over 1003.5.
    const std::pair<size_t, double> changes[] = {{3, 1003.5}, {140, 1140.5}, {3, 2003.5}};
    for (const auto& [i, value] : changes) {
        written[i][5] = value;
        EXPECT_TRUE(writer->update(ids[i], written[i], cost));
    }
    StoredRow row;
    ASSERT_TRUE(writer->findKey({std::string("R"), std::int64_t{140}}, row));
    EXPECT_EQ(row.rowid, ids[140]);
    EXPECT_EQ(row.values, written[140]);
    // Read through the other cursor: changes still held back belong to the store's run and not to
    // the cursor that made them.
    ASSERT_TRUE(byName->readRow(ids[3], row));
    EXPECT_EQ(row.values, written[3]);
    EXPECT_EQ(writer->count(), 150);
    store->commitRun();
    EXPECT_EQ(serverCount(), 150);
    for (size_t i = 0; i < ids.size(); ++i) {
        ASSERT_TRUE(writer->readRow(ids[i], row));
        EXPECT_EQ(row.values, written[i]) << "row " << i;
    }

    // The server refuses one row of a statement of many: the run keeps nothing and says so.
    admin->execute("ALTER TABLE \"" + schema + "\".\"Sample\" ADD CONSTRAINT refuse_13 CHECK (code <> 'S' OR n <> 13)");
    store->beginRun(false);
    std::vector<Value> values(table.fields.size());
    values[0] = std::string("S");
    for (int i = 0; i < 40; ++i) {
        values[1] = std::int64_t{i};
        // These rows have to stay held back until the commit. Sent earlier, number 13 would be
        // refused here, outside the try block that expects the error.
        writer->insert(values);
    }
    // Would set row 7's cost to row 0's 0.25. Its return to 7.25 after the failed commit shows
    // that updates are undone along with the appends.
    EXPECT_TRUE(writer->update(ids[7], written[0], cost));
    try {
        store->commitRun();
        FAIL() << "a run whose rows the server refused reported success";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("refuse_13"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("undid every change of the run"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(store->undone());
    EXPECT_EQ(serverCount(), 150);
    ASSERT_TRUE(writer->readRow(ids[7], row));
    EXPECT_EQ(row.values, written[7]);

    // A row the run updates, deleted by another user before the update is sent: the run fails as
    // a whole at its end, its other changes undone.
    store->beginRun(false);
    // S with 500 passes the constraint, so the deleted row is the only cause left for this run to
    // fail.
    values[1] = std::int64_t{500};
    writer->insert(values);
    EXPECT_TRUE(writer->update(ids[8], written[0], cost));
    // This works only while the update is still held back. Once sent, it would lock the row until
    // the run ended, and the DELETE would wait for a run that this same thread has yet to finish.
    admin->execute("DELETE FROM \"" + schema + "\".\"Sample\" WHERE rowid = " + std::to_string(ids[8]));
    try {
        store->commitRun();
        FAIL() << "a run whose updated row was gone reported success";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("deleted by another user"), std::string::npos) << error.what();
    }
    // The 150 rows less the one deleted; the appended S row must not have stayed.
    EXPECT_EQ(serverCount(), 149);
}

TEST_F(OdbcStoreTest, ADroppedConnectionIsMadeAgainWithOneClearMessage) {
    fillSample(30);
    auto reader = cursor(0);
    auto terminate = [&] {
        // The store's session is the one whose last statement named this test's schema.
        admin->execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                       "AND query LIKE '%" + schema + "%'");
        // pg_terminate_backend only signals the session and returns, so the wait gives it time to
        // end before the next statement.
        Sleep(200);
    };
    // A read is simply repeated on the new connection.
    terminate();
    EXPECT_EQ(reader->count(), 30);

    // A write outside a run may or may not have reached the server: it fails, saying so, once.
    terminate();
    std::vector<Value> values(table.fields.size());
    try {
        reader->insert(values);
        FAIL() << "a write on a dropped connection reported success";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("was lost and has been made again"), std::string::npos) << error.what();
    }
    reader->insert(values); // the next one works
    // The 30 sample rows and the one repeated insert; the insert that failed left nothing behind.
    EXPECT_EQ(reader->count(), 31);

    // Inside a run, the server undid the run: the run says so at the next statement that reaches
    // the server (the run's appends are held back until one does) and its end refuses to report
    // success.
    store->beginRun(false);
    reader->insert(values);
    terminate();
    // Held back like the one before it, so the lost connection does not show yet. The count below
    // needs the server and brings it out.
    reader->insert(values);
    EXPECT_THROW(reader->count(), Error);
    EXPECT_TRUE(store->undone());
    // The run is already undone, but it still has to be ended, and its end must fail too. The
    // store then works again and finds the 31 rows from before.
    EXPECT_THROW(store->commitRun(), Error);
    EXPECT_EQ(reader->count(), 31);

    // Cut with the appends still held: the run's end sends them, finds the connection gone and
    // refuses to report success.
    store->beginRun(false);
    reader->insert(values);
    reader->insert(values);
    terminate();
    // Nothing has been sent since the cut, so the store cannot know of it yet; only commitRun
    // finds out.
    EXPECT_FALSE(store->undone());
    try {
        store->commitRun();
        FAIL() << "a run whose connection was cut before its rows were sent reported success";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("undid every change of the run"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(store->undone());
    EXPECT_EQ(reader->count(), 31);
}

} // namespace
} // namespace pond::db::odbc
