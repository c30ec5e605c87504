// Times the in-memory vendor copy: the client dataset Cdsven taking every row of the vendor master
// through its provider, as the data module does at start-up, against raw SQLite reading the same two
// columns (VENDOR, VNAME) in the same order through one prepared statement into the same rows.
// The vendor master is the host's 125-field table with names, addresses and amounts filled in.
//     vendor_copy rows=N ratio=R      R = copy time / raw time
#include "bench/BenchSupport.h"
#include "data/StoreBuilder.h"
#include "data/Tables.h"
#include "data/VendorCopy.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/sqlite/PageCache.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace pond;
using bench::scattered;
using bench::secondsOf;

namespace {

namespace fs = std::filesystem;
using Row = data::TClientDataSet::Row;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "vendor_copy_bench: %s\n", what.c_str());
    std::exit(1);
}

void check(sqlite3* db, int rc, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The host's stored form: numbers right-aligned in ten characters, one code in ten in letters.
std::string codeOf(long long k)
{
    char code[32];
    if (k % 10 == 3)
        std::snprintf(code, sizeof code, "V%09lld", k);
    else
        std::snprintf(code, sizeof code, "%10lld", k);
    return code;
}

class VendorMaster {
public:
    VendorMaster(long long rows, const fs::path& folder) : rows_(rows), folder_(folder)
    {
        data::writeDictionary(folder_, data::hostPayablesTables(), true);
        data::createTables(folder_, folder_);
        fill();
    }

    const fs::path& folder() const { return folder_; }
    fs::path file() const { return folder_ / data::vendorMasterTable().file; }
    long long rows() const { return rows_; }

private:
    // What a host vendor master holds: every text field of a vendor's address and contacts, and
    // zero in the amounts and flags the host keeps for it.
    void fill()
    {
        const db::TableDef& table = data::vendorMasterTable();
        sqlite3* db = nullptr;
        if (sqlite3_open(file().string().c_str(), &db) != SQLITE_OK)
            fail("cannot open " + file().string());
        std::string columns, parameters;
        for (size_t i = 0; i < table.fields.size(); ++i) {
            columns += (i ? ", \"" : "\"") + table.fields[i].name + "\"";
            parameters += i ? ", ?" : "?";
        }
        sqlite3_stmt* insert = nullptr;
        std::string sql = "INSERT INTO \"" + table.name + "\" (" + columns + ") VALUES (" + parameters + ")";
        check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), "prepare insert");
        check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
        const std::vector<std::string> filled = {"VADDR1", "VADDR2", "VCITY", "VSTATE", "VZIP", "VPHONE", "VFAX",
                                                 "VCNAME1", "VCTELE1", "VCUST", "VGLEXP"};
        for (long long i = 0; i < rows_; ++i) {
            long long k = scattered(i, rows_);
            std::string values[] = {codeOf(k), "VENDOR " + std::to_string(k) + " ELECTRIC SUPPLY"};
            for (int column = 0; column < 2; ++column)
                sqlite3_bind_text(insert, column + 1, values[column].data(), static_cast<int>(values[column].size()),
                                  SQLITE_TRANSIENT);
            for (size_t f = 2; f < table.fields.size(); ++f) {
                const db::FieldDef& field = table.fields[f];
                int parameter = static_cast<int>(f) + 1;
                if (field.type == db::FieldType::String) {
                    if (std::find(filled.begin(), filled.end(), field.name) == filled.end()) {
                        sqlite3_bind_null(insert, parameter);
                        continue;
                    }
                    std::string text = field.name + " " + std::to_string(k);
                    text.resize(std::min<size_t>(text.size(), static_cast<size_t>(field.size)));
                    sqlite3_bind_text(insert, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                } else if (field.type == db::FieldType::Date || field.type == db::FieldType::Time) {
                    sqlite3_bind_null(insert, parameter);
                } else if (field.type == db::FieldType::Float) {
                    sqlite3_bind_double(insert, parameter, 0.0);
                } else {
                    sqlite3_bind_int64(insert, parameter, 0);
                }
            }
            check(db, sqlite3_step(insert), "insert");
            sqlite3_reset(insert);
        }
        check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }

    long long rows_;
    fs::path folder_;
};

bool inCodeOrder(const std::vector<Row>& rows, long long expected)
{
    if (static_cast<long long>(rows.size()) != expected)
        return false;
    for (size_t i = 1; i < rows.size(); ++i)
        if (!(rows[i - 1].VENDOR < rows[i].VENDOR))
            return false;
    return true;
}

// The vendor copy as the data module takes it: the vendor master's dataset open on its default
// order, the provider serving it, the client dataset opened.
double layer(const VendorMaster& master)
{
    db::Database database(db::AliasFolders{master.folder(), master.folder()});
    db::Table vendors(database, data::vendorMasterTable().name);
    vendors.open();
    data::TDataSetProvider provider;
    provider.DataSet = &vendors;
    data::TClientDataSet copy("Dspven", provider);
    double seconds = secondsOf([&] { copy.open(); });
    if (!inCodeOrder(copy.rows(), master.rows()))
        fail("the vendor copy gave a wrong result");
    return seconds;
}

// Raw SQLite: one statement along the code index, both columns copied into the same rows.
double raw(const VendorMaster& master)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(master.file().string().c_str(), &db) != SQLITE_OK)
        fail("cannot open " + master.file().string());
    // The page cache the layer gives a file of this size.
    sqlite3_exec(db, ("PRAGMA cache_size=-" + std::to_string(pond::db::pageCacheKiB({{static_cast<std::int64_t>(
        std::filesystem::file_size(master.file()))}})[0][0])).c_str(), nullptr, nullptr, nullptr);
    std::vector<Row> rows;
    double seconds = secondsOf([&] {
        sqlite3_stmt* select = nullptr;
        check(db,
              sqlite3_prepare_v2(db, "SELECT VENDOR, VNAME FROM MASTER_APM_R9 ORDER BY VENDOR, rowid", -1, &select,
                                 nullptr),
              "prepare select");
        auto text = [&](int column) {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(select, column));
            return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(select, column))) : std::string();
        };
        int rc;
        while ((rc = sqlite3_step(select)) == SQLITE_ROW)
            rows.push_back({text(0), text(1)});
        check(db, rc, "select");
        sqlite3_finalize(select);
    });
    sqlite3_close(db);
    if (!inCodeOrder(rows, master.rows()))
        fail("raw SQLite gave a wrong result");
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, "vendor_copy_bench", 100000, 1);
    bench::ScratchFolder folder("pond-vendor-copy-bench-");
    try {
        VendorMaster master(options.rows, folder.path());
        // The best of a few rounds, alternating, so that neither side profits from a warmer cache.
        double bestLayer = 1e30, bestRaw = 1e30;
        for (int round = 0; round < options.rounds; ++round) {
            bestRaw = std::min(bestRaw, raw(master));
            bestLayer = std::min(bestLayer, layer(master));
        }
        std::fprintf(stderr, "seconds at %lld rows (copy/raw): %.3f/%.3f\n", options.rows, bestLayer, bestRaw);
        std::printf("vendor_copy%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows, bestLayer / bestRaw);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vendor_copy_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
