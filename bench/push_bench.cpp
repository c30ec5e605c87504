// Times the Send To PO/IV runs over N linked catalog items, through the data module's own datasets on
// a company of its own, against the best raw SQLite program reaching the same end state in the same
// transaction scope (its strategy is told at rawRun): per catalog row in UPC order the host item's
// cost and datestamp and the supplier row's price written, and a log line for each write; every file
// in one transaction per batch of half a second, the log flushed at each commit, the raw side
// committing where the layer did. Every round checks that both sides left the same host tables,
// link files and log, and the benchmark fails otherwise. The update run reads an N-line trade file
// instead: its working copy written, then per line the catalog row's prices refreshed and the same
// rules. The company holds N catalog rows and item links, N host items and 2N supplier rows, about
// one manufacturer per 2,000 items, and every item gets all three updates.
//     push_normal rows=N ratio=R          R = layer time / raw time
//     push_normal_growth rows=N ratio=G   G = layer time at N items / layer time at N/2 items
//     push_update rows=N ratio=R, push_update_growth rows=N ratio=G   the same for the update run
//     push_memory rows=N ratio=M          M = the peak working set of a process that only opens the
//                                         company and makes both runs, at N items over N/2
// A process's peak never goes down, and the benchmark's own process also lays the company down and
// runs the raw side, so the runs' memory is measured in a process of their own (this program, run
// again with --memory-of-runs): its peak is what a push holds at its most, page caches included.
#include "BenchSupport.h"
#include "OwnProgram.h"
#include "PeakMemory.h"
#include "PushCompany.h"

#include "platform/core/Messages.h"
#include "pricepush/rules/PricePush.h"
#include "tests/data/CompanyFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>


using namespace pond;

