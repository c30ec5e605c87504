// Times the dataset layer against raw SQLite doing the same reads and writes through prepared
// statements, on one table of N rows, and prints one line per workload:
//     NAME rows=N ratio=R      R = layer time / raw time
//     NAME_growth rows=N ratio=G   G = layer time at N rows / layer time at N/2 rows
#include "bench/BenchSupport.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace pond::db;
using pond::bench::scattered;
using pond::bench::secondsOf;

namespace {

// The position of a name fixes its parameter and column numbers: texts take 2 to 7 and reals 8 to
// 12, both in the INSERT of fill() and in the SELECT of selectColumns(). Adding a name also means
// changing the array sizes in RawRow, the loops over 6 and 5, and the twelve placeholders.
const char* const textColumns[] = {"descr", "maker", "catnum", "unit", "comm", "user"};
const char* const realColumns[] = {"list", "col1", "col2", "col3", "resale"};

// Zero padding makes the text order of the keys equal to their numeric order, and the K with
// eleven digits fills the twelve characters of the key field: 42 gives "K00000000042".
std::string keyOf(long long i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "K%011lld", i);
    return buffer;
}

// Has to be called before any other call on the connection, because sqlite3_errmsg describes the
// most recent one.
void fail(sqlite3* db, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

class RawSqlite {
public:
    explicit RawSqlite(const std::filesystem::path& file) {
        if (sqlite3_open(file.string().c_str(), &db_) != SQLITE_OK)
            fail(db_, "open");
        // A negative cache_size counts KiB instead of pages, so this is 64 MiB whatever the page
        // size.
        sqlite3_exec(db_, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    }
    ~RawSqlite() {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized statements.
        for (sqlite3_stmt* statement : statements_)
            sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    // The connection keeps ownership of the statement; callers step and reset it but must not
    // finalize it, or the destructor would do so a second time.
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            fail(db_, sql.c_str());
        statements_.push_back(statement);
        return statement;
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db_, sql);
    }
    sqlite3* handle() { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// What a dataset keeps of a row: every column, copied.
struct RawRow {
    long long rowid = 0;
    std::string key;
    std::string texts[6];
    double reals[5] = {};
};

// The statement must stand on a row of a query built by selectColumns(). SQLite's text pointers
// last only until the next step or reset, which is why each text is copied; NULL becomes an empty
// string.
void readRawRow(sqlite3_stmt* statement, RawRow& row) {
    row.rowid = sqlite3_column_int64(statement, 0);
    auto text = [&](int column) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : std::string();
    };
    row.key = text(1);
    for (int i = 0; i < 6; ++i)
        row.texts[i] = text(2 + i);
    // Column 8 is the first real, "list", so reals[0] is the value that the raw walk sums and the
    // layer reads through its list field.
    for (int i = 0; i < 5; ++i)
        row.reals[i] = sqlite3_column_double(statement, 8 + i);
}

// Column 0 is the rowid, which the raw updates use to address the row just read. Callers append
// their own WHERE or ORDER BY.
std::string selectColumns() {
    std::string sql = "SELECT rowid, key";
    for (const char* c : textColumns)
        sql += std::string(", ") + c;
    for (const char* c : realColumns)
        sql += std::string(", ") + c;
    return sql + " FROM Items";
}

// Seconds per workload. layer() and raw() fill the same four members, so they can be divided
// pairwise.
struct Timings {
    double walk = 0, lookUp = 0, lookUpPost = 0, walkPost = 0;
};

class Bench {
public:
    Bench(long long rows, const std::filesystem::path& folder)
        : rows_(rows), lookUps_(std::max(rows / lookUpShare, 1LL)), folder_(folder) {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "FILE.DDF") << "Items items.sqlite\n";
        std::ofstream fields(folder_ / "FIELD.DDF");
        fields << "Items key string(12) required\n";
        for (const char* c : textColumns)
            fields << "Items " << c << " string(30)\n";
        for (const char* c : realColumns)
            fields << "Items " << c << " float\n";
        // The unnamed streams close at the end of their statement, but this one lives until the
        // constructor ends; without the close its last lines could still be in the buffer when the
        // database reads the definitions.
        fields.close();
        // The case-sensitive index on key serves the walk and the look-ups; the one on user
        // ignores case and serves the rule of the editing walk, which the raw side matches with
        // COLLATE NOCASE.
        std::ofstream(folder_ / "INDEX.DDF") << "Items items_key unique case key\n"
                                             << "Items items_user duplicates nocase user\n";
        Database database(AliasFolders{folder_, folder_});
        database.createTable("Items");
        fill();
    }

    // Opening the database and the table, and fetching the two fields, happens before the first
    // clock starts. Every round opens them anew, while the data folder stays the same.
    Timings layer() {
        Timings t;
        Database database(AliasFolders{folder_, folder_});
        Table items(database, "Items");
        items.setIndexFieldNames("key");
        items.open();
        Field& key = items.field("key");
        Field& list = items.field("list");
        t.walk = secondsOf([&] {
            long long seen = 0;
            double sum = 0;
            for (items.first(); !items.eof(); items.next()) {
                // Reading a field at each row and checking the sum makes the walk deliver real
                // values, not just move the cursor.
                sum += list.asFloat();
                ++seen;
            }
            check(seen == rows_ && sum > 0, "layer walk");
        });
        t.lookUp = secondsOf([&] {
            // One run around all look-ups is the counterpart of the single transaction that raw()
            // opens for the same workload.
            LongRun run(database);
            long long found = 0;
            for (long long i = 0; i < lookUps_; ++i) {
                items.setKey();
                // fill() stored every key from 0 to rows_ - 1 and scattered() stays in that range,
                // so each look-up must hit. With 1,000,000 rows, i = 1 asks for K00000007919.
                key.setString(keyOf(scattered(i, rows_)));
                found += items.gotoKey();
            }
            check(found == lookUps_, "layer look-up");
        });
        t.lookUpPost = secondsOf([&] {
            LongRun run(database);
            for (long long i = 0; i < lookUps_; ++i) {
                // The order matters: after setKey() the assignment to key gives the value to
                // search for, gotoKey() moves to that row, and only after edit() does the
                // assignment to list change the row that post() stores.
                items.setKey();
                key.setString(keyOf(scattered(i, rows_)));
                check(items.gotoKey(), "layer look-up before post");
                items.edit();
                list.setFloat(static_cast<double>(i) + 0.5);
                items.post();
            }
            // Finishing inside the timed work charges the layer for the end of its run, as the raw
            // side is charged for its COMMIT.
            run.finish();
        });
        // An editing walk as the runs over the link files make it: each row edited and posted, and
        // a rule that opens a second cursor, looks a value up case-blind and closes it again.
        t.walkPost = secondsOf([&] {
            LongRun run(database);
            Table rule(database, "Items");
            rule.setIndexFieldNames("user");
            long long walked = 0, taken = 0;
            // Only lookUps_ rows are edited, the first ones in key order. The edited column is not
            // part of the key index, so a post does not move the row within the walk.
            for (items.first(); !items.eof() && walked < lookUps_; items.next(), ++walked) {
                rule.open();
                // fill() writes "text 5 of row N" into user, so a value starting with "taken " is
                // never found. The rule therefore always costs a full miss, and taken has to stay
                // 0.
                taken += rule.locate("user", "taken " + key.asString());
                rule.close();
                items.edit();
                list.setFloat(static_cast<double>(walked) + 0.25);
                items.post();
            }
            run.finish();
            check(walked == lookUps_ && taken == 0, "layer editing walk");
        });
        return t;
    }

    // Repeats the four workloads of layer() with the same keys, the same number of rows and the
    // same written values; a change to one side has to be made on the other, or the ratios stop
    // comparing like with like.
    Timings raw() {
        Timings t;
        RawSqlite db(folder_ / "items.sqlite");
        sqlite3_stmt* walk = db.prepare(selectColumns() + " ORDER BY key");
        sqlite3_stmt* find = db.prepare(selectColumns() + " WHERE key = ?");
        sqlite3_stmt* update = db.prepare("UPDATE Items SET list = ? WHERE rowid = ?");
        sqlite3_stmt* rule = db.prepare("SELECT rowid FROM Items WHERE user = ? COLLATE NOCASE LIMIT 1");
        RawRow row;
        t.walk = secondsOf([&] {
            long long seen = 0;
            double sum = 0;
            while (sqlite3_step(walk) == SQLITE_ROW) {
                // The whole row is copied although the sum needs one column, so that the raw walk
                // does the work of filling a row buffer too.
                readRawRow(walk, row);
                sum += row.reals[0];
                ++seen;
            }
            sqlite3_reset(walk);
            check(seen == rows_ && sum > 0, "raw walk");
        });
        // Besides returning whether the key exists, this leaves the row in `row`, whose rowid the
        // update after it needs. One step is enough because keys are unique.
        auto lookUp = [&](long long i) {
            std::string wanted = keyOf(scattered(i, rows_));
            sqlite3_bind_text(find, 1, wanted.data(), static_cast<int>(wanted.size()), SQLITE_TRANSIENT);
            bool found = sqlite3_step(find) == SQLITE_ROW;
            if (found)
                readRawRow(find, row);
            // A statement must be reset before parameters can be bound again, so this runs after a
            // miss as well as after a hit.
            sqlite3_reset(find);
            return found;
        };
        t.lookUp = secondsOf([&] {
            db.exec("BEGIN IMMEDIATE");
            long long found = 0;
            for (long long i = 0; i < lookUps_; ++i)
                found += lookUp(i);
            db.exec("COMMIT");
            check(found == lookUps_, "raw look-up");
        });
        t.lookUpPost = secondsOf([&] {
            db.exec("BEGIN IMMEDIATE");
            for (long long i = 0; i < lookUps_; ++i) {
                check(lookUp(i), "raw look-up before post");
                sqlite3_bind_double(update, 1, static_cast<double>(i) + 0.5);
                sqlite3_bind_int64(update, 2, row.rowid);
                if (sqlite3_step(update) != SQLITE_DONE)
                    fail(db.handle(), "update");
                sqlite3_reset(update);
            }
            db.exec("COMMIT");
        });
        t.walkPost = secondsOf([&] {
            db.exec("BEGIN IMMEDIATE");
            long long walked = 0, taken = 0;
            // The count is tested first, so no row beyond the last edited one is fetched. The walk
            // stays open while other statements update the table on the same connection.
            while (walked < lookUps_ && sqlite3_step(walk) == SQLITE_ROW) {
                readRawRow(walk, row);
                std::string wanted = "taken " + row.key;
                sqlite3_bind_text(rule, 1, wanted.data(), static_cast<int>(wanted.size()), SQLITE_TRANSIENT);
                taken += sqlite3_step(rule) == SQLITE_ROW;
                sqlite3_reset(rule);
                sqlite3_bind_double(update, 1, static_cast<double>(walked) + 0.25);
                sqlite3_bind_int64(update, 2, row.rowid);
                if (sqlite3_step(update) != SQLITE_DONE)
                    fail(db.handle(), "update");
                sqlite3_reset(update);
                ++walked;
            }
            // The walk normally stops well before its last row; the reset ends that read before
            // the commit and lets the statement start from the beginning next time.
            sqlite3_reset(walk);
            db.exec("COMMIT");
            check(walked == lookUps_ && taken == 0, "raw editing walk");
        });
        return t;
    }

private:
    // A side that skipped rows would look fast, so a wrong count ends the program before any ratio
    // is printed.
    static void check(bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "%s gave a wrong result\n", what);
            std::exit(1);
        }
    }

    void fill() {
        RawSqlite db(folder_ / "items.sqlite");
        std::string sql = "INSERT INTO Items (key";
        for (const char* c : textColumns)
            sql += std::string(", ") + c;
        for (const char* c : realColumns)
            sql += std::string(", ") + c;
        sql += ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        sqlite3_stmt* insert = db.prepare(sql);
        db.exec("BEGIN");
        for (long long i = 0; i < rows_; ++i) {
            // Keys are inserted in scattered order, so rowids do not follow the keys and a walk by
            // key has to jump about in the table.
            std::string key = keyOf(scattered(i, rows_));
            sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            for (int c = 0; c < 6; ++c) {
                std::string text = "text " + std::to_string(c) + " of row " + std::to_string(i);
                sqlite3_bind_text(insert, 2 + c, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
            // The list value lies between 0.25 and 999.25, never zero, which is what lets the
            // walks demand a sum above 0.
            for (int c = 0; c < 5; ++c)
                sqlite3_bind_double(insert, 8 + c, static_cast<double>(i % 1000) + c + 0.25);
            if (sqlite3_step(insert) != SQLITE_DONE)
                fail(db.handle(), "insert");
            sqlite3_reset(insert);
        }
        db.exec("COMMIT");
    }

    // One look-up for every tenth row: enough to measure, and the growth with n stays n log n.
    static constexpr long long lookUpShare = 10;
    long long rows_;
    // A tenth of the rows, but at least 1: 1,000,000 rows give 100,000 look-ups, 5 rows give one.
    // It also limits both editing workloads.
    long long lookUps_;
    std::filesystem::path folder_;
};

// The best of a few rounds, alternating layer and raw so that neither profits from a warmer cache.
std::pair<Timings, Timings> measure(long long rows, const std::filesystem::path& folder, int rounds) {
    // Creating and filling the table happens once, outside every measured time; all rounds then
    // work on the same file.
    Bench bench(rows, folder);
    Timings bestLayer{1e30, 1e30, 1e30, 1e30}, bestRaw{1e30, 1e30, 1e30, 1e30};
    // Each workload keeps its own minimum, so the result may combine several rounds: walks of
    // 0.30, 0.25 and 0.28 seconds leave 0.25 even if another workload was fastest in the first
    // round. The start value 1e30 gives way to the first measured time.
    auto keepBest = [](Timings& best, const Timings& t) {
        best.walk = std::min(best.walk, t.walk);
        best.lookUp = std::min(best.lookUp, t.lookUp);
        best.lookUpPost = std::min(best.lookUpPost, t.lookUpPost);
        best.walkPost = std::min(best.walkPost, t.walkPost);
    };
    for (int round = 0; round < rounds; ++round) {
        keepBest(bestRaw, bench.raw());
        keepBest(bestLayer, bench.layer());
    }
    return {bestLayer, bestRaw};
}

} // namespace

