// Times the datasets on the database server backend against the same work sent straight through
// ODBC by this program the fastest way it reaches the same end state (prepared statements reused,
// bound parameters, multi-row statements for the post, updates by key, only the columns the work
// needs, one transaction where the layer has one, keyset pages of 1,024 rows for a walk; each raw
// side says its strategy), on one table of N rows in a schema of its own on
// the project's PostgreSQL server (scripts/pg-server; the data source in POND_PG_DSN). One line per
// workload:
//     NAME rows=N ratio=R          R = layer time / raw ODBC time
//     NAME_growth rows=N ratio=G   G = layer time at N rows / layer time at N/2 rows
// post: N rows appended in one run; walk: every row in key order; lookup: N/10 exact look-ups;
// lookup_post: N/10 look-ups each followed by a change of one field, in one run; push: per item a
// look-up of the item by its code, its cost and date written, a look-up of its supplier row and
// its price written, in one run (the shape of a push to the host's item tables). After the post,
// the look-ups with posts and the push both sides must leave the tables alike (a digest of every
// field), or the program fails.
#include "bench/BenchSupport.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/odbc/Odbc.h"
#include "platform/db/odbc/OdbcStore.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace pond::db;
namespace odbc = pond::db::odbc;
using pond::bench::scattered;
using pond::bench::secondsOf;

namespace {

const char* const textColumns[] = {"descr", "maker", "catnum", "unit", "comm", "user"};
const char* const realColumns[] = {"list", "col1", "col2", "col3", "resale"};
constexpr int kPage = 1024;
constexpr long long kRawRows = 100; // rows per multi-row statement of the raw side

std::string keyOf(long long i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "K%011lld", i);
    return buffer;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "odbc_bench: %s\n", what.c_str());
    std::exit(1);
}

void check(bool ok, const char* what) {
    if (!ok)
        fail(std::string(what) + " gave a wrong result");
}

struct Timings {
    double post = 1e30, walk = 1e30, lookUp = 1e30, lookUpPost = 1e30, push = 1e30;
    // What the tables hold after the post, the look-ups with posts and the push: both sides must
    // leave the same.
    std::string posted, lookedUpAndPosted, pushed;
    void keepBest(const Timings& t) {
        posted = t.posted;
        lookedUpAndPosted = t.lookedUpAndPosted;
        pushed = t.pushed;
        post = std::min(post, t.post);
        walk = std::min(walk, t.walk);
        lookUp = std::min(lookUp, t.lookUp);
        lookUpPost = std::min(lookUpPost, t.lookUpPost);
        push = std::min(push, t.push);
    }
};

