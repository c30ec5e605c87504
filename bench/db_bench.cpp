// Times the dataset layer against the best raw SQLite program for the same work (its strategy is
// told at raw()), on one table of N rows, each side on its own copy of the file; the writing
// workloads must leave both copies alike, or the benchmark fails. One line per workload:
//     NAME rows=N ratio=R      R = layer time / raw time
//     NAME_growth rows=N ratio=G   G = layer time at N rows / layer time at N/2 rows
#include "bench/BenchSupport.h"
#include "bench/RawConnection.h"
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


using RawSqlite = pond::bench::RawConnection;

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

    // A fresh copy of the table for one side's round.
    std::filesystem::path copyFor(const std::string& side) const {
        std::filesystem::path copy = folder_.parent_path() / (folder_.filename().string() + "-" + side);
        std::filesystem::remove_all(copy);
        std::filesystem::copy(folder_, copy, std::filesystem::copy_options::recursive);
        return copy;
    }

    Timings layer(const std::filesystem::path& folder) {
        Timings t;
        Database database(AliasFolders{folder, folder});
        Table items(database, "Items");
        items.setIndexFieldNames("key");
        items.open();
        Field& key = items.field("key");
        Field& list = items.field("list");
        // Each workload names the fields it reads, as the runs do: the walk the one it sums, the
        // look-ups the key alone, which the index answers.
        t.walk = secondsOf([&] {
            FieldsUsed used(items, {&list});
            long long seen = 0;
            double sum = 0;
            for (items.first(); !items.eof(); items.next()) {
                sum += list.asFloat();
                ++seen;
            }
            check(seen == rows_ && sum > 0, "layer walk");
        });
        t.lookUp = secondsOf([&] {
            FieldsUsed used(items, {&key});
            LongRun run(database);
            long long found = 0;
            for (long long i = 0; i < lookUps_; ++i) {
                items.setKey();
                key.setString(keyOf(scattered(i, rows_)));
                found += items.gotoKey();
            }
            check(found == lookUps_, "layer look-up");
        });
        t.lookUpPost = secondsOf([&] {
            FieldsUsed used(items, {&key});
            LongRun run(database);
            for (long long i = 0; i < lookUps_; ++i) {
                items.setKey();
                key.setString(keyOf(scattered(i, rows_)));
                check(items.gotoKey(), "layer look-up before post");
                items.edit();
                list.setFloat(static_cast<double>(i) + 0.5);
                items.post();
            }
            run.commit();
        });
        // An editing walk as the runs over the link files make it: each row edited and posted, and
        // a rule that opens a second cursor, looks a value up case-blind and closes it again.
        t.walkPost = secondsOf([&] {
            FieldsUsed used(items, {&key});
            LongRun run(database);
            Table rule(database, "Items");
            rule.setIndexFieldNames("user");
            rule.useFields({&rule.field("user")});
            long long walked = 0, taken = 0;
            for (items.first(); !items.eof() && walked < lookUps_; items.next(), ++walked) {
                rule.open();
                taken += rule.locate("user", "taken " + key.asString());
                rule.close();
                items.edit();
                list.setFloat(static_cast<double>(walked) + 0.25);
                items.post();
            }
            run.commit();
            check(walked == lookUps_ && taken == 0, "layer editing walk");
        });
        return t;
    }

    // The raw side, as an expert would write each workload:
    // - the walk reads the one column it uses, in key order;
    // - a look-up resolves through the key's index alone (the row id is in the index);
    // - a look-up and post is one UPDATE by key;
    // - the editing walk reads the key and row id in key order, looks the rule's value up through the
    //   case-blind index alone, and updates by row id.
    Timings raw(const std::filesystem::path& folder) {
        Timings t;
        RawSqlite db(folder / "items.sqlite");
        sqlite3_stmt* walk = db.prepare("SELECT list FROM Items ORDER BY key");
        sqlite3_stmt* find = db.prepare("SELECT rowid FROM Items WHERE key = ?");
        sqlite3_stmt* updateByKey = db.prepare("UPDATE Items SET list = ? WHERE key = ?");
        sqlite3_stmt* editWalk = db.prepare("SELECT rowid, key FROM Items ORDER BY key");
        sqlite3_stmt* update = db.prepare("UPDATE Items SET list = ? WHERE rowid = ?");
        sqlite3_stmt* rule = db.prepare("SELECT 1 FROM Items WHERE user = ? COLLATE NOCASE LIMIT 1");
        t.walk = secondsOf([&] {
            long long seen = 0;
            double sum = 0;
            while (sqlite3_step(walk) == SQLITE_ROW) {
                sum += sqlite3_column_double(walk, 0);
                ++seen;
            }
            sqlite3_reset(walk);
            check(seen == rows_ && sum > 0, "raw walk");
        });
        t.lookUp = secondsOf([&] {
            db.exec("BEGIN IMMEDIATE");
            long long found = 0;
            for (long long i = 0; i < lookUps_; ++i) {
                std::string wanted = keyOf(scattered(i, rows_));
                sqlite3_bind_text(find, 1, wanted.data(), static_cast<int>(wanted.size()), SQLITE_TRANSIENT);
                found += sqlite3_step(find) == SQLITE_ROW;
                sqlite3_reset(find);
            }
            db.exec("COMMIT");
            check(found == lookUps_, "raw look-up");
        });
        t.lookUpPost = secondsOf([&] {
            db.exec("BEGIN IMMEDIATE");
            for (long long i = 0; i < lookUps_; ++i) {
                std::string wanted = keyOf(scattered(i, rows_));
                sqlite3_bind_double(updateByKey, 1, static_cast<double>(i) + 0.5);
                sqlite3_bind_text(updateByKey, 2, wanted.data(), static_cast<int>(wanted.size()), SQLITE_TRANSIENT);
                RawSqlite::run(updateByKey);
                check(sqlite3_changes(db.get()) == 1, "raw look-up before post");
            }
            db.exec("COMMIT");
        });
        t.walkPost = secondsOf([&] {
            db.exec("BEGIN IMMEDIATE");
            long long walked = 0, taken = 0;
            std::string wanted;
            while (walked < lookUps_ && sqlite3_step(editWalk) == SQLITE_ROW) {
                const long long rowid = sqlite3_column_int64(editWalk, 0);
                wanted.assign("taken ");
                wanted.append(reinterpret_cast<const char*>(sqlite3_column_text(editWalk, 1)),
                              static_cast<size_t>(sqlite3_column_bytes(editWalk, 1)));
                sqlite3_bind_text(rule, 1, wanted.data(), static_cast<int>(wanted.size()), SQLITE_TRANSIENT);
                taken += sqlite3_step(rule) == SQLITE_ROW;
                sqlite3_reset(rule);
                sqlite3_bind_double(update, 1, static_cast<double>(walked) + 0.25);
                sqlite3_bind_int64(update, 2, rowid);
                RawSqlite::run(update);
                ++walked;
            }
            sqlite3_reset(editWalk);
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
            std::string key = keyOf(scattered(i, rows_));
            sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            for (int c = 0; c < 6; ++c) {
                std::string text = "text " + std::to_string(c) + " of row " + std::to_string(i);
                sqlite3_bind_text(insert, 2 + c, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
            for (int c = 0; c < 5; ++c)
                sqlite3_bind_double(insert, 8 + c, static_cast<double>(i % 1000) + c + 0.25);
            RawSqlite::run(insert);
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
    Bench bench(rows, folder);
    Timings bestLayer{1e30, 1e30, 1e30, 1e30}, bestRaw{1e30, 1e30, 1e30, 1e30};
    auto keepBest = [](Timings& best, const Timings& t) {
        best.walk = std::min(best.walk, t.walk);
        best.lookUp = std::min(best.lookUp, t.lookUp);
        best.lookUpPost = std::min(best.lookUpPost, t.lookUpPost);
        best.walkPost = std::min(best.walkPost, t.walkPost);
    };
    for (int round = 0; round < rounds; ++round) {
        const std::filesystem::path raw = bench.copyFor("raw"), layer = bench.copyFor("layer");
        keepBest(bestRaw, bench.raw(raw));
        keepBest(bestLayer, bench.layer(layer));
        pond::bench::requireSameEndState("db_bench", "round " + std::to_string(round + 1) + " at " + std::to_string(rows) + " rows",
                                         {{"Items", RawSqlite(layer / "items.sqlite").tableDigest("Items")}},
                                         {{"Items", RawSqlite(raw / "items.sqlite").tableDigest("Items")}});
        std::filesystem::remove_all(raw);
        std::filesystem::remove_all(layer);
    }
    return {bestLayer, bestRaw};
}

} // namespace

int main(int argc, char** argv) {
    // Each workload takes well under a second at 1,000,000 rows: the best of more rounds, so that a
    // moment's load on the machine does not decide the figure.
    const pond::bench::Options options = pond::bench::parseOptions(argc, argv, "db_bench", 1000000, 2, 7);
    const long long rows = options.rows;
    pond::bench::ScratchFolder base("pond-db-bench-");
    try {
        auto [layerHalf, rawHalf] = measure(rows / 2, base.path() / "half", options.rounds);
        auto [layer, raw] = measure(rows, base.path() / "full", options.rounds);
        auto report = [](long long n, const Timings& layer, const Timings& raw) {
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