int main(int argc, char** argv) {
    // At least 2 rows are required so that the half-size table still has one.
    const pond::bench::Options options = pond::bench::parseOptions(argc, argv, "db_bench", 1000000, 2);
    const long long rows = options.rows;
    pond::bench::ScratchFolder base("pond-db-bench-");
    try {
        auto [layerHalf, rawHalf] = measure(rows / 2, base.path() / "half", options.rounds);
        auto [layer, raw] = measure(rows, base.path() / "full", options.rounds);
        auto report = [](long long n, const Timings& layer, const Timings& raw) {
            // Seconds go to stderr and the ratio lines to stdout, so a script can read the ratios
            // without filtering.
            std::fprintf(stderr,
                         "seconds at %lld rows (layer/raw): walk %.3f/%.3f, look-up %.3f/%.3f, look-up+post %.3f/%.3f, "
                         "editing walk %.3f/%.3f\n",
                         n, layer.walk, raw.walk, layer.lookUp, raw.lookUp, layer.lookUpPost, raw.lookUpPost,
                         layer.walkPost, raw.walkPost);
        };
        report(rows / 2, layerHalf, rawHalf);
        report(rows, layer, raw);
        auto line = [&](const char* name, double ratio, long long n) {
            std::printf("%s%s rows=%lld ratio=%.2f\n", name, options.suffix.c_str(), n, ratio);
        };
        line("walk_index", layer.walk / raw.walk, rows);
        line("lookup_exact", layer.lookUp / raw.lookUp, rows);
        line("lookup_post", layer.lookUpPost / raw.lookUpPost, rows);
        line("walk_edit_post", layer.walkPost / raw.walkPost, rows);
        // Growth compares the layer with itself. Rows and look-ups both double from half to full,
        // so linear work gives about 2: 0.50 s against 0.24 s prints 2.08.
        line("walk_index_growth", layer.walk / layerHalf.walk, rows);
        line("lookup_exact_growth", layer.lookUp / layerHalf.lookUp, rows);
        line("lookup_post_growth", layer.lookUpPost / layerHalf.lookUpPost, rows);
        line("walk_edit_post_growth", layer.walkPost / layerHalf.walkPost, rows);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "db_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
