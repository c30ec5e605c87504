// Times "Undo last run" after a normal push run over N linked items (the push benchmark's company, the
// cost, its datestamp and the vendor's price written for every item: 3N field records), against raw
// SQLite doing the same reads and writes: the run's journal read from its end, per host row the
// fields read by its key, compared with what the run wrote and written back through prepared
// statements, a log line per field and the progress record at each commit, both sides committing at
// the same records in one transaction per batch of half a second (its strategy is told at rawUndo).
// Every round checks that both sides left the same host tables, link files and undo log, and the
// benchmark fails otherwise.
//     undo rows=N ratio=R          R = layer time / raw time
//     undo_growth rows=N ratio=G   G = layer time at N items / layer time at N/2 items
#include "BenchSupport.h"
#include "PushCompany.h"
#include "RawConnection.h"

#include "platform/core/Messages.h"
#include "pricepush/rules/PricePush.h"
#include "pricepush/undo/PushUndo.h"
#include "pricepush/undo/RunJournal.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#else
#include <io.h>
#endif

using namespace pond;
using namespace pond::bench::push;
using bench::secondsOf;

namespace {

// Hands the stdio buffer to the system first and then forces it to disk. The order matters,
// because the second call reaches only bytes that have already left the buffer.
void syncFile(std::FILE* file)
{
    std::fflush(file);
#ifdef _WIN32
    _commit(_fileno(file));
#else
    fsync(fileno(file));
#endif
}

// An error message ends the benchmark through fail, so a faulty run is never timed as a good one.
// Confirm answers yes, so a question cannot stop the work.
struct Quiet final : Messages {
    void note(const std::string&) override {}
    void error(const std::string& text) override { fail(text); }
    bool confirm(const std::string&) override { return true; }
};

// The company's copies lie in folders of their own: the run names it by this instead of its folder.
const std::string kCompany = "BENCH-COMPANY";

// The trailing separator lets callers append a name directly, as in location + "System".
std::string locationOf(const fs::path& folder) { return folder.string() + data::test::separator(); }

// The run to undo: a normal run with its journal, as the window makes one.
void pushWithJournal(const fs::path& folder)
{
    db::MemoryAliasStore aliases;
    const std::string location = locationOf(folder);
    data::TDMKATLEX& dm = data::CreateDMKATLEX({location, location + "System", &aliases, [](std::string_view, std::string_view) {}});
    {
        // The inner block makes the push, the recording and the line file go out of scope before
        // the data module is freed.
        LineFile lines(folder / "push.log");
        const pricepush::PushChoices choices{1, 0, 3, "Update Most Recent Cost"};
        // The recording stands between the push and the line file: the push is given it as its
        // change log, and it reaches the file through the two callbacks. It gets the same choices
        // as the push, so the journal describes the run that really took place.
        pricepush::RecordingLog recording(pricepush::runJournalFolder((folder / "System").string()),
                                          {"2004-03-05 10:00:00", "BENCH", "", kCompany, false, choices},
                                          [&]() -> pricepush::ChangeLog& { return lines; },
                                          [&]() -> pricepush::ChangeLog* { return &lines; });
        pricepush::PushEnvironment environment;
        environment.today = [] { return Date{2004, 3, 5}; };
        environment.currency = &currency;
        environment.log = [&]() -> pricepush::ChangeLog& { return recording; };
        environment.existingLog = [&]() -> pricepush::ChangeLog* { return &recording; };
        environment.systemFolder = (folder / "System").string();
        pricepush::PricePush push(dm, environment);
        push.choices = choices;
        push.openDatasets();
        Quiet quiet;
        ScopedMessages scope(quiet);
        push.GetDataFile();
    }
    data::FreeDMKATLEX();
}

// Takes the first .run file the folder yields, in no particular order. That is enough here because
// each company has had one push run. The journal travels with the copied company, so every copy
// has its own.
fs::path runJournalIn(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder / "System" / "logs"))
        if (entry.path().extension() == ".run")
            return entry.path();
    fail("the run left no journal");
}

// ---------------------------------------------------------------- the two sides

