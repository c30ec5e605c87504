// Times the catalog link's import and capture of an N-line selection, over the data module's own
// datasets on a company of its own, against the best way raw SQLite reaches the same end state on the
// same tables: the text split and its commas removed by hand, the lines sorted by UPC as the import
// sorts them, one upsert per line (INSERT ... ON CONFLICT DO UPDATE, no look-up of its own), then
// one INSERT ... SELECT per link file for the rows missing there. Both sides parse the text within
// their time; each step is one transaction, like the layer's. The lines come in an order unrelated to
// their UPCs, as a catalog lists items by description. Every round checks that both sides left the
// same selection and link files, and the benchmark fails otherwise.
//     import_capture rows=N ratio=R          first import and capture, about one manufacturer per 2,000 items
//     reimport_capture rows=N ratio=R        the same UPCs again with other prices: the edit path
//     import_capture_makers rows=N ratio=R   first import and capture, one manufacturer per 4 items
//     NAME_single rows=N ratio=R             the same from the first round alone (NAME is the best of three)
//     import_capture_growth rows=N ratio=G   layer time at N lines / layer time at N/2 lines
//     import_memory rows=N ratio=M           the import and capture's peak memory (working set) beyond
//                                            what the process held with the text, over the text's size
#include "BenchSupport.h"
#include "RawConnection.h"

#include "link/Capture.h"
#include "link/Selection.h"
#include "link/SelectionImport.h"
#include "data/StoreBuilder.h"
#include "data/Tables.h"
#include "tests/data/CompanyFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <fstream>
#endif

using namespace pond;

namespace {

namespace fs = std::filesystem;
using bench::secondsOf;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "import_bench: %s\n", what.c_str());
    std::exit(1);
}

void check(bool ok, const char* what)
{
    if (!ok)
        fail(std::string(what) + " gave a wrong result");
}

// A selection of every column the catalog sends: one manufacturer per `perMaker` items, commas in
// the descriptions and the thousands of the prices; `round` changes the prices, not the UPCs.
std::string selectionOf(long long lines, long long perMaker, int round = 0)
{
    const long long makers = std::max(1LL, lines / perMaker);
    std::string text = "UPC\tMfr Name\tCatalog Number\tDescription\tUnit Measure\tPrice Movement\tList\tCol1\tCol2\t"
                       "Col3\tResale\tQty 2\tQty 3\tComm\tUser Code\tAlternate Description\r\n";
    text.reserve(static_cast<size_t>(lines) * 160);
    char line[400];
    for (long long i = 0; i < lines; ++i) {
        long long k = bench::scattered(i, lines);
        long long maker = k % makers, item = k / makers;
        std::snprintf(line, sizeof line,
                      "%06lld-%05lld\tMFR%06lld ELECTRIC SUPPLY, INC\tCAT-%08lld\tBOX, 4\" SQ, %lld-1/8\" DEEP\tE\t+\t"
                      "1,%03lld.50\t%lld.25\t%lld.75\t9.5\t11\t10\t100\tBX\tU%lld\tALTERNATE %lld\r\n",
                      maker, item, maker, k, k % 10, (k + round) % 1000, k % 900, k % 800, k, k);
        text += line;
    }
    return text;
}

long long makersOf(long long lines, long long perMaker) { return std::max(1LL, lines / perMaker); }

// ---------------------------------------------------------------- the layer

// Seconds of the three steps: the import into TRImport, the item links, the vendor links.
struct Steps {
    double import = 0, items = 0, vendors = 0;
    double total() const { return import + items + vendors; }
};

class LayerStore {
public:
    explicit LayerStore(const fs::path& folder)
        : company_(folder.string() + data::test::separator()), dm_(data::CreateDMKATLEX(company_.environment(aliases_)))
    {
    }
    ~LayerStore() { data::FreeDMKATLEX(); }
    LayerStore(const LayerStore&) = delete;
    LayerStore& operator=(const LayerStore&) = delete;

