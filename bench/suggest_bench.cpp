// The link suggestions on a generated host and catalog (tests/linkwindows/SuggestionCatalog.h): N
// catalog rows against N host items, 2 N supplier rows and their vendors, the catalog drawn from the
// host with the differences real catalogs show and with rows the host has no item for, written to a
// company's files. The layer's run (suggestItemLinks over the data module's datasets) is timed
// against raw SQLite reaching the same suggestions: the same rows read with raw sqlite3 calls into
// the same matching engine (rawSuggestions), so the ratio shows the layer's cost around the engine.
// Both sides must suggest the same, or the benchmark fails. Goals: at 100,000 rows the suggestions
// within 30 s natively and within twice that under Wine; at confidence 0.95 a precision of 0.95,
// and a recall of 0.95 of the rows exact matching finds.
//     suggest_time rows=N ratio=R seconds=S   R = layer time / raw time, S the layer's seconds
//     suggest_time_growth rows=N ratio=G      G = layer time at N / at N / 2
//     suggest_peak_memory rows=N peak_mib=P half_peak_mib=H   peak memory at N and at N / 2
//     suggest_quality_T rows=N precision=P recall=R exact_recall=E
//                                             at confidence T (99, 95, 90): P, R of the best suggestions
//                                             (R of the rows with a true item), E the exact matching's recall
//     suggest_vendors rows=N precision=P recall=R   the same for the manufacturers at 0.95
// The table of every threshold and of each kind of difference goes to standard error, with the seconds.
#include "BenchSupport.h"
#include "PeakMemory.h"
#include "RawConnection.h"

#include "data/DataModule.h"
#include "data/Supplier.h"
#include "link/Upc.h"
#include "linkwindows/suggest/LinkSuggestions.h"
#include "platform/core/Text.h"
#include "tests/data/CompanyFixture.h"
#include "tests/linkwindows/SuggestionCatalog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unordered_map>


using namespace pond;
using namespace pond::links;

namespace {

namespace fs = std::filesystem;
using Connection = bench::RawConnection;

struct CompanyFiles {
    fs::path root;
    std::string location() const { return root.string() + data::test::separator(); }
    fs::path inventory() const { return root / "RODEData"; }
    fs::path store() const { return root / "PVData" / "TRData"; }
};

std::string column(sqlite3_stmt* statement, int i)
{
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(statement, i))) : std::string();
}

void bindAll(sqlite3_stmt* statement, const std::vector<std::string>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].data(), static_cast<int>(values[i].size()),
                          SQLITE_TRANSIENT);
    Connection::run(statement);
}

void requireOneStoreFile();

