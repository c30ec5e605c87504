// Times the item link window's runs over an N-row link file on a company of its own, through the data
// module's datasets and rules, against the best raw SQLite program reaching the same end state (its
// strategy is told at rawRun; the raw side may index the host's supplier items by catalog number and
// supplier without regard to case, the layer may not touch the host's tables). Every round checks
// that both sides left the same link file and host files, and the benchmark fails otherwise.
//
// The company: N unlinked link rows in an order unrelated to their UPCs, N host items, 2N supplier
// items and N/2000 manufacturers, most linked to a host vendor. A third of the link rows is found by
// each try of the auto-reconcile: the UPC's item code, the linked vendor's catalog number, any
// supplier's catalog number; the link file holds the catalog numbers in lower case, the supplier items
// in upper case.
//     item_reconcile rows=N ratio=R            R = layer time / raw time
//     item_fill_<field> rows=N ratio=R         the fill run by "katlexcode", "altcode1" or "upc"
//     <name>_growth rows=N ratio=G             G = layer time at N rows / layer time at N/2 rows
#include "BenchSupport.h"
#include "RawConnection.h"

#include "data/DataModule.h"
#include "data/Supplier.h"
#include "link/Upc.h"
#include "linkwindows/items/ItemRuns.h"
#include "tests/data/CompanyFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace pond;
using bench::scattered;
using bench::secondsOf;

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "item_links_bench: %s\n", what.c_str());
    std::exit(1);
}

using Connection = bench::RawConnection;