long long layerUndo(const fs::path& folder, std::vector<long long>& commits)
{
    db::MemoryAliasStore aliases;
    const std::string location = locationOf(folder);
    data::TDMKATLEX& dm = data::CreateDMKATLEX({location, location + "System", &aliases, [](std::string_view, std::string_view) {}});
    LineFile lines(folder / "undo.log");
    pricepush::UndoEnvironment environment;
    environment.systemFolder = (folder / "System").string();
    // Must equal the name pushWithJournal recorded, since the copy being undone lies in another
    // folder than the company that was pushed.
    environment.dataLocation = kCompany;
    environment.userId = "BENCH";
    // One day after the push; the raw side writes the same day as 03/06/2004 in its log lines.
    environment.today = [] { return Date{2004, 3, 6}; };
    environment.currency = &currency;
    environment.log = [&]() -> pricepush::ChangeLog& { return lines; };
    environment.existingLog = [&]() -> pricepush::ChangeLog* { return &lines; };
    // Counts the records visited, the unit in which rawUndo later compares its own count with the
    // commit points.
    environment.step = [&] { ++lines.rows; };
    // A batch length set here moves the layer's commits, and the raw side follows them through the
    // list handed back.
    if (const char* ms = std::getenv("PUSH_BATCH_MS"))
        environment.batchLength = std::chrono::milliseconds(std::atoi(ms));
    Quiet quiet;
    ScopedMessages scope(quiet);
    pricepush::PushUndo undo(dm, environment);
    std::optional<pricepush::UndoPlan> plan = undo.lastRun();
    if (!plan)
        fail("no run to undo");
    const pricepush::UndoResult result = undo.undo(*plan);
    data::FreeDMKATLEX();
    commits = lines.commits;
    // Fields put back plus log lines written, the same sum rawUndo returns, so measure can compare
    // the two.
    return result.restored + lines.lines;
}

// The journal's lines from the last, read in pieces from the file's end.
class ReverseLines {
public:
    // Binary mode keeps the offsets from ftell equal to byte positions, which the backward seeks
    // depend on. Nothing is read yet: start_ begins at the end of the file.
    explicit ReverseLines(const fs::path& path) : file_(std::fopen(path.string().c_str(), "rb"))
    {
        if (!file_)
            fail("cannot read " + path.string());
        std::fseek(file_, 0, SEEK_END);
        start_ = std::ftell(file_);
    }
    ~ReverseLines() { std::fclose(file_); }
    // Expects every line, the last included, to end in a newline, and drops that one byte. With
    // "a\nbc\n" held and start_ at 0, the first call gives "bc" and leaves "a\n", the second gives
    // "a", and the third returns false.
    bool previous(std::string& line)
    {
        for (;;) {
            // The search starts at the last byte but one, to pass over the newline that ends the
            // line being sought and find the one before it.
            const std::size_t before = data_.size() >= 2 ? data_.rfind('\n', data_.size() - 2) : std::string::npos;
            // Without an earlier newline the line may begin in a part not read yet, so it is
            // handed out only once the start of the file has been reached.
            if (before != std::string::npos || (start_ == 0 && !data_.empty())) {
                const std::size_t from = before == std::string::npos ? 0 : before + 1;
                line.assign(data_, from, data_.size() - from - 1);
                data_.resize(from);
                return true;
            }
            if (start_ == 0)
                return false;
            // A file of 150,000 bytes is read as 65,536 bytes from 84,464, then 65,536 from
            // 18,928, then the first 18,928.
            const long size = std::min<long>(64 * 1024, start_);
            start_ -= size;
            std::string chunk(static_cast<std::size_t>(size), '\0');
            std::fseek(file_, start_, SEEK_SET);
            if (std::fread(chunk.data(), 1, chunk.size(), file_) != chunk.size())
                fail("cannot read the journal");
            // The piece goes in front of what is left over, which rejoins a line cut at the
            // boundary between two pieces.
            data_.insert(0, chunk);
        }
    }

private:
    std::FILE* file_;
    // File offset of the first byte read so far; everything before it is still to come.
    long start_ = 0;
    // Bytes read but not yet handed out, in file order; lines are cut from its end.
    std::string data_;
};

// Keeps empty fields and always returns at least one, so the caller may look at the first without
// a check: "F\ta\t" gives "F", "a" and an empty field.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    return fields;
}

