// Times the datasets on the database server backend against the same work sent straight through
// ODBC by this program the fastest way it reaches the same end state (prepared statements reused,
// bound parameters, multi-row statements for the post, updates by key, only the columns the work
// needs, one transaction where the layer has one, keyset pages of 1,024 rows for a walk; each raw
// side says its strategy), on tables of N rows in a schema of each side's own on
// the project's PostgreSQL server (scripts/pg-server; the data source in POND_PG_DSN). One line per
// workload:
//     NAME rows=N ratio=R          R = layer time / raw ODBC time
//     NAME_growth rows=N ratio=G   G = layer time at N rows / layer time at N/2 rows
// post: N rows appended in one run; walk: every row in key order; lookup: N/10 exact look-ups;
// lookup_post: N/10 look-ups each followed by a change of one field, in one run; push: per item a
// look-up of the item by its code, its cost and date written, a look-up of its supplier row and
// its price written, in one run (the shape of a push to the host's item tables). After the post,
// the look-ups with posts and the push both sides must leave the tables alike (a digest of every
// field), or the program fails. Nearly all of its time is round trips to the server, so bench/run
// runs it and the server's backends on one CPU (on_one_cpu there; docs/database.md says why).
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

// Zero padding to eleven digits makes text order equal number order and fills the string(12) key
// column exactly: 42 gives K00000000042.
std::string keyOf(long long i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "K%011lld", i);
    return buffer;
}

// Ends the process with exit code 1 instead of throwing, so the catch block in main does not see
// it.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "odbc_bench: %s\n", what.c_str());
    std::exit(1);
}

// The message string is built only on failure, which keeps the call cheap inside the timed loops.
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

// Where one side works: a schema of its own holding both tables, so that the two sides measure
// each workload one right after the other (a load on the shared machine then weighs on both
// alike), with a connection string whose search path names the schema.
struct Place {
    std::string schema;
    std::string connection;
    std::string items() const { return schema + ".\"Items\""; }
    std::string supply() const { return schema + ".\"Supply\""; }
};

void lay(const std::filesystem::path& folder, const Place& place) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "FILE.DDF") << "Items items.sqlite\nSupply items.sqlite\n";
    std::ofstream fields(folder / "FIELD.DDF");
    fields << "Items key string(12) required\n";
    for (const char* c : textColumns)
        fields << "Items " << c << " string(30)\n";
    for (const char* c : realColumns)
        fields << "Items " << c << " float\n";
    fields << "Items cost decimal(15.4)\nItems stamp date\n";
    fields << "Supply item string(12)\nSupply vendor string(10)\nSupply price decimal(15.4)\n";
    fields.close();
    std::ofstream(folder / "INDEX.DDF") << "Items items_key unique case key\n"
                                        << "Items items_user duplicates nocase user\n"
                                        << "Supply supply_0 unique case item vendor\n";
    Database database(AliasFolders{folder, folder}, StoreLocation(StoreLocation::Engine::Odbc, place.connection));
    database.createTable("Items");
    database.createTable("Supply");
    // No autovacuum starting in the middle of one side's work and not the other's: each side
    // starts from tables vacuumed alike (fillSupply).
    odbc::Environment environment;
    odbc::Connection db(environment, place.connection);
    db.execute("ALTER TABLE " + place.items() + " SET (autovacuum_enabled = off)");
    db.execute("ALTER TABLE " + place.supply() + " SET (autovacuum_enabled = off)");
}

void emptyTables(const Place& place) {
    odbc::Environment environment;
    odbc::Connection db(environment, place.connection);
    db.execute("TRUNCATE " + place.items() + ", " + place.supply());
}

// What both tables hold, every field but the row numbers, as one digest.
std::string stateOf(const Place& place) {
    odbc::Environment environment;
    odbc::Connection db(environment, place.connection);
    std::string fields = "\"key\"";
    for (const char* c : textColumns)
        fields += std::string(", \"") + c + "\"";
    for (const char* c : realColumns)
        fields += std::string(", \"") + c + "\"";
    fields += ", cost, stamp";
    odbc::Statement digest(db, "SELECT (SELECT md5(string_agg(concat_ws('|', " + fields + "), E'\\n' ORDER BY \"key\")) FROM " +
                                   place.items() + ") || '/' || (SELECT coalesce(md5(string_agg(concat_ws('|', "
                                   "item, vendor, price), E'\\n' ORDER BY item, vendor)), '') FROM " +
                                   place.supply() + ")");
    digest.execute();
    check(digest.fetch(), "the digest of the tables");
    return std::get<std::string>(digest.column(0, odbc::Statement::Kind::Text));
}