    Steps run(const std::string& text, long long lines, long long makers)
    {
        link::Capture capture(dm_);
        Steps steps;
        steps.import = secondsOf([&] {
            link::ImportResult imported = link::importSelection(text, dm_, link::cLocaleNumber());
            if (imported.error)
                fail(*imported.error);
            check(imported.stored == static_cast<size_t>(lines), "layer import");
        });
        steps.items = secondsOf([&] { capture.SaveItems(); });
        steps.vendors = secondsOf([&] { capture.AddVendor(); });
        check(dm_.TRImport->recordCount() == lines, "layer import");
        check(dm_.katlex->recordCount() == lines, "layer item capture");
        check(dm_.katlexvendors->recordCount() == makers, "layer vendor capture");
        return steps;
    }

private:
    data::test::Company company_;
    db::MemoryAliasStore aliases_;
    data::TDMKATLEX& dm_;
};

// ---------------------------------------------------------------- raw SQLite

// The private store's file written the way the layer lays it down, on one raw connection.
class RawStore : public bench::RawConnection {
public:
    explicit RawStore(const fs::path& folder) : RawConnection(laidDown(folder) / data::trimportTable().file) {}
    void done(sqlite3_stmt* statement) { run(statement); }
    long long count(const char* table)
    {
        sqlite3_stmt* statement = prepare(std::string("SELECT count(*) FROM ") + table);
        sqlite3_step(statement);
        long long rows = sqlite3_column_int64(statement, 0);
        sqlite3_reset(statement);
        return rows;
    }

private:
    static const fs::path& laidDown(const fs::path& folder)
    {
        data::writeDictionary(folder, data::privateTables());
        data::createTables(folder, folder);
        return folder;
    }
};

// What a capture left in the private store: the selection and both link files.
bench::EndState endStateOf(const fs::path& store)
{
    bench::RawConnection db(store);
    bench::EndState state;
    for (const auto* table : {&data::trimportTable(), &data::katlexTable(), &data::travenTable()})
        state.emplace_back(table->name, db.tableDigest(table->name));
    return state;
}

// The line's field `at` (0-based), its commas removed, cut to `size`.
std::string_view rawField(std::string_view line, size_t at, size_t size, std::string& buffer)
{
    size_t start = 0;
    for (size_t i = 0; i < at; ++i)
        start = line.find('\t', start) + 1;
    size_t end = std::min(line.find('\t', start), line.size());
    buffer.clear();
    for (char c : line.substr(start, end - start))
        if (c != ',' && buffer.size() < size)
            buffer += c;
    return buffer;
}