// The generated host and catalog as the host's files and the add-on's link files hold them: the
// unlinked catalog rows in the generated order, then the linked ones; a vendor link row per
// manufacturer of the catalog; a selection row for each catalog row with a unit.
void writeCompany(const CompanyFiles& files, const links::testing::GeneratedCatalog& generated)
{
    { data::test::Company company(files.location()); }
    const ItemSuggestionInput& in = generated.items;
    Connection db(files.store() / data::katlexTable().file);
    requireOneStoreFile();
    db.attach(files.inventory() / data::itmmastrTable().file, "items");
    db.attach(files.inventory() / data::icsuppitmsTable().file, "suppliers");
    db.exec("BEGIN");
    sqlite3_stmt* item = db.prepare("INSERT INTO items.itmmastr (itemcode, itemdescription, class, defaultpouom, "
                                    "usestandardcost, taxable, l1, l2, nonstockitem, costingmethod) "
                                    "VALUES (?, ?, ?, ?, 0, 0, 0, 0, 0, 1)");
    for (const HostItem& row : in.items)
        bindAll(item, {row.itemcode, row.description, row.itemClass, row.poUnit});
    sqlite3_stmt* supplier =
        db.prepare("INSERT INTO suppliers.icsuppitms (itemcode, supplier, suppliersitemcode, preferred) VALUES (?, ?, ?, 0)");
    for (const HostSupplierItem& row : in.suppliers)
        bindAll(supplier, {row.itemcode, row.supplier, row.suppliersItemCode});
    sqlite3_stmt* link = db.prepare("INSERT INTO KATLEX (katlexcode, altcode1, altcode3, itemcode) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* unit = db.prepare("INSERT INTO TRImport (UPC, UOM) VALUES (?, ?)");
    std::map<std::string, std::string> makers; // manufacturer code: its host vendor, or empty
    for (const CatalogItem& row : in.catalog) {
        bindAll(link, {row.katlexcode, row.catalogNumber, row.description, ""});
        if (!row.unit.empty())
            bindAll(unit, {row.katlexcode, row.unit});
        makers.emplace(link::getVenitemcode(row.katlexcode), row.hostVendor);
    }
    for (size_t i = 0; i < in.linkedByManufacturer.size(); ++i) {
        const auto& [maker, itemcode] = in.linkedByManufacturer[i];
        bindAll(link, {maker + "-L" + std::to_string(i), "", "LINKED ROW", itemcode});
        makers.emplace(maker, std::string());
    }
    sqlite3_stmt* vendor = db.prepare("INSERT INTO traven (altven1, katlexven, TSvendor) VALUES (?, ?, ?)");
    for (const auto& [maker, hostVendor] : makers)
        bindAll(vendor, {maker, "MAKER", hostVendor});
    db.exec("COMMIT");
}

// The link file, the vendor link file and the selection are tables of one file, the add-on's store.
void requireOneStoreFile()
{
    if (data::travenTable().file != data::katlexTable().file || data::trimportTable().file != data::katlexTable().file) {
        std::fprintf(stderr, "suggest_bench: the add-on's tables are no longer in one file\n");
        std::exit(1);
    }
}

std::string folded(std::string_view code) { return lowerCase(data::hostKey(data::trimmed(code))); }
bool blank(std::string_view code) { return data::trimmed(code).empty(); }

// Raw SQLite reaching the same suggestions: one connection with every file attached, each with the
// layer's page cache, one read transaction; each table read once along the index the layer's
// dataset walks (the engine breaks ties by the order it is given rows in), only the columns the
// engine takes, into the engine's input as suggestItemLinks builds it; then the same engine.
SuggestionRun rawSuggestions(const CompanyFiles& files, RunFeedback& feedback)
{
    Connection db(files.store() / data::katlexTable().file);
    requireOneStoreFile();
    db.attach(files.inventory() / data::itmmastrTable().file, "items");
    db.attach(files.inventory() / data::icsuppitmsTable().file, "suppliers");
    ItemSuggestionInput input;
    auto scan = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& take) {
        sqlite3_stmt* rows = db.prepare(sql);
        int rc;
        while ((rc = sqlite3_step(rows)) == SQLITE_ROW)
            take(rows);
        db.check(rc);
    };
    db.exec("BEGIN");
    scan("SELECT itemcode, itemdescription, class, defaultpouom FROM items.itmmastr ORDER BY itemcode, rowid", [&](sqlite3_stmt* row) {
        input.items.push_back({column(row, 0), column(row, 1), column(row, 2), column(row, 3)});
    });
    scan("SELECT itemcode, supplier, suppliersitemcode FROM suppliers.icsuppitms ORDER BY itemcode, supplier, rowid", [&](sqlite3_stmt* row) {
        input.suppliers.push_back({column(row, 0), column(row, 1), column(row, 2)});
    });
    std::unordered_map<std::string, std::string> hostVendors, units;
    scan("SELECT altven1, TSvendor FROM traven ORDER BY katlexven, altven1, rowid", [&](sqlite3_stmt* row) {
        if (std::string vendor = column(row, 1); !blank(vendor))
            hostVendors.emplace(folded(column(row, 0)), vendor);
    });
    scan("SELECT UPC, UOM FROM TRImport ORDER BY UPC, rowid", [&](sqlite3_stmt* row) {
        if (std::string unit = column(row, 1); !blank(unit))
            units.emplace(folded(column(row, 0)), unit);
    });
    scan("SELECT itemcode, katlexcode, altcode1, altcode3 FROM KATLEX ORDER BY katlexcode, rowid", [&](sqlite3_stmt* row) {
        const std::string itemcode = column(row, 0), upc = column(row, 1);
        if (!blank(itemcode)) {
            input.linkedItemCodes.push_back(itemcode);
            input.linkedByManufacturer.emplace_back(link::getVenitemcode(upc), itemcode);
            return;
        }
        CatalogItem item{upc, column(row, 2), column(row, 3), {}, {}};
        if (auto unit = units.find(folded(upc)); unit != units.end())
            item.unit = unit->second;
        if (auto vendor = hostVendors.find(folded(link::getVenitemcode(upc))); vendor != hostVendors.end())
            item.hostVendor = data::Formatsupplier(vendor->second);
        input.catalog.push_back(std::move(item));
    });
    db.exec("COMMIT");
    return suggestItems(input, {}, feedback);
}