// The first character of a journal value tells its kind: "f12.5" binds the number 12.5,
// "s2004-03-05" binds the text after the s, and a dash or an empty value binds NULL.
void bindValue(sqlite3_stmt* statement, int index, const std::string& value)
{
    if (value.empty() || value[0] == '-')
        sqlite3_bind_null(statement, index);
    else if (value[0] == 'f')
        sqlite3_bind_double(statement, index, std::strtod(value.c_str() + 1, nullptr));
    else
        bindText(statement, index, value.substr(1));
}

// Tests a column against a value in the form bindValue reads. NULL matches only a dash or an empty
// value, and numbers must be exactly equal, with no tolerance.
bool holds(sqlite3_stmt* statement, int column, const std::string& value)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return value.empty() || value[0] == '-';
    if (value[0] == 'f')
        return sqlite3_column_double(statement, column) == std::strtod(value.c_str() + 1, nullptr);
    return value[0] == 's' && text(statement, column) == value.substr(1);
}

// The raw side: the host's two files on one connection, as the layer's folder connection holds
// them, so that one commit spans both; the run's journal read from its end in pieces, its field
// records taken a host row at a time; per row the fields read by its key through the unique index,
// each still holding the run's value put back (an empty old value too), the row written once by its
// row id with the fields left alone copied as they are; the lines the layer writes, in its order;
// the progress record synced after each commit.
long long rawUndo(const fs::path& folder, const fs::path& journal, const std::vector<long long>& commits)
{
    Connection host(folder / "RODEData" / "itmmastr.sqlite");
    host.attach(folder / "RODEData" / "icsuppitms.sqlite", "suppliers");
    sqlite3_stmt* findItem = host.prepare("SELECT rowid, mostrecentcost, datestamp FROM main.itmmastr WHERE itemcode = ?");
    sqlite3_stmt* putItem = host.prepare("UPDATE main.itmmastr SET mostrecentcost = ?, datestamp = ? WHERE rowid = ?");
    sqlite3_stmt* findSupplied =
        host.prepare("SELECT rowid, mostrecentprice FROM suppliers.icsuppitms WHERE itemcode = ? AND supplier = ?");
    sqlite3_stmt* putSupplied = host.prepare("UPDATE suppliers.icsuppitms SET mostrecentprice = ? WHERE rowid = ?");
    std::FILE* log = std::fopen((folder / "undo.log").string().c_str(), "wb");
    std::FILE* progress = std::fopen((journal.string() + ".raw-undo").c_str(), "wb");
    if (!log || !progress)
        fail("cannot write the undo's files");
    std::fputs("U\tstarted\tBENCH\n", progress);
    syncFile(progress);
    host.exec("BEGIN");

    long long records = 0, restored = 0, lines = 0;
    std::size_t nextCommit = 0;
    auto line = [&](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), log);
        std::fputs("\r\n", log);
        ++lines;
    };
    // The value a record holds as the log line shows it.
    auto shown = [](const std::string& value, bool amount) {
        if (value.empty() || value[0] == '-')
            return std::string("(empty)");
        return amount ? currency(std::strtod(value.c_str() + 1, nullptr)) : value.substr(1);
    };
    // One host row's records: the fields read by its key, those holding the run's value put back.
    std::vector<std::vector<std::string>> group;
    auto restore = [&] {
        if (group.empty())
            return;
        const bool item = group.front()[1] == "itmmastr";
        sqlite3_stmt* find = item ? findItem : findSupplied;
        bindText(find, 1, group.front()[2]);
        if (!item)
            bindText(find, 2, group.front()[3]);
        if (sqlite3_step(find) == SQLITE_ROW) {
            const sqlite3_int64 rowid = sqlite3_column_int64(find, 0);
            // The values to put back, by column of the look-up; a column without one keeps its value.
            std::optional<std::string> putBack[3];
            for (const auto& record : group) {
                const bool date = record[4] == "datestamp";
                const int column = date ? 2 : 1;
                if (!holds(find, column, record[6]))
                    continue;
                putBack[column] = record[5];
                ++restored;
                const std::string prefix = item ? record[2] + "  03/06/2004" : record[3] + "    " + record[2];
                line(prefix + (date ? "  Date Restored " : item ? "  Price Restored for Most Recent Cost " : "  Vendor Price Restored ") +
                     shown(record[5], !date));
            }
            sqlite3_stmt* put = item ? putItem : putSupplied;
            const int columns = item ? 2 : 1;
            if (putBack[1] || putBack[2]) {
                for (int column = 1; column <= columns; ++column) {
                    if (putBack[column])
                        bindValue(put, column, *putBack[column]);
                    else
                        sqlite3_bind_value(put, column, sqlite3_column_value(find, column));
                }
                sqlite3_bind_int64(put, columns + 1, rowid);
                Connection::run(put);
            }
        }
        sqlite3_reset(find);
        records += static_cast<long long>(group.size());
        group.clear();
        if (nextCommit < commits.size() && records >= commits[nextCommit]) {
            ++nextCommit;
            std::fflush(log);
            host.exec("COMMIT");
            std::fprintf(progress, "D\t%lld\t%lld\n", records, restored);
            syncFile(progress);
            host.exec("BEGIN");
        }
    };
    ReverseLines journalLines(journal);
    for (std::string text; journalLines.previous(text);) {
        std::vector<std::string> fields = split(text);
        if (fields[0] != "F" || fields.size() < 7) {
            restore();
            continue;
        }
        if (!group.empty() && (group.front()[1] != fields[1] || group.front()[2] != fields[2] ||
                               group.front()[3] != fields[3]))
            restore();
        group.push_back(std::move(fields));
    }
    restore();
    std::fflush(log);
    host.exec("COMMIT");
    std::fputs("E\n", progress);
    syncFile(progress);
    std::fclose(progress);
    std::fclose(log);
    return restored + lines;
}