// The raw side's import: the lines of the text (its header in the catalog's column order, as the
// benchmark writes it) sorted by UPC, then one upsert per line.
void rawImport(RawStore& store, const std::string& text)
{
    const auto& columns = link::selectionColumns();
    std::string names, parameters, assignments;
    for (size_t i = 0; i < columns.size(); ++i) {
        std::string name = "\"" + std::string(columns[i].field) + "\"";
        names += (i ? ", " : "") + name;
        parameters += i ? ", ?" : "?";
        if (i > 0)
            assignments += (i > 1 ? ", " : "") + name + " = excluded." + name;
    }
    sqlite3_stmt* upsert = store.prepare("INSERT INTO TRImport (" + names + ") VALUES (" + parameters +
                                         ") ON CONFLICT (UPC) DO UPDATE SET " + assignments);

    std::vector<std::string_view> lines;
    lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    size_t start = text.find('\n') + 1;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    std::stable_sort(lines.begin(), lines.end(), [](std::string_view a, std::string_view b) {
        return a.substr(0, link::kUpcLength) < b.substr(0, link::kUpcLength);
    });

    store.exec("BEGIN IMMEDIATE");
    std::string buffer;
    for (std::string_view line : lines) {
        for (size_t i = 0; i < columns.size(); ++i) {
            int parameter = static_cast<int>(i) + 1;
            if (columns[i].isNumber) {
                std::string_view number = rawField(line, i, 64, buffer);
                double value = 0;
                auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
                if (error == std::errc() && end == number.data() + number.size())
                    sqlite3_bind_double(upsert, parameter, value);
                else
                    sqlite3_bind_null(upsert, parameter);
            } else {
                std::string_view value = rawField(line, i, columns[i].size, buffer);
                sqlite3_bind_text(upsert, parameter, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
            }
        }
        store.done(upsert);
    }
    store.exec("COMMIT");
}

// The raw side: the import as above, then each link file filled by one INSERT ... SELECT of the rows
// missing there (a manufacturer's row with the code of its first UPC, as the capture takes it).
Steps rawRun(RawStore& store, const std::string& text, long long lines, long long makers)
{
    Steps steps;
    steps.import = secondsOf([&] { rawImport(store, text); });
    steps.items = secondsOf([&] {
        store.exec("BEGIN IMMEDIATE");
        store.exec("INSERT INTO KATLEX (katlexcode, altcode1, altcode3) "
                   "SELECT UPC, substr(CatNum, 1, 20), substr(\"Desc\", 1, 30) FROM TRImport "
                   "WHERE NOT EXISTS (SELECT 1 FROM KATLEX WHERE katlexcode = TRImport.UPC) ORDER BY UPC");
        store.exec("COMMIT");
    });
    steps.vendors = secondsOf([&] {
        store.exec("BEGIN IMMEDIATE");
        store.exec("INSERT INTO traven (katlexven, altven1) "
                   "SELECT name, substr(upc, 1, 6) FROM "
                   "(SELECT substr(MfrName, 1, 10) AS name, min(UPC) AS upc FROM TRImport GROUP BY name) "
                   "WHERE NOT EXISTS (SELECT 1 FROM traven WHERE katlexven = name)");
        store.exec("COMMIT");
    });
    check(store.count("TRImport") == lines, "raw import");
    check(store.count("KATLEX") == lines, "raw item capture");
    check(store.count("traven") == makers, "raw vendor capture");
    return steps;
}

// ---------------------------------------------------------------- measuring

struct Timing {
    Steps layer{1e30, 1e30, 1e30}, raw{1e30, 1e30, 1e30};
    Steps firstLayer, firstRaw; // of the first round alone
    double ratio() const { return layer.total() / raw.total(); }
    double firstRatio() const { return firstLayer.total() / firstRaw.total(); }
};

void keep(Timing& timing, int round, const Steps& layer, const Steps& raw)
{
    if (round == 0) {
        timing.firstLayer = layer;
        timing.firstRaw = raw;
    }
    if (layer.total() < timing.layer.total())
        timing.layer = layer;
    if (raw.total() < timing.raw.total())
        timing.raw = raw;
}

enum class Workload { FirstImport, Reimport };

// The best of a few rounds, alternating raw and layer so that neither profits from a warmer cache;
// every round on fresh tables. A re-import first stores the selection untimed, then times a selection
// of the same UPCs with other prices.
Timing measure(Workload workload, long long lines, long long perMaker, const fs::path& folder, int rounds)
{
    const std::string text = selectionOf(lines, perMaker);
    const std::string again = workload == Workload::Reimport ? selectionOf(lines, perMaker, 7) : std::string();
    const long long makers = makersOf(lines, perMaker);
    Timing timing;
    for (int round = 0; round < rounds; ++round) {
        fs::path rawFolder = folder / ("raw" + std::to_string(round));
        fs::path layerFolder = folder / ("layer" + std::to_string(round));
        fs::create_directories(rawFolder);
        fs::create_directories(layerFolder);
        Steps raw, layer;
        {
            RawStore store(rawFolder);
            raw = rawRun(store, text, lines, makers);
            if (workload == Workload::Reimport)
                raw = rawRun(store, again, lines, makers);
        }
        {
            LayerStore store(layerFolder);
            layer = store.run(text, lines, makers);
            if (workload == Workload::Reimport)
                layer = store.run(again, lines, makers);
        }
        bench::requireSameEndState("import_bench", std::to_string(lines) + " lines, round " + std::to_string(round + 1),
                                   endStateOf(layerFolder / "PVData" / "TRData" / data::trimportTable().file),
                                   endStateOf(rawFolder / data::trimportTable().file));
        keep(timing, round, layer, raw);
        std::error_code ignored;
        fs::remove_all(rawFolder, ignored);
        fs::remove_all(layerFolder, ignored);
    }
    return timing;
}

// ---------------------------------------------------------------- memory

// The process's working set now and at its peak so far, in bytes.
struct WorkingSet {
    double now = 0, peak = 0;
};

WorkingSet workingSet()
{
    WorkingSet set;
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        set.now = static_cast<double>(counters.WorkingSetSize);
        set.peak = static_cast<double>(counters.PeakWorkingSetSize);
    }
#else
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        double bytes = std::atof(line.c_str() + std::min(line.size(), line.find(':') + 1)) * 1024;
        if (line.rfind("VmRSS:", 0) == 0)
            set.now = bytes;
        else if (line.rfind("VmHWM:", 0) == 0)
            set.peak = bytes;
    }
