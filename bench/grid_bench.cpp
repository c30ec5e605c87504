// Times a data grid over a link table of N rows showing the rows at 100 scroll positions spread
// over the table, against raw SQLite finding the same rows the best way it can (the rowid at the
// position from the covering index, from the nearer end, then the rows after it by index ranges),
// and measures the memory the grid and its dataset hold. Under Windows the grid is the real list
// view, painted at every position; elsewhere its model reads the rows a page shows.
//     grid_scroll rows=N ratio=R         R = grid time / raw time for the 100 positions
//     grid_open rows=N ratio=R           R = opening and showing the first page / raw count and first page
//     grid_memory rows=N ratio=R         R = bytes held by grid, model and dataset / bytes of the table file
//     grid_scroll_growth rows=N ratio=G  G = grid time at N rows / grid time at N/2 rows
#include "bench/BenchSupport.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/sqlite/PageCache.h"
#include "platform/ui/grid/TableModel.h"
#ifdef _WIN32
#include "platform/ui/Window.h"
#include "platform/ui/grid/DataGrid.h"

#include <commctrl.h>
#endif

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

// Every allocation of the program is counted, so what the grid keeps shows as live bytes.
namespace {
std::atomic<long long> liveBytes{0};
}
void* operator new(std::size_t size) {
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block)
        throw std::bad_alloc();
    *block = size;
    liveBytes += static_cast<long long>(size);
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}
void operator delete(void* pointer) noexcept {
    if (!pointer)
        return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    liveBytes -= static_cast<long long>(*block);
    std::free(block);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

using namespace pond::db;
using pond::bench::scattered;
using pond::bench::secondsOf;

namespace {

constexpr int kPositions = 100;
constexpr int kPageRows = 30; // rows a grid of ordinary height shows

void fail(sqlite3* db, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

std::string codeOf(long long i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%06lld-%05lld", i / 100000 % 1000000, i % 100000);
    return buffer;
}

struct Timings {
    double open = 0, scroll = 0;
    long long heldBytes = 0;
    double reading = 0; // of scroll: the model reading rows
    int reads = 0;
};

// The dataset's model, timing its reads apart from the painting around them.
class TimedModel : public pond::ui::grid::TableModel {
public:
    using TableModel::TableModel;
    void readRows(std::int64_t firstRow, int count, const std::vector<int>& fields,
                  pond::ui::grid::RowTexts& texts) override {
        seconds += secondsOf([&] { TableModel::readRows(firstRow, count, fields, texts); });
        ++reads;
    }
    double seconds = 0;
    int reads = 0;
};

class Bench {
public:
    Bench(long long rows, const std::filesystem::path& folder) : rows_(rows), folder_(folder) {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "FILE.DDF") << "KATLEX links.sqlite\n";
        std::ofstream(folder_ / "FIELD.DDF") << "KATLEX UseCODE integer\nKATLEX itemcode string(20)\n"
                                                "KATLEX katlexcode string(20)\nKATLEX altcode1 string(20)\n"
                                                "KATLEX altcode2 string(20)\nKATLEX altcode3 string(30)\n";
        std::ofstream(folder_ / "INDEX.DDF") << "KATLEX katlex_0 duplicates case katlexcode\n"
                                                "KATLEX katlex_1 duplicates nocase itemcode\n";
        Database database(AliasFolders{folder_, folder_});
        database.createTable("KATLEX");
        fill();
        for (int i = 0; i < kPositions; ++i)
            positions_.push_back(scattered(i * (rows_ / kPositions) + i, rows_));
    }

    Timings layer() {
        Timings t;
        long long before = liveBytes;
        Database database(AliasFolders{folder_, folder_});
        Table links(database, "KATLEX");
        links.setIndexFieldNames("katlexcode");
        TimedModel model(links);
#ifdef _WIN32
        Host host;
        pond::ui::grid::DataGrid grid;
        grid.create(host.hwnd(), 1, RECT{0, 0, 780, 30 * 17 + 40});
        grid.setColumns({{.field = "itemcode", .width = 20, .title = "TS ItemCode"},
                         {.field = "katlexcode", .width = 12, .title = "KATLEX UPC"},
                         {.field = "altcode3", .width = 20, .title = "Description"},
                         {.field = "altcode1", .width = 20, .title = "Vendor Catelog No"}});
        HWND list = grid.hwnd();
        t.open = secondsOf([&] {
            links.open();
            grid.setModel(&model);
            UpdateWindow(list);
        });
        check(ListView_GetItemCount(list) == rows_, "grid row count");
        t.scroll = secondsOf([&] {
            for (long long position : positions_) {
                ListView_EnsureVisible(list, static_cast<int>(position), FALSE);
                UpdateWindow(list);
            }
        });
        char shown[64] = {};
        ListView_GetItemText(list, static_cast<int>(positions_.back()), 1, shown, sizeof shown);
        check(shown == codeOf(positions_.back()), "grid text at the last position");
#else
        const std::vector<int> fields{model.fieldIndex("itemcode"), model.fieldIndex("katlexcode"),
                                      model.fieldIndex("altcode3"), model.fieldIndex("altcode1")};
        pond::ui::grid::RowTexts texts;
        t.open = secondsOf([&] {
            links.open();
            check(model.rowCount() == rows_, "model row count");
            model.readRows(0, kPageRows, fields, texts);
        });
        t.scroll = secondsOf([&] {
            for (long long position : positions_) {
                model.readRows(position, kPageRows, fields, texts);
                check(!texts.empty() && texts.front()[1] == codeOf(position), "model text at a position");
            }
        });
#endif
        t.heldBytes = liveBytes - before;
        t.reading = model.seconds;
        t.reads = model.reads;
        return t;
    }

    Timings raw() {
        Timings t;
        sqlite3* db = nullptr;
        if (sqlite3_open((folder_ / "links.sqlite").string().c_str(), &db) != SQLITE_OK)
            fail(db, "open");
        // The page cache the layer gives a file of this size.
        sqlite3_exec(db, ("PRAGMA cache_size=-" + std::to_string(pond::db::pageCacheKiB({{static_cast<std::int64_t>(
            std::filesystem::file_size(folder_ / "links.sqlite"))}})[0][0])).c_str(), nullptr, nullptr, nullptr);
        auto prepare = [&](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
                fail(db, sql);
            return statement;
        };
        const char* columns = "SELECT rowid, itemcode, katlexcode, altcode3, altcode1 FROM KATLEX ";
        sqlite3_stmt* count = prepare("SELECT count(*) FROM KATLEX");
        sqlite3_stmt* forward = prepare("SELECT rowid FROM KATLEX ORDER BY katlexcode, rowid LIMIT 1 OFFSET ?");
        sqlite3_stmt* backward =
            prepare("SELECT rowid FROM KATLEX ORDER BY katlexcode DESC, rowid DESC LIMIT 1 OFFSET ?");
        sqlite3_stmt* byRowid = prepare((std::string(columns) + "WHERE rowid = ?").c_str());
        sqlite3_stmt* sameCode =
            prepare((std::string(columns) + "WHERE katlexcode = ? AND rowid > ? ORDER BY rowid LIMIT ?").c_str());
        sqlite3_stmt* laterCodes =
            prepare((std::string(columns) + "WHERE katlexcode > ? ORDER BY katlexcode, rowid LIMIT ?").c_str());
        long long total = 0;
        std::vector<std::string> page;
        auto take = [&](sqlite3_stmt* statement) {
            auto text = [&](int column) {
                auto p = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                return p ? std::string(p) : std::string();
            };
            page.push_back(text(1) + "|" + text(2) + "|" + text(3) + "|" + text(4));
        };
        auto showAt = [&](long long position) {
            page.clear();
            bool fromEnd = position > total / 2;
            sqlite3_stmt* find = fromEnd ? backward : forward;
            sqlite3_bind_int64(find, 1, fromEnd ? total - 1 - position : position);
            long long rowid = sqlite3_step(find) == SQLITE_ROW ? sqlite3_column_int64(find, 0) : 0;
            sqlite3_reset(find);
            sqlite3_bind_int64(byRowid, 1, rowid);
            std::string code;
            if (sqlite3_step(byRowid) == SQLITE_ROW) {
                take(byRowid);
                code = reinterpret_cast<const char*>(sqlite3_column_text(byRowid, 2));
            }
            sqlite3_reset(byRowid);
            sqlite3_bind_text(sameCode, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(sameCode, 2, rowid);
            sqlite3_bind_int(sameCode, 3, kPageRows - 1);
            while (sqlite3_step(sameCode) == SQLITE_ROW)
                take(sameCode);
            sqlite3_reset(sameCode);
            sqlite3_bind_text(laterCodes, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(laterCodes, 2, kPageRows - static_cast<int>(page.size()));
            while (page.size() < kPageRows && sqlite3_step(laterCodes) == SQLITE_ROW)
                take(laterCodes);
            sqlite3_reset(laterCodes);
            check(!page.empty() && page.front().find(codeOf(position)) != std::string::npos, "raw text at a position");
        };
        t.open = secondsOf([&] {
            total = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
            sqlite3_reset(count);
            showAt(0);
        });
        t.scroll = secondsOf([&] {
            for (long long position : positions_)
                showAt(position);
        });
        for (sqlite3_stmt* statement : {count, forward, backward, byRowid, sameCode, laterCodes})
            sqlite3_finalize(statement);
        sqlite3_close(db);
        return t;
    }

    long long fileBytes() const { return static_cast<long long>(std::filesystem::file_size(folder_ / "links.sqlite")); }

private:
#ifdef _WIN32
    class Host : public pond::ui::Window {
    public:
        Host() {
            create(registerClass("GridBenchHost"), "Grid benchmark", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                   RECT{0, 0, 800, 600}, nullptr);
        }
    };
#endif

    static void check(bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "%s gave a wrong result\n", what);
            std::exit(1);
        }
    }

    // The codes are unique and follow the row number, written in an order unrelated to it.
    void fill() {
        sqlite3* db = nullptr;
        if (sqlite3_open((folder_ / "links.sqlite").string().c_str(), &db) != SQLITE_OK)
            fail(db, "open");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO KATLEX (UseCODE, itemcode, katlexcode, altcode1, altcode3) VALUES (?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (long long n = 0; n < rows_; ++n) {
            long long i = scattered(n, rows_);
            std::string code = codeOf(i), item = i % 3 ? "IT" + std::to_string(i) : std::string(),
                        catalog = "CAT-" + std::to_string(i * 7), description = "Description of item " + std::to_string(i);
            sqlite3_bind_int64(insert, 1, i % 5);
            if (item.empty())
                sqlite3_bind_null(insert, 2);
            else
                sqlite3_bind_text(insert, 2, item.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, catalog.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, description.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE)
                fail(db, "insert");
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }

    long long rows_;
    std::filesystem::path folder_;
    std::vector<long long> positions_;
};

struct Measured {
    Timings layer, raw;
    long long fileBytes = 0;
};

// The best of a few rounds, alternating raw and grid so that neither profits from a warmer cache.
Measured measure(long long rows, const std::filesystem::path& folder, int rounds) {
    Bench bench(rows, folder);
    Measured best{{1e30, 1e30, 0}, {1e30, 1e30, 0}, bench.fileBytes()};
    for (int round = 0; round < rounds; ++round) {
        Timings raw = bench.raw(), layer = bench.layer();
        best.raw.open = std::min(best.raw.open, raw.open);
        best.raw.scroll = std::min(best.raw.scroll, raw.scroll);
        best.layer.open = std::min(best.layer.open, layer.open);
        best.layer.scroll = std::min(best.layer.scroll, layer.scroll);
        best.layer.heldBytes = std::max(best.layer.heldBytes, layer.heldBytes);
        if (layer.scroll <= best.layer.scroll) {
            best.layer.reading = layer.reading;
            best.layer.reads = layer.reads;
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const pond::bench::Options options = pond::bench::parseOptions(argc, argv, "grid_bench", 1000000, 2 * kPositions);
    const long long rows = options.rows;
    pond::bench::ScratchFolder base("pond-grid-bench-");
    try {
        Measured half = measure(rows / 2, base.path() / "half", options.rounds);
        Measured full = measure(rows, base.path() / "full", options.rounds);
        for (const Measured* m : {&half, &full})
            std::fprintf(stderr,
                         "grid at %lld rows: open %.1f ms (raw %.1f), %d positions %.1f ms (raw %.1f), "
                         "%.2f ms a position (reading rows %.1f ms in %d reads in all); holds %lld bytes of a "
                         "%lld-byte table\n",
                         m == &half ? rows / 2 : rows, m->layer.open * 1e3, m->raw.open * 1e3, kPositions,
                         m->layer.scroll * 1e3, m->raw.scroll * 1e3, m->layer.scroll * 1e3 / kPositions,
                         m->layer.reading * 1e3, m->layer.reads, m->layer.heldBytes, m->fileBytes);
        auto line = [&](const char* name, double ratio) {
            std::printf("%s%s rows=%lld ratio=%.4g\n", name, options.suffix.c_str(), rows, ratio);
        };
        line("grid_scroll", full.layer.scroll / full.raw.scroll);
        line("grid_open", full.layer.open / full.raw.open);
        line("grid_memory", static_cast<double>(full.layer.heldBytes) / static_cast<double>(full.fileBytes));
        line("grid_scroll_growth", full.layer.scroll / half.layer.scroll);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "grid_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