// One supplier row per item, bulk-loaded on the server: not measured.
void fillSupply(const Place& place) {
    odbc::Environment environment;
    odbc::Connection db(environment, place.connection);
    db.execute("TRUNCATE " + place.supply());
    db.execute("INSERT INTO " + place.supply() + " (item, vendor, price) SELECT \"key\", 'V' || "
               "((row_number() OVER (ORDER BY rowid) - 1) % 97), 0 FROM " + place.items());
    db.execute("VACUUM ANALYZE " + place.items());
    db.execute("VACUUM ANALYZE " + place.supply());
}

// The workloads through the datasets, one call each, in the order the round runs them.
class LayerSide {
public:
    LayerSide(long long rows, const std::filesystem::path& folder, const Place& place)
        : rows_(rows), lookUps_(std::max(rows / 10, 1LL)),
          database_(AliasFolders{folder, folder}, StoreLocation(StoreLocation::Engine::Odbc, place.connection)),
          items_(database_, "Items") {
        emptyTables(place);
        items_.setIndexFieldNames("key");
        items_.open();
    }

    double post() {
        Field& key = items_.field("key");
        return secondsOf([&] {
            LongRun run(database_);
            std::vector<Field*> texts, reals;
            for (const char* c : textColumns)
                texts.push_back(&items_.field(c));
            for (const char* c : realColumns)
                reals.push_back(&items_.field(c));
            for (long long i = 0; i < rows_; ++i) {
                items_.append();
                key.setString(keyOf(scattered(i, rows_)));
                for (int c = 0; c < 6; ++c)
                    texts[static_cast<size_t>(c)]->setString("text " + std::to_string(c) + " of row " + std::to_string(i));
                for (int c = 0; c < 5; ++c)
                    reals[static_cast<size_t>(c)]->setFloat(static_cast<double>(i % 1000) + c + 0.25);
                items_.post();
            }
            run.commit();
        });
    }

    // Each workload names the fields it reads, as the runs do: the walk the one it sums, the
    // look-ups and the push the keys alone.
    double walk() {
        items_.refresh();
        Field& list = items_.field("list");
        return secondsOf([&] {
            FieldsUsed used(items_, {&list});
            long long seen = 0;
            double sum = 0;
            for (items_.first(); !items_.eof(); items_.next()) {
                sum += list.asFloat();
                ++seen;
            }
            check(seen == rows_ && sum > 0, "layer walk");
        });
    }

    double lookUp() {
        Field& key = items_.field("key");
        return secondsOf([&] {
            FieldsUsed used(items_, {&key});
            LongRun run(database_, LongRun::Reading);
            long long found = 0;
            for (long long i = 0; i < lookUps_; ++i) {
                items_.setKey();
                key.setString(keyOf(scattered(i, rows_)));
                found += items_.gotoKey();
            }
            check(found == lookUps_, "layer look-up");
        });
    }

    double lookUpPost() {
        Field& key = items_.field("key");
        Field& list = items_.field("list");
        return secondsOf([&] {
            FieldsUsed used(items_, {&key});
            LongRun run(database_);
            for (long long i = 0; i < lookUps_; ++i) {
                items_.setKey();
                key.setString(keyOf(scattered(i, rows_)));
                check(items_.gotoKey(), "layer look-up before post");
                items_.edit();
                list.setFloat(static_cast<double>(i) + 0.5);
                items_.post();
            }
            run.commit();
        });
    }