class Bench {
public:
    Bench(long long rows, const std::filesystem::path& folder, std::string connection, std::string schema)
        : rows_(rows), lookUps_(std::max(rows / 10, 1LL)), folder_(folder), connection_(std::move(connection)),
          schema_(std::move(schema)) {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "FILE.DDF") << "Items items.sqlite\nSupply items.sqlite\n";
        std::ofstream fields(folder_ / "FIELD.DDF");
        fields << "Items key string(12) required\n";
        for (const char* c : textColumns)
            fields << "Items " << c << " string(30)\n";
        for (const char* c : realColumns)
            fields << "Items " << c << " float\n";
        fields << "Items cost decimal(15.4)\nItems stamp date\n";
        fields << "Supply item string(12)\nSupply vendor string(10)\nSupply price decimal(15.4)\n";
        fields.close();
        std::ofstream(folder_ / "INDEX.DDF") << "Items items_key unique case key\n"
                                             << "Items items_user duplicates nocase user\n"
                                             << "Supply supply_0 unique case item vendor\n";
        Database database(AliasFolders{folder_, folder_}, location());
        database.createTable("Items");
        database.createTable("Supply");
        // No autovacuum starting in the middle of one side's work and not the other's: each side
        // starts from tables vacuumed alike (fillSupply).
        odbc::Environment environment;
        odbc::Connection db(environment, connection_);
        db.execute("ALTER TABLE " + schema_ + ".\"Items\" SET (autovacuum_enabled = off)");
        db.execute("ALTER TABLE " + schema_ + ".\"Supply\" SET (autovacuum_enabled = off)");
    }

    StoreLocation location() const { return StoreLocation(StoreLocation::Engine::Odbc, connection_); }

    Timings layer() {
        Timings t;
        Database database(AliasFolders{folder_, folder_}, location());
        Table items(database, "Items");
        items.setIndexFieldNames("key");
        items.open();
        Field& key = items.field("key");
        Field& list = items.field("list");
        emptyTables();
        t.post = secondsOf([&] {
            LongRun run(database);
            std::vector<Field*> texts, reals;
            for (const char* c : textColumns)
                texts.push_back(&items.field(c));
            for (const char* c : realColumns)
                reals.push_back(&items.field(c));
            for (long long i = 0; i < rows_; ++i) {
                items.append();
                key.setString(keyOf(scattered(i, rows_)));
                for (int c = 0; c < 6; ++c)
                    texts[static_cast<size_t>(c)]->setString("text " + std::to_string(c) + " of row " + std::to_string(i));
                for (int c = 0; c < 5; ++c)
                    reals[static_cast<size_t>(c)]->setFloat(static_cast<double>(i % 1000) + c + 0.25);
                items.post();
            }
            run.commit();
        });
        t.posted = state();
        fillSupply();
        items.refresh();
        // Each workload names the fields it reads, as the runs do: the walk the one it sums, the
        // look-ups and the push the keys alone.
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
            LongRun run(database, LongRun::Reading);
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
        t.lookedUpAndPosted = state();
        t.push = secondsOf([&] {
            LongRun run(database);
            Table supply(database, "Supply");
            supply.open();
            Field& cost = items.field("cost");
            Field& stamp = items.field("stamp");
            Field& item = supply.field("item");
            Field& vendor = supply.field("vendor");
            Field& price = supply.field("price");
            FieldsUsed usedItems(items, {&key});
            FieldsUsed usedSupply(supply, {&item, &vendor});
            for (long long i = 0; i < rows_; ++i) {
                std::string code = keyOf(scattered(i, rows_));
                items.setKey();
                key.setString(code);
                check(items.gotoKey(), "layer push item");
                items.edit();
                cost.setFloat(static_cast<double>(i % 500) + 0.125);
                stamp.setDate(pond::Date{2026, 12, 24});
                items.post();
                supply.setKey();
                item.setString(code);
                vendor.setString("V" + std::to_string(i % 97));
                check(supply.gotoKey(), "layer push supplier row");
                supply.edit();
                price.setFloat(static_cast<double>(i % 500) + 0.125);
                supply.post();
            }
            run.commit();
        });
        t.pushed = state();
        return t;
    }

    Timings raw() {
        Timings t;
        odbc::Environment environment;
        odbc::Connection db(environment, connection_);
        const std::string items = schema_ + ".\"Items\"", supplyTable = schema_ + ".\"Supply\"";
        std::string columns = "\"key\"";
        for (const char* c : textColumns)
            columns += std::string(", \"") + c + "\"";
        for (const char* c : realColumns)
            columns += std::string(", \"") + c + "\"";
        emptyTables();
        // Post: one transaction, the rows sent kRawRows to a multi-row INSERT prepared once and
        // reused, the last few in one statement of their own; only the fields given are sent.
        auto insertOf = [&](long long rows) {
            std::string sql = "INSERT INTO " + items + " (" + columns + ") VALUES ";
            for (long long r = 0; r < rows; ++r)
                sql += std::string(r ? ", " : "") + "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
            return sql;
        };
        odbc::Statement insertMany(db, insertOf(kRawRows));
        t.post = secondsOf([&] {
            db.setAutoCommit(false);
            std::string text;
            auto bindRow = [&](odbc::Statement& insert, int first, long long i) {
                std::string key = keyOf(scattered(i, rows_));
                insert.bind(first, std::string_view(key));
                for (int c = 0; c < 6; ++c) {
                    text = "text " + std::to_string(c) + " of row " + std::to_string(i);
                    insert.bind(first + 1 + c, std::string_view(text));
                }
                for (int c = 0; c < 5; ++c)
                    insert.bind(first + 7 + c, static_cast<double>(i % 1000) + c + 0.25);
            };
            long long i = 0;
            for (; i + kRawRows <= rows_; i += kRawRows) {
                for (long long r = 0; r < kRawRows; ++r)
                    bindRow(insertMany, static_cast<int>(r * 12 + 1), i + r);
                insertMany.execute();
            }
            if (i < rows_) {
                odbc::Statement insertRest(db, insertOf(rows_ - i));
                for (long long r = 0; i + r < rows_; ++r)
                    bindRow(insertRest, static_cast<int>(r * 12 + 1), i + r);
                insertRest.execute();
            }
            db.commit();
            db.setAutoCommit(true);
        });
        t.posted = state();
        fillSupply();
        // Walk and look-up: only the columns the work needs, into columns bound once (a fetch
        // fills them in one call): the walk reads the key (where the next page starts) and the
        // field it sums, in keyset pages of kPage rows along the key's index (never OFFSET); the
        // look-up reads the row number, by key through the unique index; statements prepared once.
        odbc::Statement first(db, "SELECT \"key\", list FROM " + items + " ORDER BY \"key\" NULLS FIRST LIMIT " +
                                      std::to_string(kPage));
        odbc::Statement page(db, "SELECT \"key\", list FROM " + items + " WHERE \"key\" > ? ORDER BY \"key\" NULLS FIRST LIMIT " +
                                     std::to_string(kPage));
        odbc::Statement find(db, "SELECT rowid FROM " + items + " WHERE \"key\" = ?");
        for (odbc::Statement* statement : {&first, &page})
            statement->bindColumns({{odbc::Statement::Kind::Text, 12}, {odbc::Statement::Kind::Real, 0}});
        find.bindColumns({{odbc::Statement::Kind::Integer, 0}});
        t.walk = secondsOf([&] {
            long long seen = 0;
            double sum = 0;
            std::string lastKey;
            odbc::Statement* next = &first;
            for (;;) {
                next->execute();
                long long before = seen;
                while (next->fetch()) {
                    lastKey = std::get<std::string>(next->column(0, odbc::Statement::Kind::Text));
                    sum += std::get<double>(next->column(1, odbc::Statement::Kind::Real));
                    ++seen;
                }
                if (seen - before < kPage)
                    break;
                page.bind(1, std::string_view(lastKey));
                next = &page;
            }
            check(seen == rows_ && sum > 0, "raw walk");
        });
        auto lookUp = [&](long long i) {
            std::string wanted = keyOf(scattered(i, rows_));
            find.bind(1, std::string_view(wanted));
            find.execute();
            bool found = find.fetch() && std::get<std::int64_t>(find.column(0, odbc::Statement::Kind::Integer)) > 0;
            find.closeCursor();
            return found;
        };
        t.lookUp = secondsOf([&] {
            db.setAutoCommit(false);
            long long found = 0;
            for (long long i = 0; i < lookUps_; ++i)
                found += lookUp(i);
            db.commit();
            db.setAutoCommit(true);
            check(found == lookUps_, "raw look-up");
        });
        // Look-up and post: one transaction, each row changed by one UPDATE by key, prepared once,
        // with no read before it; the rows it changed counted to find each one.
        odbc::Statement updateByKey(db, "UPDATE " + items + " SET \"list\" = ? WHERE \"key\" = ?");
        t.lookUpPost = secondsOf([&] {
            db.setAutoCommit(false);
            long long found = 0;
            for (long long i = 0; i < lookUps_; ++i) {
                std::string wanted = keyOf(scattered(i, rows_));
                updateByKey.bind(1, static_cast<double>(i) + 0.5);
                updateByKey.bind(2, std::string_view(wanted));
                updateByKey.execute();
                found += updateByKey.rowsAffected();
            }
            db.commit();
            db.setAutoCommit(true);
            check(found == lookUps_, "raw look-up before post");
        });
        t.lookedUpAndPosted = state();
        // Push: one transaction; per item and file one UPDATE by key (the item's code; the
        // supplier row's item and vendor), prepared once, with no read before it. A push decides
        // each item's writes from what the item holds, so the items of a batch are not gathered
        // into one statement before they are seen.
        odbc::Statement writeItem(db, "UPDATE " + items + " SET cost = ?, stamp = CAST(? AS date) WHERE \"key\" = ?");
        odbc::Statement writePrice(db, "UPDATE " + supplyTable + " SET price = ? WHERE item = ? AND vendor = ?");
        t.push = secondsOf([&] {
            db.setAutoCommit(false);
            for (long long i = 0; i < rows_; ++i) {
                std::string code = keyOf(scattered(i, rows_));
                writeItem.bind(1, static_cast<double>(i % 500) + 0.125);
                writeItem.bind(2, std::string_view("2026-12-24"));
                writeItem.bind(3, std::string_view(code));
                writeItem.execute();
                check(writeItem.rowsAffected() == 1, "raw push item");
                std::string vendor = "V" + std::to_string(i % 97);
                writePrice.bind(1, static_cast<double>(i % 500) + 0.125);
                writePrice.bind(2, std::string_view(code));
                writePrice.bind(3, std::string_view(vendor));
                writePrice.execute();
                check(writePrice.rowsAffected() == 1, "raw push supplier row");
            }
            db.commit();
            db.setAutoCommit(true);
        });
        t.pushed = state();
        return t;
    }

