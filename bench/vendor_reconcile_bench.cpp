// Times the vendor auto-reconcile over M manufacturers against M host vendors (M = rows / 10): the
// run over the data module's vendor link dataset and the window's vendor list, against raw SQLite
// doing the same look-ups on indexes made for them: each unlinked row's name as a vendor code (case
// ignored), else the first vendor in code order whose name begins with it (case ignored), and an
// update of the row found, in one transaction, as the run does. A third of the manufacturers is
// found by code, a third by the beginning of a name (some beginning ten names), a third by neither.
//     vendor_reconcile rows=N ratio=R          R = run time / raw time, M = N / 10 manufacturers
//     vendor_reconcile_growth rows=N ratio=G   G = run time at M / run time at M / 2
#include "BenchSupport.h"
#include "RawConnection.h"

#include "data/Supplier.h"
#include "data/Tables.h"
#include "linkwindows/vendors/VendorReconcile.h"
#include "tests/data/CompanyFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace pond;

namespace {

namespace fs = std::filesystem;
using bench::scattered;
using bench::secondsOf;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "vendor_reconcile_bench: %s\n", what.c_str());
    std::exit(1);
}

using Connection = bench::RawConnection;

void bindText(sqlite3_stmt* statement, int index, std::string_view text)
{
    if (text.empty())
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* statement, int column)
{
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The host's stored form: numbers right-aligned in ten characters, one code in ten in letters.
std::string vendorCode(long long k)
{
    char code[32];
    if (k % 10 == 3)
        std::snprintf(code, sizeof code, "V%09lld", k);
    else
        std::snprintf(code, sizeof code, "%10lld", k);
    return code;
}

std::string vendorName(long long k)
{
    char name[40];
    std::snprintf(name, sizeof name, "Nm%08lld Electric Supply", k);
    return name;
}

// The manufacturer name of the j-th vendor link row, as the capture cuts it to ten characters.
std::string manufacturerName(long long j)
{
    switch (j % 6) {
    case 0:
    case 3: return std::string(data::trimmed(vendorCode(j)));      // a vendor's code
    case 1: return upper(vendorName(j).substr(0, 10));             // one vendor's name
    case 4: return upper(vendorName(j).substr(0, 9));              // the names of ten vendors
    default: return "ZZ" + std::to_string(j);                      // nobody
    }
}

// A company whose vendor master and vendor link file hold `manufacturers` rows each.
struct Fixture {
    Fixture(const fs::path& folder, long long manufacturers)
        : company(folder.string() + data::test::separator(), {}), rows(manufacturers)
    {
        fill(vendorFile(), "INSERT INTO MASTER_APM_R9 (VENDOR, VNAME) VALUES (?, ?)",
             [&](long long k) { return std::pair{vendorCode(k), vendorName(k)}; });
        fill(linkFile(), "INSERT INTO traven (katlexven, altven1) VALUES (?, ?)", [&](long long j) {
            char code[16];
            std::snprintf(code, sizeof code, "%06lld", j);
            return std::pair{manufacturerName(j), std::string(code)};
        });
    }

    fs::path vendorFile() const { return fs::path(company.location) / data::vendorMasterTable().file; }
    fs::path linkFile() const
    {
        return fs::path(company.location) / "PVData" / "TRData" / data::travenTable().file;
    }

    template <class Values>
    void fill(const fs::path& file, const char* sql, Values values)
    {
        Connection db(file);
        sqlite3_stmt* insert = db.prepare(sql);
        db.exec("BEGIN");
        for (long long i = 0; i < rows; ++i) {
            auto [first, second] = values(scattered(i, rows));
            bindText(insert, 1, first);
            bindText(insert, 2, second);
            db.check(sqlite3_step(insert));
            sqlite3_reset(insert);
        }
        db.exec("COMMIT");
    }

    void unlinkAll()
    {
        Connection db(linkFile());
        db.exec("UPDATE traven SET TSvendor = NULL");
    }

    // Manufacturer code -> vendor code of the linked rows, folded into one number to compare the sides.
    // Every table of the vendor link file, whole.
    std::uint64_t linkedDigest() { return Connection(linkFile()).contentDigest(); }

    data::test::Company company;
    long long rows;
};

// The run as the window starts it: the data module open, the window's vendor list taken.
double layerRun(Fixture& fixture, long long* linked)
{
    db::MemoryAliasStore aliases;
    data::TDMKATLEX& dm = data::CreateDMKATLEX(fixture.company.environment(aliases));
    dm.katlexvendors->open();
    links::NoFeedback feedback;
    links::VendorReconcileCounts counts;
    double seconds = secondsOf([&] { counts = links::reconcileVendors(dm, dm.Cdsven.rows(), feedback); });
    *linked = counts.byCode + counts.byName;
    data::FreeDMKATLEX();
    return seconds;
}

double rawRun(Fixture& fixture, long long* linked)
{
    Connection db(fixture.linkFile());
    // The strategy: the vendor file attached with the layer's page cache; the rows read once with the
    // three columns used; each look-up through an index made for it (the code alone; the name's range,
    // then the first code); an update by row id; one transaction.
    db.attach(fixture.vendorFile(), "payables");
    // The indexes these look-ups want; the host's own table has neither.
    db.exec("CREATE INDEX IF NOT EXISTS payables.raw_code ON MASTER_APM_R9 (VENDOR COLLATE NOCASE)");
    db.exec("CREATE INDEX IF NOT EXISTS payables.raw_name ON MASTER_APM_R9 (VNAME COLLATE NOCASE)");
    sqlite3_stmt* walk = db.prepare("SELECT rowid, TSvendor, katlexven FROM traven ORDER BY katlexven, altven1");
    sqlite3_stmt* byCode =
        db.prepare("SELECT VENDOR FROM payables.MASTER_APM_R9 WHERE VENDOR = ?1 COLLATE NOCASE ORDER BY VENDOR LIMIT 1");
    sqlite3_stmt* byName = db.prepare("SELECT VENDOR FROM payables.MASTER_APM_R9 "
                                      "WHERE VNAME >= ?1 COLLATE NOCASE AND VNAME < ?2 COLLATE NOCASE "
                                      "ORDER BY VENDOR LIMIT 1");
    sqlite3_stmt* update = db.prepare("UPDATE traven SET TSvendor = ?1 WHERE rowid = ?2");
    *linked = 0;
    return secondsOf([&] {
        db.exec("BEGIN IMMEDIATE");
        struct Row {
            long long rowid;
            std::string vendor, name;
        };
        std::vector<Row> rows;
        while (sqlite3_step(walk) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int64(walk, 0), columnText(walk, 1), columnText(walk, 2)});
        sqlite3_reset(walk);
        auto first = [&](sqlite3_stmt* query) {
            std::string found = sqlite3_step(query) == SQLITE_ROW ? columnText(query, 0) : std::string();
            sqlite3_reset(query);
            return found;
        };
        for (const Row& row : rows) {
            if (!row.vendor.empty() || data::trimmed(row.name).empty())
                continue;
            bindText(byCode, 1, data::Formatsupplier(row.name));
            std::string vendor = first(byCode);
            if (vendor.empty()) {
                std::string after = row.name;
                after.back() = static_cast<char>(after.back() + 1);
                bindText(byName, 1, row.name);
                bindText(byName, 2, after);
                vendor = first(byName);
            }
            if (vendor.empty())
                continue;
            bindText(update, 1, vendor);
            sqlite3_bind_int64(update, 2, row.rowid);
            db.check(sqlite3_step(update));
            sqlite3_reset(update);
            ++*linked;
        }
        db.exec("COMMIT");
    });
}