#endif
    return set;
}

// What the import and capture of a first selection take beyond the text, which the process holds
// already as the host holds the clipboard's copy. Measured before anything else of the benchmark
// has grown the process, so that the peak is the import's.
double importMemory(long long lines, const fs::path& folder)
{
    const std::string text = selectionOf(lines, 2000);
    fs::create_directories(folder);
    double peak = 0, before = 0;
    {
        LayerStore store(folder);
        before = workingSet().now;
        store.run(text, lines, makersOf(lines, 2000));
        peak = workingSet().peak;
    }
    std::fprintf(stderr, "memory at %lld lines: text %.1f MiB, working set %.1f MiB before the import, %.1f MiB at its peak\n",
                 lines, static_cast<double>(text.size()) / (1 << 20), before / (1 << 20), peak / (1 << 20));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return (peak - before) / static_cast<double>(text.size());
}

void report(const char* name, const std::string& suffix, long long lines, const Timing& t)
{
    std::fprintf(stderr,
                 "%s seconds at %lld lines (layer/raw): import %.3f/%.3f, items %.3f/%.3f, vendors %.3f/%.3f\n", name,
                 lines, t.layer.import, t.raw.import, t.layer.items, t.raw.items, t.layer.vendors, t.raw.vendors);
    std::printf("%s%s rows=%lld ratio=%.2f\n", name, suffix.c_str(), lines, t.ratio());
    std::printf("%s_single%s rows=%lld ratio=%.2f\n", name, suffix.c_str(), lines, t.firstRatio());
}

} // namespace

int main(int argc, char** argv)
{
    bench::Options options = bench::parseOptions(argc, argv, "import_bench", 1000000, 8);
    bench::ScratchFolder scratch("pond-import-bench-");
    try {
        const std::string& suffix = options.suffix;
        const long long rows = options.rows;
        std::printf("import_memory%s rows=%lld ratio=%.2f\n", suffix.c_str(), rows,
                    importMemory(rows, scratch.path() / "memory"));
        std::fflush(stdout);

        Timing half = measure(Workload::FirstImport, rows / 2, 2000, scratch.path() / "half", options.rounds);
        Timing full = measure(Workload::FirstImport, rows, 2000, scratch.path() / "full", options.rounds);
        report("import_capture", suffix, rows, full);
        std::printf("import_capture_growth%s rows=%lld ratio=%.2f\n", suffix.c_str(), rows,
                    full.layer.total() / half.layer.total());
        std::fflush(stdout);
        report("reimport_capture", suffix, rows,
               measure(Workload::Reimport, rows, 2000, scratch.path() / "again", options.rounds));
        std::fflush(stdout);
        report("import_capture_makers", suffix, rows,
               measure(Workload::FirstImport, rows, 4, scratch.path() / "makers", options.rounds));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "import_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