SuggestionRun layerSuggestions(const CompanyFiles& files, RunFeedback& feedback, double& seconds)
{
    db::MemoryAliasStore aliases;
    data::DataModuleEnvironment environment{files.location(), (files.root / "System").string(), &aliases, {}};
    environment.registerDataSource = [](std::string_view, std::string_view) {};
    data::TDMKATLEX& dm = data::CreateDMKATLEX(environment);
    SuggestionRun run;
    seconds = bench::secondsOf([&] { run = suggestItemLinks(dm, {}, feedback); });
    data::FreeDMKATLEX();
    return run;
}

// What a run suggests, row by row in catalog-code order: each suggestion's code and confidence.
bench::EndState endStateOf(const SuggestionRun& run)
{
    std::map<std::string, std::string> rows;
    for (const CatalogRowSuggestions& row : run.rows) {
        std::string text;
        for (const LinkSuggestion& suggestion : row.suggestions) {
            char confidence[32];
            std::snprintf(confidence, sizeof confidence, "%.9f", suggestion.confidence);
            text += suggestion.code + "=" + confidence + ";";
        }
        rows[row.catalogCode] += text;
    }
    bench::Digest digest;
    for (const auto& [code, text] : rows) {
        digest.add(code);
        digest.add(text);
    }
    return {{"suggestions", digest.value()}, {"rows", run.rows.size()}};
}

struct Measured {
    double seconds = 0, rawSeconds = 0, exactSeconds = 0, peak = 0;
    links::testing::GeneratedCatalog catalog;
    SuggestionRun items, vendors;
    std::vector<std::string> exact;
};

links::testing::CatalogPlan planFor(long long rows)
{
    links::testing::CatalogPlan plan;
    plan.seed = 20270102;
    plan.catalogRows = static_cast<size_t>(rows);
    // The catalog rows are drawn from the items not linked before: the host holds enough of them.
    plan.items = static_cast<size_t>(rows);
    plan.alreadyLinked = 0.05;
    return plan;
}

// The best of a few rounds, alternating sides; the layer's suggestions are the ones judged.
Measured measure(long long rows, int rounds, const fs::path& folder)
{
    Measured m;
    links::testing::CatalogPlan plan = planFor(rows);
    m.catalog = links::testing::generateCatalog(plan);
    const CompanyFiles files{folder};
    fs::create_directories(files.root);
    writeCompany(files, m.catalog);
    NoFeedback quiet;
    m.seconds = m.rawSeconds = m.exactSeconds = 1e300;
    for (int round = 0; round < rounds; ++round) {
        SuggestionRun raw;
        m.rawSeconds = std::min(m.rawSeconds, bench::secondsOf([&] { raw = rawSuggestions(files, quiet); }));
        double seconds = 0;
        m.items = layerSuggestions(files, quiet, seconds);
        m.seconds = std::min(m.seconds, seconds);
        bench::requireSameEndState("suggest_bench", "suggestions at " + std::to_string(rows) + " rows",
                                   endStateOf(m.items), endStateOf(raw));
        m.exactSeconds = std::min(m.exactSeconds, bench::secondsOf([&] { m.exact = links::testing::exactReconcile(m.catalog.items); }));
    }
    m.vendors = suggestVendors(m.catalog.vendors, {}, quiet);
    m.peak = bench::peakMiB();
    return m;
}

