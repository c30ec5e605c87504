// Times a data grid over a link table of N rows showing the rows at 100 scroll positions spread
// over the table, against raw SQLite doing the same work the best way it can (RawReader: the rowid at
// the position from the covering index, from the nearer end, then the rows after it by index
// ranges), and measures the memory the grid and its dataset hold.
// Under Windows both sides show a window: the grid is the real list view, painted at every
// position, and the raw side is a plain virtual list view of the same size, styles, font, columns
// and widths answering the list view from RawReader (RawGrid), so each side's time is the rows read
// and painted; elsewhere the grid's model reads the rows a page shows and the raw side reads them.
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

#include <algorithm>
#include <array>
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
// Counts requested bytes of memory taken through operator new only; what C code such as SQLite
// takes from malloc is not in it. Atomic because allocations may come from more than one thread.
std::atomic<long long> liveBytes{0};
}
void* operator new(std::size_t size) {
    // The size is kept in a header in front of the memory handed out. The header is as long as
    // max_align_t so that the returned pointer keeps malloc's alignment; where that is 32 bytes, a
    // request for 100 allocates 132 and counts 100.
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
    // Steps back by exactly the header length used in operator new. Both operators must change
    // together, or free would get a pointer malloc never returned.
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    liveBytes -= static_cast<long long>(*block);
    std::free(block);
}
// The size the caller passes is not needed, since the header holds it; forwarding keeps the count
// right for sized deletes too.
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

using namespace pond::db;
using pond::bench::scattered;
using pond::bench::secondsOf;

namespace {

// Also the divisor for spreading the positions, and the base of the smallest row count main
// accepts.
constexpr int kPositions = 100;
constexpr int kPageRows = 30; // rows a grid of ordinary height shows

void fail(sqlite3* db, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

// Fixed-width digits make text order equal numeric order: 123456789 gives "001234-56789". Codes
// stay distinct below 100,000,000,000, and since rows are numbered from 0 the row at position p in
// code order carries codeOf(p), which the checks rely on.
std::string codeOf(long long i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%06lld-%05lld", i / 100000 % 1000000, i % 100000);
    return buffer;
}

// Times are in seconds. raw() fills only open and scroll; the other members stay 0 there.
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
        // The reading itself is left to the base class; only its time is added up, so seconds and
        // reads cover every call since the model was made.
        seconds += secondsOf([&] { TableModel::readRows(firstRow, count, fields, texts); });
        ++reads;
    }
    double seconds = 0;
    int reads = 0;
};

// Raw SQLite finding the rows at a position the best way it can: the rowid at the position from the
// covering index, counted from the nearer end, then the rows after it by index ranges. The page
// cache is the one the layer gives a file of this size.
class RawReader {
public:
    using Row = std::array<std::string, 4>; // itemcode, katlexcode, altcode3, altcode1: the grid's columns