    double push() {
        Field& key = items_.field("key");
        return secondsOf([&] {
            LongRun run(database_);
            Table supply(database_, "Supply");
            supply.open();
            Field& cost = items_.field("cost");
            Field& stamp = items_.field("stamp");
            Field& item = supply.field("item");
            Field& vendor = supply.field("vendor");
            Field& price = supply.field("price");
            FieldsUsed usedItems(items_, {&key});
            FieldsUsed usedSupply(supply, {&item, &vendor});
            for (long long i = 0; i < rows_; ++i) {
                std::string code = keyOf(scattered(i, rows_));
                items_.setKey();
                key.setString(code);
                check(items_.gotoKey(), "layer push item");
                items_.edit();
                cost.setFloat(static_cast<double>(i % 500) + 0.125);
                stamp.setDate(pond::Date{2026, 12, 24});
                items_.post();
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
    }

private:
    long long rows_;
    long long lookUps_;
    Database database_;
    Table items_;
};

// The same work sent straight through ODBC, each workload the fastest way it reaches the same end
// state; each says its strategy.
class RawSide {
public:
    RawSide(long long rows, const Place& place)
        : rows_(rows), lookUps_(std::max(rows / 10, 1LL)), db_(environment_, place.connection), items_(place.items()),
          supply_(place.supply()) {
        emptyTables(place);
        for (const char* c : textColumns)
            columns_ += std::string(", \"") + c + "\"";
        for (const char* c : realColumns)
            columns_ += std::string(", \"") + c + "\"";
    }

    // Post: one transaction, the rows sent kRawRows to a multi-row INSERT prepared once and
    // reused, the last few in one statement of their own; only the fields given are sent.
    double post() {
        auto insertOf = [&](long long rows) {
            std::string sql = "INSERT INTO " + items_ + " (" + columns_ + ") VALUES ";
            for (long long r = 0; r < rows; ++r)
                sql += std::string(r ? ", " : "") + "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
            return sql;
        };
        odbc::Statement insertMany(db_, insertOf(kRawRows));
        return secondsOf([&] {
            db_.setAutoCommit(false);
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
                odbc::Statement insertRest(db_, insertOf(rows_ - i));
                for (long long r = 0; i + r < rows_; ++r)
                    bindRow(insertRest, static_cast<int>(r * 12 + 1), i + r);
                insertRest.execute();
            }
            db_.commit();
            db_.setAutoCommit(true);
        });
    }

    // Walk: only the columns the work needs, into columns bound once (a fetch fills them in one
    // call): the key (where the next page starts) and the field it sums, in keyset pages of kPage
    // rows along the key's index (never OFFSET); statements prepared once.
    double walk() {
        odbc::Statement first(db_, "SELECT \"key\", list FROM " + items_ + " ORDER BY \"key\" NULLS FIRST LIMIT " +
                                       std::to_string(kPage));
        odbc::Statement page(db_, "SELECT \"key\", list FROM " + items_ +
                                      " WHERE \"key\" > ? ORDER BY \"key\" NULLS FIRST LIMIT " + std::to_string(kPage));
        for (odbc::Statement* statement : {&first, &page})
            statement->bindColumns({{odbc::Statement::Kind::Text, 12}, {odbc::Statement::Kind::Real, 0}});
        return secondsOf([&] {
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
    }

    // Look-up: the row number by key through the unique index, into a column bound once, the
    // statement prepared once, in one transaction as the layer's reading run.
    double lookUp() {
        odbc::Statement find(db_, "SELECT rowid FROM " + items_ + " WHERE \"key\" = ?");
        find.bindColumns({{odbc::Statement::Kind::Integer, 0}});
        return secondsOf([&] {
            db_.setAutoCommit(false);
            long long found = 0;
            for (long long i = 0; i < lookUps_; ++i) {
                std::string wanted = keyOf(scattered(i, rows_));
                find.bind(1, std::string_view(wanted));
                find.execute();
                found += find.fetch() && std::get<std::int64_t>(find.column(0, odbc::Statement::Kind::Integer)) > 0;
                find.closeCursor();
            }
            db_.commit();
            db_.setAutoCommit(true);
            check(found == lookUps_, "raw look-up");
        });
    }

    // Look-up and post: one transaction, each row changed by one UPDATE by key, prepared once,
    // with no read before it; the rows it changed counted to find each one. The work is a look-up
    // followed by a change decided from what it found, so the changes are not gathered into one
    // statement before the rows are seen.
    double lookUpPost() {
        odbc::Statement updateByKey(db_, "UPDATE " + items_ + " SET \"list\" = ? WHERE \"key\" = ?");
        return secondsOf([&] {
            db_.setAutoCommit(false);
            long long found = 0;
            for (long long i = 0; i < lookUps_; ++i) {
                std::string wanted = keyOf(scattered(i, rows_));
                updateByKey.bind(1, static_cast<double>(i) + 0.5);
                updateByKey.bind(2, std::string_view(wanted));
                updateByKey.execute();
                found += updateByKey.rowsAffected();
            }
            db_.commit();
            db_.setAutoCommit(true);
            check(found == lookUps_, "raw look-up before post");
        });
    }

    // Push: one transaction; per item and file one UPDATE by key (the item's code; the supplier
    // row's item and vendor), prepared once, with no read before it. A push decides each item's
    // writes from what the item holds, so the items of a batch are not gathered into one
    // statement before they are seen.
    double push() {
        odbc::Statement writeItem(db_, "UPDATE " + items_ + " SET cost = ?, stamp = CAST(? AS date) WHERE \"key\" = ?");
        odbc::Statement writePrice(db_, "UPDATE " + supply_ + " SET price = ? WHERE item = ? AND vendor = ?");
        return secondsOf([&] {
            db_.setAutoCommit(false);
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
            db_.commit();
            db_.setAutoCommit(true);
        });
    }

private:
    long long rows_;
    long long lookUps_;
    odbc::Environment environment_;
    odbc::Connection db_;
    std::string items_, supply_;
    std::string columns_ = "\"key\"";
};

// One round: each workload measured on both sides one right after the other, which side goes
// first taking turns, each side's end states taken where both must agree.
void runRound(long long rows, const std::filesystem::path& folder, const Place& layerPlace, const Place& rawPlace,
           Timings& layerTimes, Timings& rawTimes, int turn) {
    LayerSide layer(rows, folder, layerPlace);
    RawSide raw(rows, rawPlace);
    auto both = [&](double Timings::*what, auto&& layerWork, auto&& rawWork) {
        if (turn++ % 2 == 0) {
            rawTimes.*what = std::min(rawTimes.*what, rawWork());
            layerTimes.*what = std::min(layerTimes.*what, layerWork());
        } else {
            layerTimes.*what = std::min(layerTimes.*what, layerWork());
            rawTimes.*what = std::min(rawTimes.*what, rawWork());
        }
    };
    both(&Timings::post, [&] { return layer.post(); }, [&] { return raw.post(); });
    layerTimes.posted = stateOf(layerPlace);
    rawTimes.posted = stateOf(rawPlace);
    fillSupply(layerPlace);
    fillSupply(rawPlace);
    // The reads change nothing: each is measured twice, the shorter time counting, as they are
    // short enough for one pause of the shared machine to weigh on one side alone.
    for (int pass = 0; pass < 2; ++pass) {
        both(&Timings::walk, [&] { return layer.walk(); }, [&] { return raw.walk(); });
        both(&Timings::lookUp, [&] { return layer.lookUp(); }, [&] { return raw.lookUp(); });
    }
    both(&Timings::lookUpPost, [&] { return layer.lookUpPost(); }, [&] { return raw.lookUpPost(); });
    layerTimes.lookedUpAndPosted = stateOf(layerPlace);
    rawTimes.lookedUpAndPosted = stateOf(rawPlace);
    both(&Timings::push, [&] { return layer.push(); }, [&] { return raw.push(); });
    layerTimes.pushed = stateOf(layerPlace);
    rawTimes.pushed = stateOf(rawPlace);
}

// The best of a few rounds at N/2 and at N rows, the two sizes taking turns so that a load that
// comes and goes weighs on the growth's both ends alike.
struct Measured {
    Timings layerHalf, rawHalf, layer, raw;
};

Measured measure(long long rows, const std::filesystem::path& folder, const Place& layerPlace, const Place& rawPlace,
                 int rounds) {
    lay(folder, layerPlace);
    lay(folder, rawPlace);
    Measured best;
    for (int r = 0; r < rounds; ++r) {
        for (bool half : {true, false}) {
            Timings layer, raw;
            runRound(half ? rows / 2 : rows, folder, layerPlace, rawPlace, layer, raw, r);
            Timings& bestLayer = half ? best.layerHalf : best.layer;
            Timings& bestRaw = half ? best.rawHalf : best.raw;
            bestLayer.keepBest(layer);
            bestRaw.keepBest(raw);
            check(bestLayer.posted == bestRaw.posted, "the end state of the post (layer and raw differ)");
            check(bestLayer.lookedUpAndPosted == bestRaw.lookedUpAndPosted,
                  "the end state of the look-ups with posts (layer and raw differ)");
            check(bestLayer.pushed == bestRaw.pushed, "the end state of the push (layer and raw differ)");
        }
    }
    return best;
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
    auto placeOf = [&](const std::string& side) {
        std::string name = schema + "_" + side;
        return Place{name, admin + ";ConnSettings={SET search_path TO " + name + "}"};
    };
    const Place layerPlace = placeOf("layer"), rawPlace = placeOf("raw");
    try {
        {
            odbc::Environment environment;
            odbc::Connection db(environment, admin);
            for (const Place* place : {&layerPlace, &rawPlace}) {
                db.execute("DROP SCHEMA IF EXISTS " + place->schema + " CASCADE");
                db.execute("CREATE SCHEMA " + place->schema);
            }
        }
        auto [layerHalf, rawHalf, layer, raw] = measure(rows, base.path(), layerPlace, rawPlace, options.rounds);
        {
            odbc::Environment environment;
            odbc::Connection db(environment, admin);
            for (const Place* place : {&layerPlace, &rawPlace})
                db.execute("DROP SCHEMA IF EXISTS " + place->schema + " CASCADE");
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
