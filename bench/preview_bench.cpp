// Times the preview of a Send To PO/IV run over N linked catalog items (the push benchmark's company:
// N catalog rows and item links, N host items, 2N supplier rows, all three updates chosen), through
// the data module's datasets, against the best raw SQLite program for the same reads (its strategy is
// told at rawPreview), each change kept in a list; both sides must find as many changes.
//     preview rows=N ratio=R          R = layer time / raw time
//     preview_growth rows=N ratio=G   G = layer time at N items / layer time at N/2 items
#include "PushCompany.h"

#include "platform/core/Messages.h"
#include "pricepush/preview/PushPreview.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace pond;
using namespace pond::bench::push;

namespace {

using bench::secondsOf;

// The whole life of the data module falls inside the caller's timer: creating it, running the
// preview and freeing it. Only the number of changes is returned, for comparison with the raw
// side.
long long layerPreview(const fs::path& folder)
{
    // Passed to the data module by address, so it is declared first and outlives it.
    db::MemoryAliasStore aliases;
    // Ends in a separator because folder names are appended to it directly.
    const std::string location = folder.string() + data::test::separator();
    data::TDMKATLEX& dm = data::CreateDMKATLEX(
        {location, location + "System", &aliases, [](std::string_view, std::string_view) {}});
    pricepush::PushEnvironment environment;
    // A fixed day makes the rounds repeatable.
    environment.today = [] { return Date{2004, 3, 5}; };
    environment.currency = &currency;
    environment.systemFolder = (folder / "System").string();
    pricepush::PricePush push(dm, environment);
    push.choices = {1, 0, 3, "Update Most Recent Cost"};
    const pricepush::ChangeList changes = pricepush::previewPush(push);
    data::FreeDMKATLEX();
    return static_cast<long long>(changes.size());
}

// One change as the raw side keeps it.
struct RawChange {
    // An unlinked catalog row leaves itemcode empty. The two texts are filled only for a changed
    // catalog number.
    std::string itemcode, catalogCode, oldText, newText;
    // Points at string literals, so there is nothing to free.
    const char* field;
    // NAN where the change has no numbers, as for a catalog number or a missing link.
    double oldValue, newValue;
    // Bits: 1 for a move of more than 25 percent, 2 for a unit that does not match, 32 for a
    // catalog row without an item link. A cost with both of the first two carries 3.
    int flags;
};

// The raw side: one read transaction per file, the layer's page cache on each; the catalog rows a
// page at a time with the five columns used, in UPC order; per row the item link by its code, the
// host item's cost and PO unit and the supplier row's price and catalog number, each by key through
// its index; the manufacturer's host vendor looked up once per run of rows with one manufacturer.
long long rawPreview(const fs::path& folder)
{
    Connection store(folder / "PVData" / "TRData" / "trdata.sqlite");
    Connection itemFile(folder / "RODEData" / "itmmastr.sqlite");
    Connection supplierFile(folder / "RODEData" / "icsuppitms.sqlite");
    for (Connection* c : {&store, &itemFile, &supplierFile})
        c->exec("BEGIN");
    sqlite3_stmt* page = store.prepare(
        "SELECT UPC, CatNum, ListPrice, Col2Price, UOM FROM TRImport WHERE UPC > ? ORDER BY UPC LIMIT 1024");
    sqlite3_stmt* link = store.prepare(
        "SELECT itemcode FROM KATLEX WHERE katlexcode = ? ORDER BY katlexcode, rowid LIMIT 1");
    sqlite3_stmt* item = itemFile.prepare("SELECT itemcode, mostrecentcost, defaultpouom FROM itmmastr WHERE itemcode = ?");
    sqlite3_stmt* maker = store.prepare("SELECT TSvendor FROM traven WHERE altven1 = ? ORDER BY altven1, rowid LIMIT 1");
    std::string lastMaker, tsvendor;
    bool makerLooked = false;
    sqlite3_stmt* supplied = supplierFile.prepare(
        "SELECT mostrecentprice, suppliersitemcode FROM icsuppitms WHERE supplier = ? AND itemcode = ? "
        "ORDER BY supplier, itemcode, rowid LIMIT 1");
    std::vector<RawChange> changes;
    auto percentFlag = [](double oldValue, double newValue) {
        return oldValue != 0 && std::fabs((newValue - oldValue) / std::fabs(oldValue) * 100) > 25 ? 1 : 0;
    };
    std::string after;
    for (;;) {
        struct Row {
            std::string upc, catalog, unit;
            double listPrice, col2;
        };
        std::vector<Row> rows;
        bindText(page, 1, after);
        while (sqlite3_step(page) == SQLITE_ROW)
            rows.push_back({text(page, 0), text(page, 1), text(page, 4), sqlite3_column_double(page, 2),
                            sqlite3_column_double(page, 3)});
        sqlite3_reset(page);
        if (rows.empty())
            break;
        after = rows.back().upc;
        for (const Row& row : rows) {
            bindText(link, 1, row.upc);
            std::string itemcode;
            if (sqlite3_step(link) == SQLITE_ROW)
                itemcode = text(link, 0);
            sqlite3_reset(link);
            if (itemcode.empty()) {
                changes.push_back({{}, row.upc, {}, {}, "", NAN, NAN, 32});
                continue;
            }
            bindText(item, 1, itemcode);
            if (sqlite3_step(item) != SQLITE_ROW)
                fail("a host item is missing");
            const double oldCost = sqlite3_column_double(item, 1);
            const std::string unit = text(item, 2);
            sqlite3_reset(item);
            const int unitFlag = !unit.empty() && unit != (row.unit == "E" ? "EACH" : "") ? 2 : 0;
            const double cost = std::round(row.listPrice * 10000) / 10000;
            changes.push_back({itemcode, row.upc, {}, {}, "mostrecentcost", oldCost, cost, unitFlag | percentFlag(oldCost, cost)});

            if (const std::string thisMaker = row.upc.substr(0, 6); !makerLooked || thisMaker != lastMaker) {
                lastMaker = thisMaker;
                makerLooked = true;
                bindText(maker, 1, thisMaker);
                tsvendor = sqlite3_step(maker) == SQLITE_ROW ? text(maker, 0) : std::string();
                sqlite3_reset(maker);
            }
            if (tsvendor.empty())
                continue;
            bindText(supplied, 1, tsvendor);
            bindText(supplied, 2, itemcode);
            if (sqlite3_step(supplied) != SQLITE_ROW)
                fail("a supplier row is missing");
            const double oldPrice = sqlite3_column_double(supplied, 0);
            const std::string oldCode = text(supplied, 1);
            sqlite3_reset(supplied);
            const double price = std::round(row.col2 * 10000) / 10000;
            changes.push_back({itemcode, row.upc, {}, {}, "mostrecentprice", oldPrice, price,
                               unitFlag | percentFlag(oldPrice, price)});
            const std::string catalog = row.catalog.substr(0, 15);
            if (oldCode != catalog)
                changes.push_back({itemcode, row.upc, oldCode, catalog, "suppliersitemcode", NAN, NAN, 0});
        }
    }
    for (Connection* c : {&store, &itemFile, &supplierFile})
        c->exec("COMMIT");
    return static_cast<long long>(changes.size());
}

struct Timing {
    double layer = 1e30, raw = 1e30;
};

// Lays the company down once, untimed, and reads it again in each round. The third argument is at
// least 1, even below 2,000 items; a million gives 500.
Timing measure(long long items, const fs::path& folder, int rounds)
{
    layDownCompany(folder, items, std::max(1LL, items / 2000));
    Timing best;
    for (int round = 0; round < rounds; ++round) {
        long long layerRows = 0, rawRows = 0;
        best.layer = std::min(best.layer, secondsOf([&] { layerRows = layerPreview(folder); }));
        best.raw = std::min(best.raw, secondsOf([&] { rawRows = rawPreview(folder); }));
        // Equal counts show that both sides did the same work. Twice the items fits one cost and
        // one price entry for each.
        if (layerRows != rawRows || layerRows != 2 * items)
            fail("the two sides found different changes: " + std::to_string(layerRows) + " and " +
                 std::to_string(rawRows));
    }
    std::error_code ignored;
    // Frees the disk space before the next size is laid down. A failed removal does not spoil the
    // timings, so the error is dropped.
    fs::remove_all(folder, ignored);
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Options options = bench::parseOptions(argc, argv, "preview_bench", 1000000, 2);
    bench::ScratchFolder scratch("pond-preview-bench-");
    try {
        Timing half = measure(options.rows / 2, scratch.path() / "half", options.rounds);
        Timing full = measure(options.rows, scratch.path() / "full", options.rounds);
        std::fprintf(stderr, "preview_bench seconds (layer/raw): %lld items %.3f/%.3f, %lld items %.3f/%.3f\n",
                     options.rows / 2, half.layer, half.raw, options.rows, full.layer, full.raw);
        std::printf("preview%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows, full.layer / full.raw);
        // The growth line carries the full row count; about 2 means time in proportion to the
        // items.
        std::printf("preview_growth%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows,
                    full.layer / half.layer);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "preview_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