struct Timing {
    double layer = 1e30, raw = 1e30;
};

Timing measure(long long manufacturers, const fs::path& folder, int rounds)
{
    fs::create_directories(folder);
    Fixture fixture(folder, manufacturers);
    Timing best;
    std::uint64_t layerDigest = 0, rawDigest = 0;
    long long layerLinked = 0, rawLinked = 0;
    // Alternating rounds, so that neither side profits from a warmer cache.
    for (int round = 0; round < rounds; ++round) {
        fixture.unlinkAll();
        best.layer = std::min(best.layer, layerRun(fixture, &layerLinked));
        layerDigest = fixture.linkedDigest();
        fixture.unlinkAll();
        best.raw = std::min(best.raw, rawRun(fixture, &rawLinked));
        rawDigest = fixture.linkedDigest();
    }
    bench::requireSameEndState("vendor_reconcile_bench", std::to_string(manufacturers) + " manufacturers",
                               {{"vendor link file", layerDigest}}, {{"vendor link file", rawDigest}});
    if (layerLinked != rawLinked || layerLinked < manufacturers / 2)
        fail("the run and raw SQLite linked different vendors");
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Options options = bench::parseOptions(argc, argv, "vendor_reconcile_bench", 1000000, 20);
    bench::ScratchFolder scratch("pond-vendor-reconcile-bench-");
    try {
        const long long manufacturers = options.rows / 10;
        Timing half = measure(manufacturers / 2, scratch.path() / "half", options.rounds);
        Timing full = measure(manufacturers, scratch.path() / "full", options.rounds);
        std::fprintf(stderr, "seconds at %lld and %lld manufacturers (run/raw): %.3f/%.3f, %.3f/%.3f\n",
                     manufacturers / 2, manufacturers, half.layer, half.raw, full.layer, full.raw);
        std::printf("vendor_reconcile%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows,
                    full.layer / full.raw);
        std::printf("vendor_reconcile_growth%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows,
                    full.layer / half.layer);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vendor_reconcile_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