private:
    void emptyTables() {
        odbc::Environment environment;
        odbc::Connection db(environment, connection_);
        db.execute("TRUNCATE " + schema_ + ".\"Items\", " + schema_ + ".\"Supply\"");
    }

    // What both tables hold, every field but the row numbers, as one digest.
    std::string state() {
        odbc::Environment environment;
        odbc::Connection db(environment, connection_);
        std::string fields = "\"key\"";
        for (const char* c : textColumns)
            fields += std::string(", \"") + c + "\"";
        for (const char* c : realColumns)
            fields += std::string(", \"") + c + "\"";
        fields += ", cost, stamp";
        odbc::Statement digest(db, "SELECT (SELECT md5(string_agg(concat_ws('|', " + fields + "), E'\\n' ORDER BY \"key\")) FROM " +
                                       schema_ + ".\"Items\") || '/' || (SELECT coalesce(md5(string_agg(concat_ws('|', "
                                       "item, vendor, price), E'\\n' ORDER BY item, vendor)), '') FROM " +
                                       schema_ + ".\"Supply\")");
        digest.execute();
        check(digest.fetch(), "the digest of the tables");
        return std::get<std::string>(digest.column(0, odbc::Statement::Kind::Text));
    }

    // One supplier row per item, bulk-loaded on the server: not measured.
    void fillSupply() {
        odbc::Environment environment;
        odbc::Connection db(environment, connection_);
        db.execute("TRUNCATE " + schema_ + ".\"Supply\"");
        db.execute("INSERT INTO " + schema_ + ".\"Supply\" (item, vendor, price) SELECT \"key\", 'V' || "
                   "((row_number() OVER (ORDER BY rowid) - 1) % 97), 0 FROM " +
                   schema_ + ".\"Items\"");
        db.execute("VACUUM ANALYZE " + schema_ + ".\"Items\"");
        db.execute("VACUUM ANALYZE " + schema_ + ".\"Supply\"");
    }

    long long rows_;
    long long lookUps_;
    std::filesystem::path folder_;
    std::string connection_;
    std::string schema_;
};