class Statement {
public:
    Statement(const Connection& db, const std::string& sql) : db_(db.get())
    {
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            fail(sql + ": " + sqlite3_errmsg(db_));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& bind(int i, const std::string& text)
    {
        sqlite3_bind_text(statement_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, long long number)
    {
        sqlite3_bind_int64(statement_, i, number);
        return *this;
    }
    bool step()
    {
        int rc = sqlite3_step(statement_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(std::string("step: ") + sqlite3_errmsg(db_));
        return rc == SQLITE_ROW;
    }
    void done() { sqlite3_reset(statement_); }
    std::string text(int column) const
    {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
    }
    long long integer(int column) const { return sqlite3_column_int64(statement_, column); }
    // The first column of the first row, or nothing; the statement is reset either way.
    bool first(std::string& value)
    {
        bool found = step();
        if (found)
            value = text(0);
        done();
        return found;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

std::string base36(long long value, int width)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value > 0; --i, value /= 36)
        text[static_cast<size_t>(i)] = digits[value % 36];
    return text;
}

std::string numbered(const char* prefix, long long k)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%08lld", prefix, k);
    return text;
}

bool blank(const std::string& text) { return data::trimmed(text).empty(); }

// The company every round starts from, written once.
struct CompanyFiles {
    fs::path root;
    std::string location() const { return root.string() + data::test::separator(); }
    fs::path inventory() const { return root / "RODEData"; }
    fs::path store() const { return root / "PVData" / "TRData"; }
};

std::string vendorOf(long long maker) { return data::Formatsupplier(std::to_string(100 + maker)); }
bool makerLinked(long long maker) { return maker % 4 != 3; }

void writeCompany(const CompanyFiles& files, long long rows)
{
    data::test::Company company(files.location());
    const long long makers = std::max(1LL, rows / 2000);
    Connection inventory(files.inventory() / data::itmmastrTable().file);
    Connection suppliers(files.inventory() / data::icsuppitmsTable().file);
    Connection store(files.store() / data::katlexTable().file);
    for (Connection* db : {&inventory, &suppliers, &store})
        db->exec("BEGIN");
    Statement item(inventory, "INSERT INTO itmmastr (itemcode, itemdescription, usestandardcost, taxable, l1, l2, "
                              "nonstockitem, costingmethod) VALUES (?, ?, 0, 0, 0, 0, 0, 1)");
    Statement supplier(suppliers, "INSERT INTO icsuppitms (itemcode, supplier, suppliersitemcode, preferred) "
                                  "VALUES (?, ?, ?, 0)");
    Statement link(store, "INSERT INTO KATLEX (katlexcode, altcode1, altcode3) VALUES (?, ?, ?)");
    Statement maker(store, "INSERT INTO traven (altven1, katlexven, TSvendor) VALUES (?, ?, ?)");

    for (long long j = 0; j < makers; ++j) {
        maker.bind(1, std::to_string(100000 + j)).bind(2, "MAKER " + std::to_string(j));
        maker.bind(3, makerLinked(j) ? vendorOf(j) : std::string());
        maker.step();
        maker.done();
    }
    long long suppliersWritten = 0;
    auto addSupplier = [&](const std::string& code, const std::string& vendor, const std::string& catalogNumber) {
        supplier.bind(1, code).bind(2, vendor).bind(3, catalogNumber);
        supplier.step();
        supplier.done();
        ++suppliersWritten;
    };
    long long itemsWritten = 0;
    auto addItem = [&](const std::string& code) {
        item.bind(1, code).bind(2, "ITEM " + code);
        item.step();
        item.done();
        ++itemsWritten;
    };
    for (long long i = 0; i < rows; ++i) {
        const long long k = scattered(i, rows);
        const int kind = static_cast<int>(k % 3);
        long long j = (k / 3) % makers;
        if (kind == 1 && !makerLinked(j))
            j = j > 0 ? j - 1 : 0;
        // Try 1 rows carry item codes that are host items; the others codes no host item has.
        const std::string itemPart = kind == 0 ? base36(k / 3, 5) : base36(40000000 + k, 5);
        const std::string upc = std::to_string(100000 + j) + "-" + itemPart;
        std::string catalogNumber = numbered(kind == 0 ? "x" : kind == 1 ? "c" : "d", k);
        std::string upper = catalogNumber;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        if (kind == 0) {
            addItem(itemPart);
        } else {
            const std::string host = numbered(kind == 1 ? "S" : "T", k);
            addItem(host);
            // Try 2 finds the linked vendor's row; try 3 a row of a supplier the manufacturer is not linked to.
            addSupplier(host, kind == 1 ? vendorOf(j) : "OTHER", upper);
        }
        link.bind(1, upc).bind(2, catalogNumber).bind(3, "CATALOG ITEM " + std::to_string(k));
        link.step();
        link.done();
    }
    // The rest of the host: items and supplier rows no link row leads to.
    for (long long i = 0; itemsWritten < rows; ++i)
        addItem(numbered("U", i));
    for (long long i = 0; suppliersWritten < 2 * rows; ++i)
        addSupplier(numbered("U", i % rows), vendorOf(i / rows), numbered("UNRELATED-", i));
    for (Connection* db : {&inventory, &suppliers, &store})
        db->exec("COMMIT");
}

// What a run left: the link file, the host's items and supplier items, each file's tables whole.
bench::EndState endStateOf(const CompanyFiles& files)
{
    Connection store(files.store() / data::katlexTable().file);
    store.attach(files.inventory() / data::itmmastrTable().file, "items");
    store.attach(files.inventory() / data::icsuppitmsTable().file, "suppliers");
    return {{"link file", store.contentDigest()},
            {"host items", store.contentDigest("items")},
            {"host supplier items", store.contentDigest("suppliers")}};
}

long long linkedRows(const CompanyFiles& files)
{
    Connection store(files.store() / data::katlexTable().file);
    Statement count(store, "SELECT count(*) FROM KATLEX WHERE trim(coalesce(itemcode, '')) <> ''");
    count.step();
    const long long linked = count.integer(0);
    count.done();
    return linked;
}

// ---------------------------------------------------------------- the two sides

// The run through the data module, as the window starts it.
double layerRun(const CompanyFiles& files, const std::string& run)
{
    db::MemoryAliasStore aliases;
    data::DataModuleEnvironment environment{files.location(), (files.root / "System").string(), &aliases, {}};
    environment.registerDataSource = [](std::string_view, std::string_view) {};
    data::TDMKATLEX& dm = data::CreateDMKATLEX(environment);
    for (db::Table* table : {dm.venitm.get(), dm.katlex.get(), dm.items.get(), dm.katlexvendors.get(), dm.TRImportlu.get()})
        table->open();
    links::NoFeedback feedback;
    links::ItemLinkRuns runs(dm, feedback);
    double seconds = secondsOf([&] {
        if (run == "reconcile") {
            runs.autoreconcile();
        } else {
            links::AutoReconciling automatic;
            runs.Update(run);
        }
    });
    data::FreeDMKATLEX();
    return seconds;
}

// Raw SQLite, the way an expert would reach the same end state: one connection with the host's
// files attached, each with the layer's page cache, one transaction.
// - A fill run is one UPDATE: each unlinked row's candidate, the first row (in UPC order) of each
//   candidate, letter case ignored, that no link row carries yet. Its sort and the candidates it
//   gathers are temporary b-trees: natively in memory, under Wine in a temporary file (below).
// - The auto-reconcile walks the unlinked rows in UPC order reading the three columns it needs, with
//   index-only look-ups (the host item by code, the supplier item by catalog number and supplier on
//   an index made for them) and an update by row id; the linked vendor is looked up once per run of
//   rows with one manufacturer, and a code is checked against the link file's item-code index before
//   it is written, as the link file's rule demands.
double rawRun(const CompanyFiles& files, const std::string& run)
{
    Connection db(files.store() / data::katlexTable().file);
    db.attach(files.inventory() / data::itmmastrTable().file, "items");
    db.attach(files.inventory() / data::icsuppitmsTable().file, "suppliers");
    db.exec("CREATE INDEX IF NOT EXISTS suppliers.by_number ON icsuppitms (suppliersitemcode COLLATE NOCASE, "
            "supplier COLLATE NOCASE, itemcode)");
    const std::string unlinked = "trim(coalesce(itemcode, '')) = ''";
#ifndef _WIN32
    // Natively its temporary b-trees are fastest in memory. Under Wine a b-tree of this size in the
    // process's heap is the slower form: at 1,000,000 rows 27 s where its temporary file takes 7 s.
    db.exec("PRAGMA temp_store=MEMORY");
#endif
    return secondsOf([&] {
        db.exec("BEGIN");
        if (run != "reconcile") {
            const std::string candidate = run == "katlexcode" ? "substr(katlexcode, 8, 5)"
                                          : run == "upc"      ? "katlexcode"
                                                              : "coalesce(altcode1, '')";
            db.exec("UPDATE KATLEX SET itemcode = fill.code FROM ("
                    "SELECT id, code FROM (SELECT rowid AS id, " + candidate + " AS code, row_number() OVER "
                    "(PARTITION BY " + candidate + " COLLATE NOCASE ORDER BY katlexcode, rowid) AS nth "
                    "FROM KATLEX WHERE " + unlinked + ") "
                    "WHERE nth = 1 AND NOT EXISTS (SELECT 1 FROM KATLEX AS taken WHERE taken.itemcode = code "
                    "COLLATE NOCASE)) AS fill WHERE KATLEX.rowid = fill.id");
            db.exec("COMMIT");
            return;
        }
        Statement walk(db, "SELECT rowid, katlexcode, altcode1 FROM KATLEX WHERE " + unlinked +
                               " ORDER BY katlexcode, rowid");
        Statement taken(db, "SELECT 1 FROM KATLEX WHERE itemcode = ? COLLATE NOCASE LIMIT 1");
        Statement update(db, "UPDATE KATLEX SET itemcode = ? WHERE rowid = ?");
        Statement hostItem(db, "SELECT itemcode FROM items.itmmastr WHERE itemcode = ? LIMIT 1");
        Statement vendor(db, "SELECT TSvendor FROM traven WHERE altven1 = ? LIMIT 1");
        Statement bySupplier(db, "SELECT itemcode FROM suppliers.icsuppitms WHERE suppliersitemcode = ? COLLATE NOCASE "
                                 "AND supplier = ? COLLATE NOCASE LIMIT 1");
        Statement byNumber(db, "SELECT itemcode FROM suppliers.icsuppitms WHERE suppliersitemcode = ? COLLATE NOCASE "
                               "LIMIT 1");
        auto write = [&](long long rowid, const std::string& code) {
            std::string ignored;
            if (taken.bind(1, code).first(ignored))
                fail("raw: a duplicate item code");
            update.bind(1, code).bind(2, rowid);
            update.step();
            update.done();
        };
        std::string maker, makersVendor;
        bool makerLooked = false;
        while (walk.step()) {
            const long long rowid = walk.integer(0);
            const std::string upc = walk.text(1), catalogNumber = walk.text(2);
            std::string code;
            if (hostItem.bind(1, link::getitemcode(upc)).first(code)) {
                write(rowid, code);
                continue;
            }
            if (blank(catalogNumber))
                continue;
            const std::string thisMaker = link::getVenitemcode(upc);
            if (!makerLooked || thisMaker != maker) {
                maker = thisMaker;
                makerLooked = true;
                if (!vendor.bind(1, maker).first(makersVendor))
                    makersVendor.clear();
                if (!makersVendor.empty())
                    makersVendor = data::Formatsupplier(makersVendor);
            }
            bool found = !makersVendor.empty() && bySupplier.bind(1, catalogNumber).bind(2, makersVendor).first(code);
            if (!found)
                found = byNumber.bind(1, catalogNumber).first(code);
            if (found)
                write(rowid, code);
        }
        walk.done();
        db.exec("COMMIT");
    });
}

struct Timing {
    double layer = 1e30, raw = 1e30;
};

// The best of a few rounds of each run, alternating sides, every round on a fresh copy of the company.
std::vector<Timing> measure(long long rows, const fs::path& folder, const std::vector<std::string>& runs, int rounds)
{
    CompanyFiles pristine{folder / "company"};
    fs::create_directories(pristine.root);
    writeCompany(pristine, rows);
    std::vector<Timing> timings(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) {
        for (int round = 0; round < rounds; ++round) {
            CompanyFiles raw{folder / "raw"}, layer{folder / "layer"};
            for (const CompanyFiles* copy : {&raw, &layer})
                fs::copy(pristine.root, copy->root, fs::copy_options::recursive);
            timings[r].raw = std::min(timings[r].raw, rawRun(raw, runs[r]));
            timings[r].layer = std::min(timings[r].layer, layerRun(layer, runs[r]));
            bench::requireSameEndState("item_links_bench", runs[r] + " at " + std::to_string(rows) + " rows",
                                       endStateOf(layer), endStateOf(raw));
            if (const long long linked = linkedRows(layer); runs[r] == "reconcile" && linked != rows)
                fail("the auto-reconcile linked " + std::to_string(linked) + " of " + std::to_string(rows) + " rows");
            for (const CompanyFiles* copy : {&raw, &layer})
                fs::remove_all(copy->root);
        }
    }
    fs::remove_all(pristine.root);
    return timings;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Options options = bench::parseOptions(argc, argv, "item_links_bench", 1000000, 2);
    bench::ScratchFolder scratch("pond-item-links-bench-");
    const std::vector<std::string> runs = {"reconcile", "katlexcode", "altcode1", "upc"};
    const std::vector<std::string> names = {"item_reconcile", "item_fill_katlexcode", "item_fill_altcode1",
                                            "item_fill_upc"};
    try {
        std::vector<Timing> half = measure(options.rows / 2, scratch.path() / "half", runs, options.rounds);
        std::vector<Timing> full = measure(options.rows, scratch.path() / "full", runs, options.rounds);
        for (size_t r = 0; r < runs.size(); ++r) {
            std::fprintf(stderr, "%s seconds (layer/raw): %lld rows %.3f/%.3f, %lld rows %.3f/%.3f\n", names[r].c_str(),
                         options.rows / 2, half[r].layer, half[r].raw, options.rows, full[r].layer, full[r].raw);
            std::printf("%s%s rows=%lld ratio=%.2f\n", names[r].c_str(), options.suffix.c_str(), options.rows,
                        full[r].layer / full[r].raw);
            std::printf("%s_growth%s rows=%lld ratio=%.2f\n", names[r].c_str(), options.suffix.c_str(), options.rows,
                        full[r].layer / half[r].layer);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "item_links_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