std::vector<std::string> catalogCodes(const ItemSuggestionInput& in)
{
    std::vector<std::string> codes;
    for (const CatalogItem& row : in.catalog)
        codes.push_back(row.katlexcode);
    return codes;
}

links::testing::Quality exactQuality(const Measured& m)
{
    links::testing::Quality q;
    for (size_t i = 0; i < m.exact.size(); ++i) {
        if (!m.catalog.itemTruth[i].empty())
            ++q.withTrueMatch;
        if (!m.exact[i].empty())
            (m.exact[i] == m.catalog.itemTruth[i] ? q.right : q.wrong)++;
    }
    return q;
}

// Per kind of difference: the rows, and how many the best suggestion at 0.95 gets right or wrong.
void kindTable(const Measured& m)
{
    std::map<std::string, std::string> best;
    for (const CatalogRowSuggestions& row : m.items.rows)
        if (row.suggestions.front().confidence >= 0.95)
            best.emplace(row.catalogCode, row.suggestions.front().code);
    struct Count {
        size_t rows = 0, right = 0, wrong = 0, exact = 0;
    };
    std::map<std::string, Count> kinds;
    const auto& in = m.catalog.items;
    for (size_t i = 0; i < in.catalog.size(); ++i) {
        Count& c = kinds[m.catalog.itemKind[i]];
        ++c.rows;
        auto found = best.find(in.catalog[i].katlexcode);
        if (found != best.end())
            (found->second == m.catalog.itemTruth[i] ? c.right : c.wrong)++;
        if (!m.exact[i].empty() && m.exact[i] == m.catalog.itemTruth[i])
            ++c.exact;
    }
    // A few of the wrong suggestions at 0.95, to see what misled them.
    std::map<std::string, size_t> rowOf;
    for (size_t i = 0; i < m.catalog.items.catalog.size(); ++i)
        rowOf.emplace(m.catalog.items.catalog[i].katlexcode, i);
    size_t shown = 0;
    for (const CatalogRowSuggestions& row : m.items.rows) {
        const size_t i = rowOf[row.catalogCode];
        const LinkSuggestion& top = row.suggestions.front();
        if (top.confidence < 0.95 || top.code == m.catalog.itemTruth[i] || shown++ >= 6)
            continue;
        std::fprintf(stderr, "  wrong: %s %s \"%s\" (%s) -> %s \"%s\" %.3f: %s (true: %s)\n", row.catalogCode.c_str(),
                     row.catalogNumber.c_str(), row.catalogDescription.c_str(), m.catalog.itemKind[i].c_str(),
                     top.code.c_str(), top.description.c_str(), top.confidence, top.evidence.c_str(),
                     m.catalog.itemTruth[i].c_str());
    }
    std::fprintf(stderr, "  %-22s %7s %9s %9s %9s\n", "kind", "rows", "right@95", "wrong@95", "exact");
    for (const auto& [kind, c] : kinds)
        std::fprintf(stderr, "  %-22s %7zu %9zu %9zu %9zu\n", kind.c_str(), c.rows, c.right, c.wrong, c.exact);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Options options = bench::parseOptions(argc, argv, "suggest_bench", 100000, 1000);
    const std::string& suffix = options.suffix;
    bench::ScratchFolder scratch("pond-suggest-bench-");
    try {
        // Only the half's figures are kept: its rows are gone before the full size is measured.
        double halfPeak = 0, halfSeconds = 0;
        {
            const Measured half = measure(options.rows / 2, options.rounds, scratch.path() / "half");
            halfPeak = half.peak;
            halfSeconds = half.seconds;
        }
        Measured full = measure(options.rows, options.rounds, scratch.path() / "full");
        const auto codes = catalogCodes(full.catalog.items);
        const links::testing::Quality exact = exactQuality(full);
        std::fprintf(stderr,
                     "suggest_bench: %lld catalog rows, %zu items, %zu supplier rows, %zu vendors: suggestions %.2f s "
                     "(%.2f s at half; raw SQLite and the same engine %.2f s), exact matching %.3f s, peak memory %.0f MiB "
                     "(%.0f MiB at half)\n",
                     options.rows, full.catalog.items.items.size(), full.catalog.items.suppliers.size(),
                     full.catalog.vendors.vendors.size(), full.seconds, halfSeconds, full.rawSeconds, full.exactSeconds,
                     full.peak, halfPeak);
        std::fprintf(stderr, "  goals at 100,000 rows: within 30 s natively, within 60 s under Wine; at 0.95 a "
                             "precision of 0.95 and a recall of 0.95 of exact matching's\n");
        std::fprintf(stderr, "  %-10s %10s %8s\n", "threshold", "precision", "recall");
        for (double threshold : {0.99, 0.95, 0.90, 0.80, 0.50}) {
            const links::testing::Quality q = links::testing::quality(full.items, codes, full.catalog.itemTruth, threshold);
            std::fprintf(stderr, "  %-10.2f %9.2f%% %7.2f%%\n", threshold, 100 * q.precision(), 100 * q.recall());
        }
        std::fprintf(stderr, "  %-10s %9.2f%% %7.2f%%\n", "exact", 100 * exact.precision(), 100 * exact.recall());
        kindTable(full);

        std::printf("suggest_time%s rows=%lld ratio=%.2f seconds=%.2f\n", suffix.c_str(), options.rows,
                    full.seconds / full.rawSeconds, full.seconds);
        std::printf("suggest_time_growth%s rows=%lld ratio=%.2f\n", suffix.c_str(), options.rows, full.seconds / halfSeconds);
        std::printf("suggest_peak_memory%s rows=%lld peak_mib=%.0f half_peak_mib=%.0f\n", suffix.c_str(), options.rows,
                    full.peak, halfPeak);
        for (double threshold : {0.99, 0.95, 0.90}) {
            const links::testing::Quality q = links::testing::quality(full.items, codes, full.catalog.itemTruth, threshold);
            std::printf("suggest_quality_%d%s rows=%lld precision=%.4f recall=%.4f exact_recall=%.4f\n",
                        static_cast<int>(threshold * 100 + 0.5), suffix.c_str(), options.rows, q.precision(),
                        q.recall(), exact.recall());
        }
        std::vector<std::string> makers;
        for (const Manufacturer& maker : full.catalog.vendors.manufacturers)
            makers.push_back(maker.code);
        const links::testing::Quality v = links::testing::quality(full.vendors, makers, full.catalog.vendorTruth, 0.95);
        const links::testing::Quality v90 = links::testing::quality(full.vendors, makers, full.catalog.vendorTruth, 0.90);
        std::fprintf(stderr, "  manufacturers: %zu, at 0.95 precision %.2f%% recall %.2f%%, at 0.90 %.2f%% %.2f%%\n",
                     makers.size(), 100 * v.precision(), 100 * v.recall(), 100 * v90.precision(), 100 * v90.recall());
        std::printf("suggest_vendors%s rows=%lld precision=%.4f recall=%.4f\n", suffix.c_str(), options.rows,
                    v.precision(), v.recall());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "suggest_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