    explicit RawReader(const std::filesystem::path& file) {
        if (sqlite3_open(file.string().c_str(), &db_) != SQLITE_OK)
            fail(db_, "open");
        sqlite3_exec(db_, ("PRAGMA cache_size=-" + std::to_string(pond::db::pageCacheKiB({{static_cast<std::int64_t>(
            std::filesystem::file_size(file))}})[0][0])).c_str(), nullptr, nullptr, nullptr);
        const std::string columns = "SELECT rowid, itemcode, katlexcode, altcode3, altcode1 FROM KATLEX ";
        count_ = prepare("SELECT count(*) FROM KATLEX");
        forward_ = prepare("SELECT rowid FROM KATLEX ORDER BY katlexcode, rowid LIMIT 1 OFFSET ?");
        backward_ = prepare("SELECT rowid FROM KATLEX ORDER BY katlexcode DESC, rowid DESC LIMIT 1 OFFSET ?");
        byRowid_ = prepare(columns + "WHERE rowid = ?");
        sameCode_ = prepare(columns + "WHERE katlexcode = ? AND rowid > ? ORDER BY rowid LIMIT ?");
        laterCodes_ = prepare(columns + "WHERE katlexcode > ? ORDER BY katlexcode, rowid LIMIT ?");
    }
    ~RawReader() {
        for (sqlite3_stmt* statement : {count_, forward_, backward_, byRowid_, sameCode_, laterCodes_})
            sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    RawReader(const RawReader&) = delete;
    RawReader& operator=(const RawReader&) = delete;

    long long count() {
        long long total = sqlite3_step(count_) == SQLITE_ROW ? sqlite3_column_int64(count_, 0) : 0;
        sqlite3_reset(count_);
        return total;
    }

    // The rows [position, position + wanted) in katlexcode order; `total` is count().
    void read(long long position, int wanted, long long total, std::vector<Row>& rows) {
        rows.clear();
        bool fromEnd = position > total / 2;
        sqlite3_stmt* find = fromEnd ? backward_ : forward_;
        sqlite3_bind_int64(find, 1, fromEnd ? total - 1 - position : position);
        long long rowid = sqlite3_step(find) == SQLITE_ROW ? sqlite3_column_int64(find, 0) : 0;
        sqlite3_reset(find);
        sqlite3_bind_int64(byRowid_, 1, rowid);
        std::string code;
        if (sqlite3_step(byRowid_) == SQLITE_ROW) {
            take(byRowid_, rows);
            code = rows.back()[1];
        }
        sqlite3_reset(byRowid_);
        if (rows.empty())
            return;
        sqlite3_bind_text(sameCode_, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(sameCode_, 2, rowid);
        sqlite3_bind_int(sameCode_, 3, wanted - 1);
        while (sqlite3_step(sameCode_) == SQLITE_ROW)
            take(sameCode_, rows);
        sqlite3_reset(sameCode_);
        sqlite3_bind_text(laterCodes_, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(laterCodes_, 2, wanted - static_cast<int>(rows.size()));
        while (static_cast<int>(rows.size()) < wanted && sqlite3_step(laterCodes_) == SQLITE_ROW)
            take(laterCodes_, rows);
        sqlite3_reset(laterCodes_);
    }

private:
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            fail(db_, sql.c_str());
        return statement;
    }
    static void take(sqlite3_stmt* statement, std::vector<Row>& rows) {
        Row& row = rows.emplace_back();
        for (int column = 1; column <= 4; ++column) {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            row[static_cast<size_t>(column - 1)] = p ? p : "";
        }
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt *count_, *forward_, *backward_, *byRowid_, *sameCode_, *laterCodes_;
};

#ifdef _WIN32
// The same window the grid shows, with nothing of ours: a window of the host's size holding a
// virtual list view with the grid's styles, font, columns and widths, the first row focused and
// selected, answering the list view's cache hint with one read of the rows it is about to paint
// and its requests for text from those rows. Under Windows the raw side measures what the grid
// does: the rows read and painted at each position.
class RawGrid {
public:
    RawGrid(RawReader& reader, const std::vector<int>& widths) : reader_(reader) {
        static const bool registered = [] {
            WNDCLASSA windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = &RawGrid::proc;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
            windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            windowClass.lpszClassName = "GridBenchRawHost";
            return RegisterClassA(&windowClass) != 0;
        }();
        if (!registered)
            std::exit(1);
        host_ = CreateWindowExA(0, "GridBenchRawHost", "Grid benchmark, raw", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                800, 600, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(host_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        list_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | LVS_REPORT | LVS_OWNERDATA |
                                    LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                                0, 0, 780, 30 * 17 + 40, host_, reinterpret_cast<HMENU>(1), GetModuleHandleA(nullptr),
                                nullptr);
        SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP);
        const char* titles[] = {"TS ItemCode", "KATLEX UPC", "Description", "Vendor Catelog No"};
        for (int i = 0; i < 4; ++i) {
            LVCOLUMNA column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
            column.fmt = LVCFMT_LEFT;
            column.pszText = const_cast<char*>(titles[i]);
            column.cx = static_cast<size_t>(i) < widths.size() ? widths[static_cast<size_t>(i)] : 150;
            column.iSubItem = i;
            SendMessageA(list_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
        }
    }
    ~RawGrid() { DestroyWindow(host_); }
    RawGrid(const RawGrid&) = delete;
    RawGrid& operator=(const RawGrid&) = delete;

    HWND list() const { return list_; }
    void show(long long total) {
        total_ = total;
        ListView_SetItemCountEx(list_, static_cast<int>(total), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        ListView_SetItemState(list_, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        UpdateWindow(list_);
    }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<RawGrid*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (message == WM_NOTIFY && self && reinterpret_cast<NMHDR*>(lParam)->hwndFrom == self->list_)
            return self->onNotify(*reinterpret_cast<NMHDR*>(lParam));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    LRESULT onNotify(NMHDR& header) {
        if (header.code == LVN_ODCACHEHINT) {
            auto& hint = reinterpret_cast<NMLVCACHEHINT&>(header);
            if (hint.iFrom < first_ || hint.iTo >= first_ + static_cast<long long>(rows_.size()))
                load(hint.iFrom, hint.iTo - hint.iFrom + 1);
        } else if (header.code == LVN_GETDISPINFOA) {
            auto& info = reinterpret_cast<NMLVDISPINFOA&>(header);
            if (!(info.item.mask & LVIF_TEXT) || !info.item.pszText || info.item.cchTextMax <= 0)
                return 0;
            info.item.pszText[0] = '\0';
            const long long row = info.item.iItem;
            if (row < first_ || row >= first_ + static_cast<long long>(rows_.size()))
                load(row, kPageRows);
            if (row >= first_ && row < first_ + static_cast<long long>(rows_.size()) && info.item.iSubItem >= 0 &&
                info.item.iSubItem < 4)
                lstrcpynA(info.item.pszText,
                          rows_[static_cast<size_t>(row - first_)][static_cast<size_t>(info.item.iSubItem)].c_str(),
                          info.item.cchTextMax);
        }
        return 0;
    }
    void load(long long first, long long count) {
        reader_.read(first, static_cast<int>(std::max<long long>(count, 1)), total_, rows_);
        first_ = first;
    }

    RawReader& reader_;
    HWND host_ = nullptr, list_ = nullptr;
    long long total_ = 0, first_ = -1;
    std::vector<RawReader::Row> rows_;
};
#endif

class Bench {
public:
    Bench(long long rows, const std::filesystem::path& folder) : rows_(rows), folder_(folder) {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "FILE.DDF") << "KATLEX links.sqlite\n";
        std::ofstream(folder_ / "FIELD.DDF") << "KATLEX UseCODE integer\nKATLEX itemcode string(20)\n"
                                                "KATLEX katlexcode string(20)\nKATLEX altcode1 string(20)\n"
                                                "KATLEX altcode2 string(20)\nKATLEX altcode3 string(30)\n";
        // The index on katlexcode gives the order in which both the grid and the raw queries
        // number their positions.
        std::ofstream(folder_ / "INDEX.DDF") << "KATLEX katlex_0 duplicates case katlexcode\n"
                                                "KATLEX katlex_1 duplicates nocase itemcode\n";
        Database database(AliasFolders{folder_, folder_});
        database.createTable("KATLEX");
        fill();
        // The positions are fixed once, so grid and raw visit the same ones in the same order in
        // every round. With 1,000,000 rows, i = 1 gives 10001 * 7919 modulo 1,000,000, which is
        // position 197919.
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
        shownWidths_.clear();
        for (int column = 0; column < 4; ++column)
            shownWidths_.push_back(ListView_GetColumnWidth(list, column));
        t.scroll = scrollThrough(list);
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

#ifdef _WIN32
    // Brings each position into view and paints it, as a user scrolling to it would see it.
    double scrollThrough(HWND list) const {
        return secondsOf([&] {
            for (long long position : positions_) {
                ListView_EnsureVisible(list, static_cast<int>(position), FALSE);
                UpdateWindow(list);
            }
        });
    }
#endif

    Timings raw() {
        Timings t;
        RawReader reader(folder_ / "links.sqlite");
        long long total = 0;
#ifdef _WIN32
        RawGrid grid(reader, shownWidths_);
        HWND list = grid.list();
        t.open = secondsOf([&] {
            total = reader.count();
            grid.show(total);
        });
        t.scroll = scrollThrough(list);
        char shown[64] = {};
        ListView_GetItemText(list, static_cast<int>(positions_.back()), 1, shown, sizeof shown);
        check(shown == codeOf(positions_.back()), "raw list text at the last position");
#else
        std::vector<RawReader::Row> page;
        t.open = secondsOf([&] {
            total = reader.count();
            reader.read(0, kPageRows, total, page);
        });
        t.scroll = secondsOf([&] {
            for (long long position : positions_) {
                reader.read(position, kPageRows, total, page);
                check(!page.empty() && page.front()[1] == codeOf(position), "raw text at a position");
            }
        });
#endif
        return t;
    }

    // The size of the table file alone, the measure against which the held memory is set.
    long long fileBytes() const { return static_cast<long long>(std::filesystem::file_size(folder_ / "links.sqlite")); }

private:
#ifdef _WIN32
    class Host : public pond::ui::Window {
    public:
        // The window is created visible because Windows does not paint the children of a hidden
        // one, and the scrolling would then be timed without its painting.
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
        // One transaction for all rows; otherwise every INSERT would be committed on its own.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (long long n = 0; n < rows_; ++n) {
            long long i = scattered(n, rows_);
            // Every third row has no item code and stores NULL: i = 6 gives none, i = 7 gives
            // "IT7" with catalog number "CAT-49". This puts empty cells among the rows shown.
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
    std::vector<int> shownWidths_; // the columns' widths the grid fitted, for the raw list view
};

struct Measured {
    Timings layer, raw;
    long long fileBytes = 0;
};

// The best of a few rounds, alternating raw and grid so that neither profits from a warmer cache.
Measured measure(long long rows, const std::filesystem::path& folder, int rounds) {
    Bench bench(rows, folder);
    Measured best{{1e30, 1e30, 0}, {1e30, 1e30, 0}, bench.fileBytes()};
#ifdef _WIN32
    bench.layer(); // unmeasured: the raw list view shows the columns at the widths the grid fits them to
#endif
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
    // At least 200 rows, so that the half table has 100 and the step between positions does not
    // become 0.
    const pond::bench::Options options = pond::bench::parseOptions(argc, argv, "grid_bench", 1000000, 2 * kPositions);
    const long long rows = options.rows;
    pond::bench::ScratchFolder base("pond-grid-bench-");
    try {
        Measured half = measure(rows / 2, base.path() / "half", options.rounds);
        Measured full = measure(rows, base.path() / "full", options.rounds);
        // Measured does not carry its row count, so the address tells which of the two tables a
        // line is about.
        for (const Measured* m : {&half, &full})
            std::fprintf(stderr,
                         "grid at %lld rows: open %.1f ms (raw %.1f), %d positions %.1f ms (raw %.1f), "
                         "%.2f ms a position (reading rows %.1f ms in %d reads in all); holds %lld bytes of a "
                         "%lld-byte table\n",
                         m == &half ? rows / 2 : rows, m->layer.open * 1e3, m->raw.open * 1e3, kPositions,
                         m->layer.scroll * 1e3, m->raw.scroll * 1e3, m->layer.scroll * 1e3 / kPositions,
                         m->layer.reading * 1e3, m->layer.reads, m->layer.heldBytes, m->fileBytes);
        auto line = [&](const char* name, double ratio) {
            // Four significant digits instead of fixed decimals keep a very small memory ratio
            // readable: 0.00123456 prints as 0.001235.
            std::printf("%s%s rows=%lld ratio=%.4g\n", name, options.suffix.c_str(), rows, ratio);
        };
        line("grid_scroll", full.layer.scroll / full.raw.scroll);
        line("grid_open", full.layer.open / full.raw.open);
        // Both counts are integers; without the casts the division would cut any ratio below 1 to
        // 0.
        line("grid_memory", static_cast<double>(full.layer.heldBytes) / static_cast<double>(full.fileBytes));
        // Both tables are visited at 100 positions, so a value near 1 means the cost of a position
        // hardly depends on the size of the table.
        line("grid_scroll_growth", full.layer.scroll / half.layer.scroll);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "grid_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