// The best of a few rounds, alternating layer and raw so that neither profits from a warmer cache.
std::pair<Timings, Timings> measure(long long rows, const std::filesystem::path& folder, const std::string& connection,
                                    const std::string& schema, int rounds) {
    Bench bench(rows, folder, connection, schema);
    Timings bestLayer, bestRaw;
    for (int round = 0; round < rounds; ++round) {
        bestRaw.keepBest(bench.raw());
        bestLayer.keepBest(bench.layer());
        check(bestLayer.posted == bestRaw.posted, "the end state of the post (layer and raw differ)");
        check(bestLayer.lookedUpAndPosted == bestRaw.lookedUpAndPosted,
              "the end state of the look-ups with posts (layer and raw differ)");
        check(bestLayer.pushed == bestRaw.pushed, "the end state of the push (layer and raw differ)");
    }
    return {bestLayer, bestRaw};
}

} // namespace

int main(int argc, char** argv) {
    const pond::bench::Options options = pond::bench::parseOptions(argc, argv, "odbc_bench", 100000, 2);
    const char* dsn = std::getenv("POND_PG_DSN");
    if (!dsn || std::getenv("POND_PG_UNAVAILABLE")) {
        std::fprintf(stderr, "odbc_bench: no database server (run under scripts/pg-server): no lines\n");
        return 0;
    }
    odbc::useServerBackend();
    const long long rows = options.rows;
    pond::bench::ScratchFolder base("pond-odbc-bench-");
    const std::string schema = "bench_" + std::to_string(GetCurrentProcessId());
    const std::string admin = std::string("DSN=") + dsn;
    try {
        {
            odbc::Environment environment;
            odbc::Connection db(environment, admin);
            db.execute("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
            db.execute("CREATE SCHEMA " + schema);
        }
        const std::string connection = admin + ";ConnSettings={SET search_path TO " + schema + "}";
        auto [layerHalf, rawHalf] = measure(rows / 2, base.path() / "half", connection, schema, options.rounds);
        auto [layer, raw] = measure(rows, base.path() / "full", connection, schema, options.rounds);
        {
            odbc::Environment environment;
            odbc::Connection db(environment, admin);
            db.execute("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
        }
        auto report = [](long long n, const Timings& layer, const Timings& raw) {
            std::fprintf(stderr,
                         "seconds at %lld rows (layer/raw ODBC): post %.3f/%.3f, walk %.3f/%.3f, look-up %.3f/%.3f, "
                         "look-up+post %.3f/%.3f, push %.3f/%.3f\n",
                         n, layer.post, raw.post, layer.walk, raw.walk, layer.lookUp, raw.lookUp, layer.lookUpPost,
                         raw.lookUpPost, layer.push, raw.push);
        };
        report(rows / 2, layerHalf, rawHalf);
        report(rows, layer, raw);
        auto line = [&](const char* name, double ratio) {
            std::printf("%s%s rows=%lld ratio=%.2f\n", name, options.suffix.c_str(), rows, ratio);
        };
        line("server_post", layer.post / raw.post);
        line("server_walk", layer.walk / raw.walk);
        line("server_lookup", layer.lookUp / raw.lookUp);
        line("server_lookup_post", layer.lookUpPost / raw.lookUpPost);
        line("server_push", layer.push / raw.push);
        line("server_post_growth", layer.post / layerHalf.post);
        line("server_walk_growth", layer.walk / layerHalf.walk);
        line("server_lookup_growth", layer.lookUp / layerHalf.lookUp);
        line("server_lookup_post_growth", layer.lookUpPost / layerHalf.lookUpPost);
        line("server_push_growth", layer.push / layerHalf.push);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "odbc_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