// ---------------------------------------------------------------- measuring

struct Timing {
    // Starts far above any real time, so the first round always replaces it.
    double layer = 1e30, raw = 1e30;
};

Timing measure(long long items, const fs::path& folder, int rounds)
{
    const long long makers = std::max(1LL, items / 2000);
    const fs::path seed = folder / "seed";
    layDownCompany(seed, items, makers);
    pushWithJournal(seed);
    Timing best;
    for (int round = 0; round < rounds; ++round) {
        long long layerWork = 0, rawWork = 0;
        std::vector<long long> commits;
        copyCompany(seed, folder / "layer");
        const double layer = secondsOf([&] { layerWork = layerUndo(folder / "layer", commits); });
        copyCompany(seed, folder / "raw");
        const fs::path journal = runJournalIn(folder / "raw");
        const double raw = secondsOf([&] { rawWork = rawUndo(folder / "raw", journal, commits); });
        if (rawWork != layerWork || layerWork != 6 * items)
            fail("the two sides did different work: " + std::to_string(rawWork) + " and " + std::to_string(layerWork));
        bench::requireSameEndState("undo_bench", "undo of a run over " + std::to_string(items) + " items",
                                   endStateOf(folder / "layer", "undo.log"), endStateOf(folder / "raw", "undo.log"));
        best.layer = std::min(best.layer, layer);
        best.raw = std::min(best.raw, raw);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Options options = bench::parseOptions(argc, argv, "undo_bench", 1000000, 2);
    // The push that makes the run to undo takes minutes at a million items: one round unless asked.
    if (std::none_of(argv + 1, argv + argc, [](const char* arg) { return std::string(arg) == "--rounds"; }))
        options.rounds = 1;
    bench::ScratchFolder scratch("pond-undo-bench-");
    try {
        Timing half = measure(options.rows / 2, scratch.path() / "half", options.rounds);
        Timing full = measure(options.rows, scratch.path() / "full", options.rounds);
        // The seconds go to the error stream, which leaves standard output to the ratio lines.
        std::fprintf(stderr, "undo_bench seconds (layer/raw): %lld items %.3f/%.3f, %lld items %.3f/%.3f\n",
                     options.rows / 2, half.layer, half.raw, options.rows, full.layer, full.raw);
        std::printf("undo%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows, full.layer / full.raw);
        // The item count doubles between the two runs, so time that grows in step with it gives
        // about 2.00.
        std::printf("undo_growth%s rows=%lld ratio=%.2f\n", options.suffix.c_str(), options.rows,
                    full.layer / half.layer);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "undo_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
