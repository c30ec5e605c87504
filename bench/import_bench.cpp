// Times the catalog link's import and capture of an N-line selection, over the data module's own
// datasets on a company of its own, against raw SQLite doing the same work on the same tables
// through prepared statements: each line one keyed look-up of TRImport and an insert (or update),
// then a walk of TRImport in UPC order with a keyed look-up and, where missing, an insert into
// KATLEX, and the same walk for traven; each of the three steps in one transaction, like the layer.
// The raw side starts from the rows already parsed and stores them in line order; the layer parses
// the text as part of its time and stores the lines in UPC order, as the import does. The lines come
// in an order unrelated to their UPCs, as a catalog lists items by description.
//     import_capture rows=N ratio=R          R = layer time / raw time
//     import_capture_growth rows=N ratio=G   G = layer time at N lines / layer time at N/2 lines
#include "BenchSupport.h"

#include "link/Capture.h"
#include "link/Selection.h"
#include "link/SelectionImport.h"
#include "data/StoreBuilder.h"
#include "data/Tables.h"
#include "tests/data/CompanyFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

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

// A selection of every column the catalog sends: about one manufacturer per 2,000 items, commas in
// the descriptions and the thousands of the prices.
std::string selectionOf(long long lines)
{
    const long long makers = std::max(1LL, lines / 2000);
    std::string text = "UPC\tMfr Name\tCatalog Number\tDescription\tUnit Measure\tPrice Movement\tList\tCol1\tCol2\t"
                       "Col3\tResale\tQty 2\tQty 3\tComm\tUser Code\tAlternate Description\r\n";
    text.reserve(static_cast<size_t>(lines) * 160);
    char line[400];
    for (long long i = 0; i < lines; ++i) {
        long long k = bench::scattered(i, lines);
        long long maker = k % makers, item = k / makers;
        std::snprintf(line, sizeof line,
                      "%06lld-%05lld\tMFR%05lld ELECTRIC SUPPLY, INC\tCAT-%08lld\tBOX, 4\" SQ, %lld-1/8\" DEEP\tE\t+\t"
                      "1,%03lld.50\t%lld.25\t%lld.75\t9.5\t11\t10\t100\tBX\tU%lld\tALTERNATE %lld\r\n",
                      maker, item, maker, k, k % 10, k % 1000, k % 900, k % 800, k, k);
        text += line;
    }
    return text;
}

// ---------------------------------------------------------------- the layer

// Seconds of the three steps: the import into TRImport, the item links, the vendor links.
struct Steps {
    double import = 0, items = 0, vendors = 0;
    double total() const { return import + items + vendors; }
};

Steps layerRun(const std::string& text, const fs::path& folder, long long lines, long long makers)
{
    data::test::Company company(folder.string() + data::test::separator());
    db::MemoryAliasStore aliases;
    data::TDMKATLEX& dm = data::CreateDMKATLEX(company.environment(aliases));
    link::Capture capture(dm);
    Steps steps;
    steps.import = secondsOf([&] {
        link::ImportResult imported = link::importSelection(text, dm, link::cLocaleNumber());
        if (imported.error)
            fail(*imported.error);
        check(imported.stored == static_cast<size_t>(lines), "layer import");
    });
    steps.items = secondsOf([&] { capture.SaveItems(); });
    steps.vendors = secondsOf([&] { capture.AddVendor(); });
    check(dm.katlex->recordCount() == lines, "layer item capture");
    check(dm.katlexvendors->recordCount() == makers, "layer vendor capture");
    data::FreeDMKATLEX();
    return steps;
}

// ---------------------------------------------------------------- raw SQLite

