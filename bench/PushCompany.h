#pragma once
// The company the push benchmarks work on: N catalog rows and item links, N host items and 2N
// supplier rows, about one manufacturer per 2,000 items, laid down through raw statements in an
// order unrelated to the keys, as the rows would have come; and the raw side's small helpers.
#include "BenchSupport.h"
#include "RawConnection.h"

#include "pricepush/rules/PricePush.h"
#include "tests/data/CompanyFixture.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace pond::bench::push {

namespace fs = std::filesystem;

[[noreturn]] inline void fail(const std::string& what)
{
    std::fprintf(stderr, "push benchmark: %s\n", what.c_str());
    std::exit(1);
}

inline std::string text(sqlite3_stmt* statement, int column)
{
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

using Connection = bench::RawConnection;

inline void bindText(sqlite3_stmt* statement, int index, const std::string& value)
{
    sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

inline std::string currency(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "$%.2f", value);
    return buffer;
}

// ---------------------------------------------------------------- the company

inline std::string upcOf(long long i, long long makers)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%06lld-%05lld", i % makers, i / makers);
    return buffer;
}
inline std::string itemOf(long long i)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "EL-%09lld", i);
    return buffer;
}
inline std::string vendorOf(long long maker)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "V%05lld", maker);
    return buffer;
}

// Lays the company down in `folder` and fills it through raw statements, in an order unrelated to
// the keys, as the rows would have come.
inline void layDownCompany(const fs::path& folder, long long items, long long makers)
{
    data::test::Company company(folder.string() + data::test::separator());
    Connection store(folder / "PVData" / "TRData" / "trdata.sqlite");
    Connection itemFile(folder / "RODEData" / "itmmastr.sqlite");
    Connection supplierFile(folder / "RODEData" / "icsuppitms.sqlite");
    for (Connection* c : {&store, &itemFile, &supplierFile})
        c->exec("BEGIN");
    sqlite3_stmt* selection = store.prepare(
        "INSERT INTO TRImport (UPC, MfrName, CatNum, \"Desc\", UOM, ListPrice, Col1Price, Col2Price, Col3Price) "
        "VALUES (?, ?, ?, 'BOX 4IN SQUARE', 'E', ?, ?, ?, ?)");
    sqlite3_stmt* link = store.prepare("INSERT INTO KATLEX (katlexcode, itemcode, altcode1) VALUES (?, ?, ?)");
    sqlite3_stmt* vendor = store.prepare("INSERT INTO traven (TSvendor, katlexven, altven1) VALUES (?, ?, ?)");
    sqlite3_stmt* item = itemFile.prepare(
        "INSERT INTO itmmastr (itemcode, itemdescription, class, usestandardcost, taxable, l1, l2, nonstockitem, "
        "stockinguom, costingmethod, mostrecentcost) VALUES (?, 'BOX 4IN SQUARE', 'ELEC', 0, 0, 0, 0, 0, 'EACH', 1, 1)");
    sqlite3_stmt* supplier = supplierFile.prepare(
        "INSERT INTO icsuppitms (itemcode, supplier, suppliersitemcode, preferred, mostrecentprice) VALUES (?, ?, ?, 0, 1)");
    for (long long maker = 0; maker < makers; ++maker) {
        char code[16];
        std::snprintf(code, sizeof code, "%06lld", maker);
        bindText(vendor, 1, vendorOf(maker));
        bindText(vendor, 2, "MFR" + std::to_string(maker));
        bindText(vendor, 3, code);
        Connection::run(vendor);
    }
    for (long long n = 0; n < items; ++n) {
        const long long i = scattered(n, items);
        const std::string upc = upcOf(i, makers), itemcode = itemOf(i), catalog = "CAT-" + std::to_string(i);
        bindText(selection, 1, upc);
        bindText(selection, 2, "MFR" + std::to_string(i % makers));
        bindText(selection, 3, catalog);
        for (int p = 0; p < 4; ++p)
            sqlite3_bind_double(selection, 4 + p, 10.0 + static_cast<double>(i % 1000) / 8 - p);
        Connection::run(selection);
        bindText(link, 1, upc);
        bindText(link, 2, itemcode);
        bindText(link, 3, catalog);
        Connection::run(link);
        bindText(item, 1, itemcode);
        Connection::run(item);
        for (const std::string& who : {vendorOf(i % makers), std::string("OTHER")}) {
            bindText(supplier, 1, itemcode);
            bindText(supplier, 2, who);
            bindText(supplier, 3, catalog);
            Connection::run(supplier);
        }
    }
    for (Connection* c : {&store, &itemFile, &supplierFile})
        c->exec("COMMIT");
}

inline void copyCompany(const fs::path& from, const fs::path& to)
{
    std::error_code ignored;
    fs::remove_all(to, ignored);
    fs::copy(from, to, fs::copy_options::recursive);
}

// What a run left in a company: the host's items and supplier items, the private store's tables,
// and the log (named `log` in the company folder), each as a digest.
inline EndState endStateOf(const fs::path& folder, const std::string& log)
{
    Connection store(folder / "PVData" / "TRData" / "trdata.sqlite");
    store.attach(folder / "RODEData" / "itmmastr.sqlite", "items");
    store.attach(folder / "RODEData" / "icsuppitms.sqlite", "suppliers");
    EndState state;
    for (const char* table : {"TRImport", "KATLEX", "traven"})
        state.emplace_back(table, store.tableDigest(table));
    state.emplace_back("itmmastr", store.tableDigest("itmmastr", "items"));
    state.emplace_back("icsuppitms", store.tableDigest("icsuppitms", "suppliers"));
    state.emplace_back("the log", fileDigest(folder / log));
    return state;
}

// The log's lines, written as they come and flushed at every commit, as a journal is; the catalog rows
// visited at each commit are kept, so a raw side commits at the same points.
class LineFile final : public pricepush::ChangeLog {
public:
    explicit LineFile(const fs::path& path) : file_(std::fopen(path.string().c_str(), "wb"))
    {
        if (!file_)
            fail("cannot write " + path.string());
    }
    ~LineFile() override { std::fclose(file_); }
    void AddLogfile(const std::string& line) override
    {
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fputs("\r\n", file_);
        ++lines;
    }
    void prepareCommit() override { std::fflush(file_); }
    void committed() override { commits.push_back(rows); }
    void rolledBack() override {}
    long long lines = 0;
    long long rows = 0;                // catalog rows visited so far
    std::vector<long long> commits;    // the rows visited at each commit

private:
    std::FILE* file_;
};

} // namespace pond::bench::push