namespace {

namespace fs = std::filesystem;
using bench::secondsOf;
using namespace bench::push;


// ---------------------------------------------------------------- the two sides

const std::string kDate = "03/05/2004";

// The layer commits after half a second of work; the rows it had visited at each commit are
// handed back, so the raw side commits at the same points and both work in the same transactions.
long long layerRun(const fs::path& folder, std::vector<long long>& commits, bool updateMode)
{
    db::MemoryAliasStore aliases;
    const std::string location = folder.string() + data::test::separator();
    data::TDMKATLEX& dm = data::CreateDMKATLEX(
        {location, location + "System", &aliases, [](std::string_view, std::string_view) {}});
    LineFile lines(folder / "layer.log");
    pricepush::PushEnvironment environment;
    environment.today = [] { return Date{2004, 3, 5}; };
    environment.currency = &currency;
    environment.log = [&]() -> pricepush::ChangeLog& { return lines; };
    environment.existingLog = [&]() -> pricepush::ChangeLog* { return &lines; };
    environment.step = [&] { ++lines.rows; };
    if (const char* ms = std::getenv("PUSH_BATCH_MS"))
        environment.batchLength = std::chrono::milliseconds(std::atoi(ms));
    environment.systemFolder = (folder / "System").string();
    pricepush::PricePush push(dm, environment);
    push.UpdateMode = updateMode;
    push.choices = {1, 0, 3, "Update Most Recent Cost"};
    push.openDatasets();
    struct Quiet final : Messages {
        void note(const std::string&) override {}
        void error(const std::string& text) override { fail(text); }
        bool confirm(const std::string&) override { return false; }
    } quiet;
    ScopedMessages scope(quiet);
    push.GetDataFile();
    data::FreeDMKATLEX();
    commits = lines.commits;
    return push.recordsUpdated() + lines.lines;
}

// The trade file's working copy as raw code makes it: every line but the first, each ended by CR LF.
void copyWithoutFirstLine(const fs::path& from, const fs::path& to)
{
    std::FILE* in = std::fopen(from.string().c_str(), "rb");
    std::FILE* out = std::fopen(to.string().c_str(), "wb");
    if (!in || !out)
        fail("cannot copy the trade file");
    char line[512];
    bool first = true;
    while (std::fgets(line, sizeof line, in)) {
        if (!first)
            std::fputs(line, out);
        first = false;
    }
    std::fclose(in);
    if (std::fclose(out) != 0)
        fail("cannot write the working copy");
}

double hundredths(const char* line, int column)
{
    char digits[8] = {};
    std::memcpy(digits, line + column - 1, 6);
    return std::strtod(digits, nullptr) / 100;
}

// The raw side, as a SQLite expert would write it for the same end state and transaction scope:
// - the host's two files on one connection (the item master its main file, the supplier items
//   attached), as the layer's folder connection holds them, so one commit spans both; the private
//   store on a connection of its own; each file with the layer's page cache;
// - the catalog rows read a page at a time with the four columns used (in an update run the trade
//   file's lines, each refreshing its catalog row by UPC in one UPDATE), in UPC order;
// - per row the item link found by its code through the index, and the manufacturer's host vendor
//   looked up once per run of rows with one manufacturer; the row's log lines written then, in UPC
//   order;
// - a batch's host writes held until its commit and then sent in host key order, the costs by item
//   code and the vendor prices by item code and supplier, one UPDATE by key each (the keys' unique
//   indexes find the rows), their row counts telling whether the row was there: writes in key order
//   keep a batch's index pages together however the rows were scattered over the file.
long long rawRun(const fs::path& folder, const std::vector<long long>& commits, bool updateMode)
{
    Connection store(folder / "PVData" / "TRData" / "trdata.sqlite");
    Connection host(folder / "RODEData" / "itmmastr.sqlite");
    host.attach(folder / "RODEData" / "icsuppitms.sqlite", "suppliers");
    LineFile lines(folder / "raw.log");

    // The catalog rows a page at a time, so no statement is open across a commit.
    sqlite3_stmt* page = store.prepare(
        "SELECT UPC, CatNum, ListPrice, Col2Price FROM TRImport WHERE UPC > ? ORDER BY UPC LIMIT 1024");
    struct Row {
        std::string upc, catalog;
        double listPrice, col2;
    };
    std::vector<Row> rows;
    std::string after;
    // In update mode the rows come from the working copy, a page of lines at a time, and each first
    // refreshes its catalog row.
    std::FILE* copy = nullptr;
    if (updateMode) {
        copyWithoutFirstLine(folder / "System" / "TRADE.DAT", folder / "System" / "PDTRADE.DAT");
        copy = std::fopen((folder / "System" / "PDTRADE.DAT").string().c_str(), "rb");
    }
    sqlite3_stmt* refresh = store.prepare(
        "UPDATE TRImport SET ListPrice = ?, Col1Price = ?, Col2Price = ?, Col3Price = ?, Resale = ? WHERE UPC = ?");
    auto nextLines = [&] {
        rows.clear();
        char line[512];
        while (rows.size() < 1024 && std::fgets(line, sizeof line, copy)) {
            const std::string upc = std::string(line, 6) + "-" + std::string(line + 6, 5);
            rows.push_back({upc, std::string(line + 32, 16), hundredths(line, 83), hundredths(line, 99)});
            int column = 1;
            for (int at : {83, 91, 99, 107, 115})
                sqlite3_bind_double(refresh, column++, hundredths(line, at));
            bindText(refresh, 6, upc);
            Connection::run(refresh);
        }
        return !rows.empty();
    };
    auto nextPage = [&] {
        if (updateMode)
            return nextLines();
        rows.clear();
        bindText(page, 1, after);
        while (sqlite3_step(page) == SQLITE_ROW)
            rows.push_back({text(page, 0), text(page, 1), sqlite3_column_double(page, 2), sqlite3_column_double(page, 3)});
        sqlite3_reset(page);
        if (!rows.empty())
            after = rows.back().upc;
        return !rows.empty();
    };
    sqlite3_stmt* link = store.prepare("SELECT itemcode FROM KATLEX WHERE katlexcode = ? ORDER BY katlexcode, rowid LIMIT 1");
    sqlite3_stmt* maker = store.prepare("SELECT TSvendor FROM traven WHERE altven1 = ? ORDER BY altven1, rowid LIMIT 1");
    sqlite3_stmt* cost = host.prepare("UPDATE main.itmmastr SET mostrecentcost = ?, datestamp = ? WHERE itemcode = ?");
    sqlite3_stmt* price = host.prepare(
        "UPDATE suppliers.icsuppitms SET mostrecentprice = ?, suppliersitemcode = ? WHERE itemcode = ? AND supplier = ?");
    std::string lastMaker, makersVendor;
    bool makerLooked = false;

    // The open batch's host writes, sent in key order when it commits.
    struct CostWrite {
        std::string itemcode;
        double cost;
    };
    struct PriceWrite {
        std::string itemcode, supplier, catalog;
        double price;
    };
    std::vector<CostWrite> costs;
    std::vector<PriceWrite> prices;
    auto writeBatch = [&] {
        std::sort(costs.begin(), costs.end(), [](const CostWrite& a, const CostWrite& b) { return a.itemcode < b.itemcode; });
        for (const CostWrite& write : costs) {
            sqlite3_bind_double(cost, 1, write.cost);
            bindText(cost, 2, "2004-03-05");
            bindText(cost, 3, write.itemcode);
            Connection::run(cost);
            if (sqlite3_changes(host.get()) != 1)
                fail("a host item is missing");
        }
        std::sort(prices.begin(), prices.end(), [](const PriceWrite& a, const PriceWrite& b) {
            return a.itemcode != b.itemcode ? a.itemcode < b.itemcode : a.supplier < b.supplier;
        });
        for (const PriceWrite& write : prices) {
            sqlite3_bind_double(price, 1, write.price);
            bindText(price, 2, write.catalog);
            bindText(price, 3, write.itemcode);
            bindText(price, 4, write.supplier);
            Connection::run(price);
            if (sqlite3_changes(host.get()) != 1)
                fail("a supplier row is missing");
        }
        costs.clear();
        prices.clear();
    };
    auto begin = [&] {
        store.exec("BEGIN IMMEDIATE");
        host.exec("BEGIN IMMEDIATE");
    };
    auto commit = [&] {
        writeBatch();
        lines.prepareCommit();
        host.exec("COMMIT");
        store.exec("COMMIT");
    };
    begin();
    long long counter = 0, visited = 0;
    auto nextCommit = commits.begin();
    while (nextPage())
    for (const Row& row : rows) {
        const std::string& upc = row.upc;
        // The trade file's catalog number without the blanks that pad its column, as the push compares it.
        std::string catalog = row.catalog.substr(0, 15);
        catalog.erase(catalog.find_last_not_of(' ') + 1);
        catalog.erase(0, std::min(catalog.size(), catalog.find_first_not_of(' ')));
        const double listPrice = row.listPrice, col2 = row.col2;
        bindText(link, 1, upc);
        std::string itemcode;
        if (sqlite3_step(link) == SQLITE_ROW)
            itemcode = text(link, 0);
        sqlite3_reset(link);
        if (!itemcode.empty()) {
            costs.push_back({itemcode, std::round(listPrice * 10000) / 10000});
            lines.AddLogfile(itemcode + "  " + kDate + "  New Price for Update Most Recent Cost " + currency(listPrice));

            if (const std::string thisMaker = upc.substr(0, 6); !makerLooked || thisMaker != lastMaker) {
                lastMaker = thisMaker;
                makerLooked = true;
                bindText(maker, 1, thisMaker);
                makersVendor = sqlite3_step(maker) == SQLITE_ROW ? text(maker, 0) : std::string();
                sqlite3_reset(maker);
            }
            if (!makersVendor.empty()) {
                const double stored = std::round(col2 * 10000) / 10000;
                prices.push_back({itemcode, makersVendor, catalog, stored});
                lines.AddLogfile(itemcode + "  " + kDate + "  New Price " + currency(stored));
            }
            ++counter;
        }
        ++visited;
        if (nextCommit != commits.end() && *nextCommit == visited) {
            ++nextCommit;
            commit();
            begin();
        }
    }
    commit();
    if (copy)
        std::fclose(copy);
    return counter + lines.lines;
}

// The trade file an update issue leaves for the company's catalog rows: a first line of its own, then
// one line per catalog item in UPC order with new prices.
void writeTradeFile(const fs::path& folder, long long items, long long makers)
{
    fs::create_directories(folder / "System");
    std::FILE* out = std::fopen((folder / "System" / "TRADE.DAT").string().c_str(), "wb");
    if (!out)
        fail("cannot write the trade file");
    std::fputs("KATLEX UPDATE 26-52\r\n", out);
    for (long long maker = 0; maker < makers; ++maker)
        for (long long item = 0; item * makers + maker < items; ++item) {
            const long long i = item * makers + maker;
            std::string line(120, ' ');
            auto put = [&](int column, const std::string& text) { line.replace(static_cast<size_t>(column - 1), text.size(), text); };
            char field[32];
            std::snprintf(field, sizeof field, "%06lld%05lld", maker, item);
            put(1, field);
            put(33, "CAT-" + std::to_string(i));
            put(50, "BOX 4I");
            put(79, "E ");
            for (int p = 0; p < 5; ++p) {
                std::snprintf(field, sizeof field, "%06lld", 1000 + (i % 1000) * 3 + p);
                put(83 + 8 * p, field);
            }
            std::fputs(line.c_str(), out);
            std::fputs("\r\n", out);
        }
    if (std::fclose(out) != 0)
        fail("cannot write the trade file");
}

// ---------------------------------------------------------------- measuring

struct Timing {
    double layer = 1e30, raw = 1e30;
    double updateLayer = 1e30, updateRaw = 1e30;
    double peak = 0; // MiB, of a process making only the layer's two runs
};

// In a process of its own: both of the layer's runs, each on a fresh copy of the seed company, and
// the process's peak working set in MiB written to `result`.
int memoryOfRuns(const fs::path& seed, const fs::path& work, const fs::path& result)
{
    for (bool updateMode : {false, true}) {
        copyCompany(seed, work);
        std::vector<long long> commits;
        layerRun(work, commits, updateMode);
    }
    std::FILE* out = std::fopen(result.string().c_str(), "w");
    if (!out)
        fail("cannot write " + result.string());
    std::fprintf(out, "%.1f\n", bench::peakMiB());
    return std::fclose(out) == 0 ? 0 : 1;
}

double peakOfRunsMiB(const fs::path& seed, const fs::path& folder)
{
    const fs::path result = folder / "memory.txt";
    if (bench::runOwnProgram({"--memory-of-runs", seed.string(), (folder / "memory").string(), result.string()}) != 0)
        fail("the runs measured for their memory failed");
    double peak = 0;
    std::FILE* in = std::fopen(result.string().c_str(), "r");
    const bool read = in && std::fscanf(in, "%lf", &peak) == 1;
    if (in)
        std::fclose(in);
    if (!read)
        fail("no peak memory in " + result.string());
    return peak;
}

// The best of a few rounds, alternating layer and raw, each on a fresh copy of the same company.
Timing measure(long long items, const fs::path& folder, int rounds)
{
    const long long makers = std::max(1LL, items / 2000);
    const fs::path seed = folder / "seed";
    layDownCompany(seed, items, makers);
    writeTradeFile(seed, items, makers);
    Timing best;
    for (int round = 0; round < rounds; ++round)
        for (bool updateMode : {false, true}) {
            long long rawWork = 0, layerWork = 0;
            std::vector<long long> commits;
            copyCompany(seed, folder / "layer");
            const double layer = secondsOf([&] { layerWork = layerRun(folder / "layer", commits, updateMode); });
            copyCompany(seed, folder / "raw");
            const double raw = secondsOf([&] { rawWork = rawRun(folder / "raw", commits, updateMode); });
            if (rawWork != layerWork || layerWork != 3 * items)
                fail("the two sides did different work: " + std::to_string(rawWork) + " and " +
                     std::to_string(layerWork));
            bench::requireSameEndState("push_bench",
                                       std::string(updateMode ? "update" : "normal") + " run at " +
                                           std::to_string(items) + " items",
                                       endStateOf(folder / "layer", "layer.log"), endStateOf(folder / "raw", "raw.log"));
            (updateMode ? best.updateLayer : best.layer) = std::min(updateMode ? best.updateLayer : best.layer, layer);
            (updateMode ? best.updateRaw : best.raw) = std::min(updateMode ? best.updateRaw : best.raw, raw);
        }
    best.peak = peakOfRunsMiB(seed, folder);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--memory-of-runs") {
        try {
            return memoryOfRuns(argv[2], argv[3], argv[4]);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "push_bench: %s\n", error.what());
            return 1;
        }
    }
    bench::Options options = bench::parseOptions(argc, argv, "push_bench", 1000000, 2);
    // A round at a million items takes minutes of disk work on each side: one round unless asked.
    if (std::none_of(argv + 1, argv + argc, [](const char* arg) { return std::string(arg) == "--rounds"; }))
        options.rounds = 1;
    bench::ScratchFolder scratch("pond-push-bench-");
    try {
        Timing half = measure(options.rows / 2, scratch.path() / "half", options.rounds);
        Timing full = measure(options.rows, scratch.path() / "full", options.rounds);
        std::fprintf(stderr, "push_bench seconds (layer/raw): normal %lld items %.3f/%.3f, %lld items %.3f/%.3f; "
                             "update %.3f/%.3f, %.3f/%.3f; peak memory of a process making only the runs %.0f MiB at %lld items, %.0f MiB at %lld\n",
                     options.rows / 2, half.layer, half.raw, options.rows, full.layer, full.raw, half.updateLayer,
                     half.updateRaw, full.updateLayer, full.updateRaw, half.peak, options.rows / 2, full.peak,
                     options.rows);
        std::printf("push_normal%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows, full.layer / full.raw);
        std::printf("push_normal_growth%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows,
                    full.layer / half.layer);
        std::printf("push_update%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows,
                    full.updateLayer / full.updateRaw);
        std::printf("push_update_growth%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows,
                    full.updateLayer / half.updateLayer);
        std::printf("push_memory%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows,
                    full.peak / half.peak);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "push_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