class RawStore {
public:
    explicit RawStore(const fs::path& folder)
    {
        data::writeDictionary(folder, data::privateTables());
        data::createTables(folder, folder);
        std::string file = (folder / data::trimportTable().file).string();
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
            fail("open " + file);
        exec("PRAGMA cache_size=-65536");
    }
    ~RawStore()
    {
        for (sqlite3_stmt* statement : statements_)
            sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    sqlite3_stmt* prepare(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            fail(sql + ": " + sqlite3_errmsg(db_));
        statements_.push_back(statement);
        return statement;
    }
    void exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(std::string(sql) + ": " + sqlite3_errmsg(db_));
    }
    void done(sqlite3_stmt* statement)
    {
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail(sqlite3_errmsg(db_));
        sqlite3_reset(statement);
    }
    long long count(const char* table)
    {
        sqlite3_stmt* statement = prepare(std::string("SELECT count(*) FROM ") + table);
        sqlite3_step(statement);
        return sqlite3_column_int64(statement, 0);
    }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

void bindText(sqlite3_stmt* statement, int index, std::string_view text, size_t size)
{
    text = text.substr(0, size);
    if (text.empty())
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string_view columnText(sqlite3_stmt* statement, int column)
{
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : std::string_view();
}

bool found(sqlite3_stmt* lookUp, std::string_view key, size_t size, long long* rowid = nullptr)
{
    bindText(lookUp, 1, key, size);
    bool any = sqlite3_step(lookUp) == SQLITE_ROW;
    if (any && rowid)
        *rowid = sqlite3_column_int64(lookUp, 0);
    sqlite3_reset(lookUp);
    return any;
}

// The parsed selection, compact enough for a 32-bit process at millions of lines: every value of
// every row in column order, the texts in one buffer. The benchmark's selection names every column.
class ParsedRows {
public:
    explicit ParsedRows(const std::string& text)
    {
        link::SelectionReader reader(text, link::cLocaleNumber());
        while (std::optional<link::SelectionRow> row = reader.next()) {
            for (const link::ColumnDefinition& column : link::selectionColumns()) {
                if (column.isNumber) {
                    std::optional<double> number = row->number(column.column);
                    numbers_.push_back(number.value_or(std::numeric_limits<double>::quiet_NaN()));
                } else {
                    check(row->text(column.column).has_value(), "selection with every column");
                    texts_ += *row->text(column.column);
                    textEnds_.push_back(texts_.size());
                }
            }
            ++rows_;
        }
        textColumns_ = textEnds_.size() / std::max<size_t>(rows_, 1);
    }
    size_t size() const { return rows_; }
    // The row's values in column order: text, or a number (NaN: none).
    std::string_view text(size_t row, size_t textColumn) const
    {
        size_t at = row * textColumns_ + textColumn;
        size_t start = at == 0 ? 0 : textEnds_[at - 1];
        return std::string_view(texts_).substr(start, textEnds_[at] - start);
    }
    double number(size_t row, size_t numberColumn) const
    {
        return numbers_[row * (link::kColumnCount - textColumns_) + numberColumn];
    }

private:
    std::string texts_;
    std::vector<size_t> textEnds_;
    std::vector<double> numbers_;
    size_t rows_ = 0;
    size_t textColumns_ = 0;
};

Steps rawRun(const ParsedRows& rows, const fs::path& folder, long long makers)
{
    RawStore store(folder);
    const auto& columns = link::selectionColumns();
    std::string names, parameters, assignments;
    for (size_t i = 0; i < columns.size(); ++i) {
        names += (i ? ", \"" : "\"") + std::string(columns[i].field) + "\"";
        parameters += i ? ", ?" : "?";
        if (i > 0)
            assignments += (i > 1 ? ", \"" : "\"") + std::string(columns[i].field) + "\" = ?";
    }
    sqlite3_stmt* findRow = store.prepare("SELECT rowid FROM TRImport WHERE UPC = ? LIMIT 1");
    sqlite3_stmt* insertRow = store.prepare("INSERT INTO TRImport (" + names + ") VALUES (" + parameters + ")");
    sqlite3_stmt* updateRow = store.prepare("UPDATE TRImport SET " + assignments + " WHERE rowid = ?");
    sqlite3_stmt* walkItems = store.prepare("SELECT UPC, CatNum, \"Desc\" FROM TRImport ORDER BY UPC");
    sqlite3_stmt* findItem = store.prepare("SELECT rowid FROM KATLEX WHERE katlexcode = ? LIMIT 1");
    sqlite3_stmt* insertItem = store.prepare("INSERT INTO KATLEX (katlexcode, altcode1, altcode3) VALUES (?, ?, ?)");
    sqlite3_stmt* walkVendors = store.prepare("SELECT UPC, MfrName FROM TRImport ORDER BY UPC");
    sqlite3_stmt* findVendor = store.prepare("SELECT rowid FROM traven WHERE katlexven = ? LIMIT 1");
    sqlite3_stmt* insertVendor = store.prepare("INSERT INTO traven (katlexven, altven1) VALUES (?, ?)");

    Steps steps;
    steps.import = secondsOf([&] {
        store.exec("BEGIN IMMEDIATE");
        for (size_t row = 0; row < rows.size(); ++row) {
            long long rowid = 0;
            bool existing = found(findRow, rows.text(row, 0), link::kUpcLength, &rowid);
            sqlite3_stmt* write = existing ? updateRow : insertRow;
            int parameter = 1;
            size_t textColumn = 0, numberColumn = 0;
            for (const link::ColumnDefinition& column : columns) {
                if (column.isNumber) {
                    double number = rows.number(row, numberColumn++);
                    if (std::isnan(number))
                        sqlite3_bind_null(write, parameter);
                    else
                        sqlite3_bind_double(write, parameter, number);
                } else {
                    std::string_view text = rows.text(row, textColumn++);
                    if (existing && column.column == link::Column::UPC)
                        continue;
                    bindText(write, parameter, text, column.size);
                }
                ++parameter;
            }
            if (existing)
                sqlite3_bind_int64(write, parameter, rowid);
            store.done(write);
        }
        store.exec("COMMIT");
    });
    // A capture walk: for every row of `walk`, a look-up of its key and, when nothing is found, an
    // insert of the key and what `bindRest` binds after it.
    auto capture = [&](sqlite3_stmt* walk, int keyColumn, size_t keySize, sqlite3_stmt* find, sqlite3_stmt* insert,
                       auto bindRest) {
        store.exec("BEGIN IMMEDIATE");
        while (sqlite3_step(walk) == SQLITE_ROW) {
            std::string_view key = columnText(walk, keyColumn);
            if (found(find, key, keySize))
                continue;
            bindText(insert, 1, key, keySize);
            bindRest();
            store.done(insert);
        }
        sqlite3_reset(walk);
        store.exec("COMMIT");
    };
    steps.items = secondsOf([&] {
        capture(walkItems, 0, 20, findItem, insertItem, [&] {
            bindText(insertItem, 2, columnText(walkItems, 1), 20);
            bindText(insertItem, 3, columnText(walkItems, 2), 30);
        });
    });
    steps.vendors = secondsOf([&] {
        capture(walkVendors, 1, 10, findVendor, insertVendor,
                [&] { bindText(insertVendor, 2, columnText(walkVendors, 0).substr(0, 6), 10); });
    });
    check(store.count("KATLEX") == static_cast<long long>(rows.size()), "raw item capture");
    check(store.count("traven") == makers, "raw vendor capture");
    return steps;
}

// ---------------------------------------------------------------- measuring

struct Timing {
    Steps layer{1e30, 1e30, 1e30}, raw{1e30, 1e30, 1e30};
};

void keepBest(Steps& best, const Steps& steps)
{
    if (steps.total() < best.total())
        best = steps;
}

// The best of a few rounds, alternating raw and layer so that neither profits from a warmer cache;
// every round on fresh tables.
Timing measure(long long lines, const fs::path& folder, int rounds)
{
    const std::string text = selectionOf(lines);
    const long long makers = std::max(1LL, lines / 2000);
    const ParsedRows parsed(text);
    check(parsed.size() == static_cast<size_t>(lines), "parse");
    Timing best;
    for (int round = 0; round < rounds; ++round) {
        fs::path raw = folder / ("raw" + std::to_string(round));
        fs::path layer = folder / ("layer" + std::to_string(round));
        fs::create_directories(raw);
        fs::create_directories(layer);
        keepBest(best.raw, rawRun(parsed, raw, makers));
        keepBest(best.layer, layerRun(text, layer, lines, makers));
        std::error_code ignored;
        fs::remove_all(raw, ignored);
        fs::remove_all(layer, ignored);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Options options = bench::parseOptions(argc, argv, "import_bench", 1000000, 2);
    bench::ScratchFolder scratch("pond-import-bench-");
    try {
        Timing half = measure(options.rows / 2, scratch.path() / "half", options.rounds);
        Timing full = measure(options.rows, scratch.path() / "full", options.rounds);
        auto report = [](long long lines, const Timing& t) {
            std::fprintf(stderr, "seconds at %lld lines (layer/raw): import %.3f/%.3f, items %.3f/%.3f, vendors %.3f/%.3f\n",
                         lines, t.layer.import, t.raw.import, t.layer.items, t.raw.items, t.layer.vendors, t.raw.vendors);
        };
        report(options.rows / 2, half);
        report(options.rows, full);
        std::printf("import_capture%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows,
                    full.layer.total() / full.raw.total());
        std::printf("import_capture_growth%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows,
                    full.layer.total() / half.layer.total());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "import_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
