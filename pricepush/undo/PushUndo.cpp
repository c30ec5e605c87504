#include "pricepush/undo/PushUndo.h"

#include "platform/core/Errors.h"
#include "platform/core/Messages.h"
#include "platform/core/Paths.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "pricepush/log/LogJournal.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

namespace pond::pricepush {

namespace {

const char* const kRunExtension = ".run";
const char* const kUndoExtension = ".undo";
const std::size_t kChunk = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

FilePointer openForReading(const std::string& path)
{
    FilePointer file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw Error("The run's journal " + path + " cannot be read");
    return file;
}

bool seekTo(std::FILE* file, std::int64_t offset, int origin)
{
#ifdef _WIN32
    return _fseeki64(file, offset, origin) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), origin) == 0;
#endif
}

std::int64_t positionOf(std::FILE* file)
{
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<std::int64_t>(ftello(file));
#endif
}

// Every whole line of the file, first to last, without its LF. A last line without its LF was cut
// short by a kill while it was written, and is left out.
void forEachLine(const std::string& path, const std::function<void(std::string_view)>& each)
{
    FilePointer file = openForReading(path);
    std::string buffer(kChunk, '\0'), line;
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got == 0)
            break;
        std::string_view bytes(buffer.data(), got);
        for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
            line.append(bytes.substr(0, end));
            each(line);
            line.clear();
            bytes.remove_prefix(end + 1);
        }
        line.append(bytes);
    }
    if (std::ferror(file.get()))
        throw Error("The run's journal " + path + " cannot be read");
}

// The whole lines of a file, last to first.
class BackwardLines {
public:
    explicit BackwardLines(const std::string& path) : path_(path), file_(openForReading(path))
    {
        if (!seekTo(file_.get(), 0, SEEK_END) || (start_ = positionOf(file_.get())) < 0)
            fail();
        // A last line without its LF was cut short by a kill: left out.
        while (start_ > 0 && !ends_) {
            readBefore();
            const std::size_t end = data_.rfind('\n');
            if (end != std::string::npos) {
                data_.resize(end + 1);
                ends_ = true;
            }
        }
        if (!ends_)
            data_.clear();
    }

    bool previous(std::string& line)
    {
        for (;;) {
            if (data_.empty() && start_ == 0)
                return false;
            // data_ ends with the LF of the line to give.
            const std::size_t before = data_.size() >= 2 ? data_.rfind('\n', data_.size() - 2) : std::string::npos;
            if (before != std::string::npos || start_ == 0) {
                const std::size_t from = before == std::string::npos ? 0 : before + 1;
                line.assign(data_, from, data_.size() - from - 1);
                data_.resize(from);
                return true;
            }
            readBefore();
        }
    }

private:
    void readBefore()
    {
        const std::size_t size = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, start_));
        start_ -= static_cast<std::int64_t>(size);
        std::string chunk(size, '\0');
        if (!seekTo(file_.get(), start_, SEEK_SET) || std::fread(chunk.data(), 1, size, file_.get()) != size)
            fail();
        data_.insert(0, chunk);
    }
    [[noreturn]] void fail() { throw Error("The run's journal " + path_ + " cannot be read"); }

    std::string path_;
    FilePointer file_;
    std::int64_t start_ = 0; // where data_ begins in the file
    std::string data_;
    bool ends_ = false;
};

std::string rowKey(const std::string& table, const std::string& itemcode, const std::string& supplier)
{
    return table + '\t' + itemcode + '\t' + supplier;
}

// The fields a push writes, and how the lines name them. Nothing else is ever written back, whatever
// a journal says.
struct UndoableField {
    const char* table;
    const char* field;
    const char* caption;
};
const UndoableField kUndoable[] = {
    {"itmmastr", "mostrecentcost", "Most Recent Cost"}, {"itmmastr", "m1", "User Field 3"},
    {"itmmastr", "m2", "User Field 4"},                 {"itmmastr", "d1", "User Field 5"},
    {"itmmastr", "d2", "User Field 6"},                 {"itmmastr", "datestamp", "Date"},
    {"icsuppitms", "mostrecentprice", "Vendor Price"},  {"icsuppitms", "suppliersitemcode", "Supplier Item Code"},
};

const UndoableField* undoable(const std::string& table, const std::string& field)
{
    for (const UndoableField& known : kUndoable)
        if (table == known.table && field == known.field)
            return &known;
    return nullptr;
}

RunIdentity identityOf(const std::vector<std::string>& p)
{
    RunIdentity run;
    auto at = [&p](std::size_t i) { return i < p.size() ? p[i] : std::string(); };
    run.started = at(2);
    run.user = at(3);
    run.company = at(4);
    run.dataLocation = at(5);
    run.updateMode = at(6) == "U";
    run.choices.UpdateRG = std::atoi(at(7).c_str());
    run.choices.ItemPrice = std::atoi(at(8).c_str());
    run.choices.RGVendor = std::atoi(at(9).c_str());
    run.choices.costMethodText = at(10);
    if (std::atoi(at(1).c_str()) >= 2)
        run.sequence = std::atoll(at(11).c_str());
    return run;
}

// What an undo of a run has done so far, from its progress file.
struct UndoProgress {
    bool begun = false, ended = false;
    bool committedAny = false; // a D record: the undo's first batch, with its lines, was committed
    bool deleting = false;     // a Y record: the rows the run created that still hold what it wrote go
    std::int64_t fieldsDealt = 0, restored = 0;
    std::vector<std::vector<std::string>> kept; // the K records, each followed by a D
    std::set<std::string> deleted;              // the X records, each followed by a D, by row key
};

UndoProgress progressOf(const std::string& undoPath)
{
    UndoProgress progress;
    std::error_code ignored;
    if (!std::filesystem::exists(ansiPath(undoPath), ignored))
        return progress;
    std::vector<std::vector<std::string>> pendingKept;
    std::vector<std::string> pendingDeleted;
    forEachLine(undoPath, [&](std::string_view line) {
        std::vector<std::string> fields = journalFields(line);
        const std::string& kind = fields[0];
        if (kind == "U") {
            progress.begun = true;
        } else if (kind == "Y") {
            progress.deleting = true;
        } else if (kind == "K" && fields.size() >= 7) {
            pendingKept.push_back(std::move(fields));
        } else if (kind == "X" && fields.size() >= 4) {
            pendingDeleted.push_back(rowKey(fields[1], fields[2], fields[3]));
        } else if (kind == "D" && fields.size() >= 3) {
            progress.committedAny = true;
            progress.fieldsDealt = std::atoll(fields[1].c_str());
            progress.restored = std::atoll(fields[2].c_str());
            for (auto& kept : pendingKept)
                progress.kept.push_back(std::move(kept));
            pendingKept.clear();
            progress.deleted.insert(pendingDeleted.begin(), pendingDeleted.end());
            pendingDeleted.clear();
        } else if (kind == "E") {
            progress.ended = true;
        }
    });
    return progress;
}

// One pass over a run's journal, first to last: its counts and the rows it created. A batch rolled
// back counts for nothing; the batch a kill left open counts, its created rows to be checked.
struct RunContents {
    RunIdentity run;
    bool identified = false;
    std::int64_t fields = 0;
    using Created = CreatedRow;
    std::vector<Created> created;
    std::set<std::string> createdKeys;
    std::map<std::string, std::vector<std::pair<std::string, db::Value>>> createdValues;
};

RunContents contentsOf(const std::string& runPath)
{
    RunContents contents;
    std::int64_t batchFields = 0;
    std::vector<RunContents::Created> batchCreated;
    forEachLine(runPath, [&](std::string_view line) {
        std::vector<std::string> f = journalFields(line);
        const std::string& kind = f[0];
        if (kind == "P" && !contents.identified) {
            contents.run = identityOf(f);
            contents.identified = true;
        } else if (kind == "N" && f.size() >= 4) {
            RunContents::Created created{{f[1], f[2], f[3]}, false, {}, f.size() > 4};
            auto& values = contents.createdValues[rowKey(f[1], f[2], f[3])];
            values.clear();
            for (std::size_t i = 4; i + 1 < f.size(); i += 2)
                values.emplace_back(f[i], valueOfJournal(f[i + 1]));
            batchCreated.push_back(std::move(created));
            contents.createdKeys.insert(rowKey(f[1], f[2], f[3]));
        } else if (kind == "F" && f.size() >= 7) {
            const std::string key = rowKey(f[1], f[2], f[3]);
            if (!contents.createdKeys.count(key) && undoable(f[1], f[4]))
                ++batchFields;
            // What the run wrote into a row it created: the values it was created with, then its
            // later writes.
            if (auto created = contents.createdValues.find(key); created != contents.createdValues.end()) {
                auto& values = created->second;
                auto value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == f[4]; });
                if (value != values.end())
                    value->second = valueOfJournal(f[6]);
                else
                    values.emplace_back(f[4], valueOfJournal(f[6]));
            }
        } else if (kind == "C" || kind == "R") {
            if (kind == "C") {
                contents.fields += batchFields;
                contents.created.insert(contents.created.end(), batchCreated.begin(), batchCreated.end());
            } else {
                for (const auto& created : batchCreated)
                    contents.createdKeys.erase(rowKey(created.row.table, created.row.itemcode, created.row.supplier));
            }
            batchFields = 0;
            batchCreated.clear();
        }
    });
    contents.fields += batchFields;
    for (auto& created : batchCreated) {
        created.uncertain = true;
        contents.created.push_back(std::move(created));
    }
    for (auto& created : contents.created)
        created.values = std::move(contents.createdValues[rowKey(created.row.table, created.row.itemcode, created.row.supplier)]);
    return contents;
}

// The run's identity, from its first record alone.
RunIdentity headerOf(const std::string& runPath)
{
    FilePointer file = openForReading(runPath);
    std::string line;
    for (int c; (c = std::fgetc(file.get())) != EOF && c != '\n' && line.size() < 64 * 1024;)
        line += static_cast<char>(c);
    const std::vector<std::string> fields = journalFields(line);
    return fields[0] == "P" ? identityOf(fields) : RunIdentity{};
}

std::string undoPathOf(const std::string& runPath) { return runPath + kUndoExtension; }

std::string shownValue(const db::Field& field, const db::Value& value, const UndoEnvironment& environment)
{
    if (db::isNull(value))
        return "(empty)";
    const db::FieldDef& def = field.def();
    if (def.type == db::FieldType::Decimal || def.type == db::FieldType::Float)
        return environment.currency(db::convert::toFloat(def, value));
    return db::convert::toText(def, value);
}

void assign(db::Field& field, const db::Value& value)
{
    if (db::isNull(value)) {
        field.clear();
    } else if (const double* number = std::get_if<double>(&value)) {
        field.setFloat(*number);
    } else if (const std::int64_t* integer = std::get_if<std::int64_t>(&value)) {
        field.setInteger(*integer);
    } else {
        const std::string& text = std::get<std::string>(value);
        int a = 0, b = 0, c = 0;
        if (field.def().type == db::FieldType::Date && std::sscanf(text.c_str(), "%d-%d-%d", &a, &b, &c) == 3)
            field.setDate({a, b, c});
        else if (field.def().type == db::FieldType::Time && std::sscanf(text.c_str(), "%d:%d:%d", &a, &b, &c) == 3)
            field.setTime({a, b, c});
        else
            field.setString(text);
    }
}

// Every field the run wrote into the created row, on which `rows` stands, still holds what it wrote.
bool holdsWhatTheRunWrote(const CreatedRow& created, db::Table& rows)
{
    if (!created.valuesKnown)
        return false;
    for (const auto& [name, value] : created.values) {
        try {
            if (rows.field(name).value() != value)
                return false;
        } catch (const Error&) {
            return false;
        }
    }
    return true;
}

bool findRow(db::Table& rows, const HostRow& row)
{
    rows.setKey();
    rows.field("itemcode").setString(row.itemcode);
    if (row.table != "itmmastr")
        rows.field("supplier").setString(row.supplier);
    return rows.gotoKey();
}

} // namespace

std::string UndoResult::listing() const
{
    std::string text;
    auto section = [&text](const std::string& heading, const std::vector<std::string>& lines, std::int64_t count) {
        text += heading + "\r\n";
        if (lines.empty())
            text += "  (none)\r\n";
        for (const std::string& line : lines)
            text += "  " + line + "\r\n";
        if (count > static_cast<std::int64_t>(lines.size()))
            text += "  ... and " + std::to_string(count - static_cast<std::int64_t>(lines.size())) + " more\r\n";
        text += "\r\n";
    };
    section("Changed since the run, left as they are (" + std::to_string(changedSinceCount) + "):", changedSince,
            changedSinceCount);
    if (deleting) {
        section("Created by the run, deleted (" + std::to_string(deletedCount) + "):", deleted, deletedCount);
        section("Created by the run, kept because they were changed since (" + std::to_string(createdCount) + "):",
                created, createdCount);
    } else {
        section("Created by the run, kept (" + std::to_string(createdCount) + "):", created, createdCount);
    }
    return text;
}

PushUndo::PushUndo(data::TDMKATLEX& dm, UndoEnvironment environment) : dm_(dm), environment_(std::move(environment))
{
}

namespace {

// A run journal of the folder with its first record.
struct RunFile {
    std::string path;
    RunIdentity header;
};

// The run journals of a company, oldest first: by the sequence they hold, those of earlier versions
// (without one) before them, in the order of their names.
std::vector<RunFile> runsOfCompany(const std::string& systemFolder, const std::string& dataLocation)
{
    const std::string folder = runJournalFolder(systemFolder);
    std::vector<RunFile> runs;
    std::error_code error;
    for (std::filesystem::directory_iterator it(ansiPath(folder), error), end; !error && it != end; it.increment(error)) {
        const std::string name = ansiText(it->path().filename());
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, kRunExtension) != 0)
            continue;
        RunFile run{inLogFolder(folder, name), {}};
        try {
            run.header = headerOf(run.path);
        } catch (const Error&) {
            continue; // a journal that cannot be read is no company's
        }
        if (sameFolder(run.header.dataLocation, dataLocation))
            runs.push_back(std::move(run));
    }
    std::sort(runs.begin(), runs.end(), [](const RunFile& a, const RunFile& b) {
        if ((a.header.sequence > 0) != (b.header.sequence > 0))
            return a.header.sequence == 0;
        if (a.header.sequence != b.header.sequence)
            return a.header.sequence < b.header.sequence;
        return a.path < b.path;
    });
    return runs;
}

// The size of a file up to the end of its last whole line.
std::int64_t wholeLinesSize(const std::string& path)
{
    FilePointer file = openForReading(path);
    if (!seekTo(file.get(), 0, SEEK_END))
        return -1;
    std::int64_t end = positionOf(file.get());
    std::string chunk;
    while (end > 0) {
        const std::int64_t from = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(kChunk));
        chunk.assign(static_cast<std::size_t>(end - from), '\0');
        if (!seekTo(file.get(), from, SEEK_SET) || std::fread(chunk.data(), 1, chunk.size(), file.get()) != chunk.size())
            return -1;
        const std::size_t last = chunk.rfind('\n');
        if (last != std::string::npos)
            return from + static_cast<std::int64_t>(last) + 1;
        end = from;
    }
    return 0;
}

// Decides the batch a kill left without its C or R at the end of a run journal no process holds,
// from its values against what the host holds now, and writes the mark. A batch commits whole, so
// fields that hold what the run wrote (and rows it created that are there) say it committed, fields
// that hold what they held before (and created rows that are not there) say it was rolled back.
void settleRun(const std::string& path, db::Table& items, db::Table& supplied)
{
    std::vector<std::vector<std::string>> open; // the batch's records, last first
    {
        BackwardLines lines(path);
        for (std::string line; lines.previous(line);) {
            std::vector<std::string> f = journalFields(line);
            if (f[0] != "F" && f[0] != "N")
                break;
            open.push_back(std::move(f));
        }
    }
    if (open.empty())
        return;
    std::unique_ptr<DurableFile> file = DurableFile::unlessHeld(path);
    if (!file)
        return; // its run goes on, or another process settles it now
    auto find = [&](const std::string& table, const std::string& itemcode, const std::string& supplier) -> db::Table* {
        db::Table& rows = table == "itmmastr" ? items : supplied;
        rows.setKey();
        rows.field("itemcode").setString(itemcode);
        if (table != "itmmastr")
            rows.field("supplier").setString(supplier);
        return rows.gotoKey() ? &rows : nullptr;
    };
    std::int64_t committed = 0, rolledBack = 0;
    for (const std::vector<std::string>& f : open) {
        if (f[1] != "itmmastr" && f[1] != "icsuppitms")
            continue;
        db::Table* rows = find(f[1], f[2], f[3]);
        if (f[0] == "N") {
            ++(rows ? committed : rolledBack);
            continue;
        }
        if (f.size() < 7 || !undoable(f[1], f[4]) || !rows)
            continue;
        const db::Value oldValue = valueOfJournal(f[5]), newValue = valueOfJournal(f[6]);
        if (oldValue == newValue)
            continue;
        const db::Value& current = rows->field(f[4]).value();
        committed += current == newValue;
        rolledBack += current == oldValue;
    }
    // A record a kill cut short is not part of the batch: the mark goes on a line of its own.
    const std::int64_t whole = wholeLinesSize(path);
    std::error_code error;
    if (whole >= 0 && static_cast<std::uintmax_t>(whole) != std::filesystem::file_size(ansiPath(path), error) && !error)
        std::filesystem::resize_file(ansiPath(path), static_cast<std::uintmax_t>(whole), error);
    file->write(journalLine({committed > 0 && committed >= rolledBack ? "C" : "R"}));
    file->sync();
}

} // namespace

void settleKilledRuns(data::TDMKATLEX& dm, const std::string& systemFolder, const std::string& dataLocation)
{
    try {
        std::optional<db::Table> items, supplied;
        for (const RunFile& run : runsOfCompany(systemFolder, dataLocation)) {
            try {
                if (DurableFile::heldByWriter(run.path))
                    continue;
                if (!items) {
                    items.emplace(dm.PTSDATA, "itmmastr");
                    supplied.emplace(dm.PTSDATA, "icsuppitms");
                    items->open();
                    supplied->open();
                }
                settleRun(run.path, *items, *supplied);
            } catch (const std::exception&) {
                // left for the next recovery
            }
        }
    } catch (const std::exception&) {
    }
}

std::int64_t PushUndo::deletableRows(const UndoPlan& plan) const
{
    db::Table items(dm_.PTSDATA, "itmmastr"), supplied(dm_.PTSDATA, "icsuppitms");
    items.open();
    supplied.open();
    db::LongRun reads(dm_.PTSDATA, db::LongRun::Reading);
    std::int64_t count = 0;
    for (const CreatedRow& created : plan.created) {
        db::Table& rows = created.row.table == "itmmastr" ? items : supplied;
        count += !created.uncertain && findRow(rows, created.row) && holdsWhatTheRunWrote(created, rows);
    }
    return count;
}

std::optional<RunIdentity> PushUndo::runInProgress() const
{
    for (const RunFile& run : runsOfCompany(environment_.systemFolder, environment_.dataLocation))
        if (DurableFile::heldByWriter(run.path))
            return run.header;
    return std::nullopt;
}

std::optional<UndoPlan> PushUndo::lastRun() const
{
    settleKilledRuns(dm_, environment_.systemFolder, environment_.dataLocation);
    const std::vector<RunFile> runs = runsOfCompany(environment_.systemFolder, environment_.dataLocation);
    std::optional<RunIdentity> newest;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        RunContents contents = contentsOf(run->path);
        if (!contents.identified)
            continue;
        // A run that kept nothing is passed over, and the plan says it was.
        if (contents.fields == 0 && contents.created.empty()) {
            if (!newest)
                newest = contents.run;
            continue;
        }
        const UndoProgress progress = progressOf(undoPathOf(run->path));
        UndoPlan plan;
        plan.runPath = run->path;
        plan.run = std::move(contents.run);
        plan.fields = contents.fields;
        plan.rowsCreated = static_cast<std::int64_t>(contents.created.size());
        plan.created = std::move(contents.created);
        plan.undone = progress.ended;
        plan.interrupted = progress.begun && !progress.ended;
        plan.laterRunChangedNothing = newest;
        return plan;
    }
    return std::nullopt;
}

// Walks the run's field records from the last to the first, a host row at a time, putting back what
// still holds the run's value; commits in batches with the progress after each.
class PushUndo::Restorer {
public:
    Restorer(PushUndo& undo, const UndoPlan& plan, bool deleteCreated)
        : undo_(undo), env_(undo.environment_), plan_(plan), items_(undo.dm_.PTSDATA, "itmmastr"),
          supplied_(undo.dm_.PTSDATA, "icsuppitms")
    {
        progress_ = progressOf(undoPathOf(plan.runPath));
        resuming_ = progress_.begun;
        file_ = std::make_unique<DurableFile>(undoPathOf(plan.runPath), DurableFile::Append);
        // An undo a kill stopped goes on as it was asked to.
        deleting_ = resuming_ ? progress_.deleting : deleteCreated;
        if (!resuming_) {
            file_->write(journalLine({"U", localTimeStamp(), env_.userId}) + (deleting_ ? journalLine({"Y"}) : ""));
            file_->sync();
        }
        result_.restored = progress_.restored;
        result_.deleting = deleting_;
        dealt_ = progress_.fieldsDealt;
        for (const auto& k : progress_.kept) {
            leftAlone_.insert(rowKey(k[1], k[2], k[3]) + '\t' + k[4]);
            listChangedSince(k[1], k[2], k[3], k[4], k[5], k[6]);
        }
        // A look-up reads the key and the fields a push writes, not the host's whole row (the item
        // master has fifty fields); a created row's other fields are read when asked for.
        useUndoableFields(items_);
        useUndoableFields(supplied_);
        items_.open();
        supplied_.open();
    }

    UndoResult run()
    {
        for (const CreatedRow& created : plan_.created)
            createdKeys_.insert(rowKey(created.row.table, created.row.itemcode, created.row.supplier));
        today_ = formatDate(env_.today());
        env_.startProgress(plan_.fields);
        auto progressEnd = onScopeExit([this]() noexcept {
            try {
                env_.endProgress();
            } catch (...) {
            }
        });

        begin();
        try {
            if (!deleting_) {
                for (const CreatedRow& created : plan_.created) {
                    if (created.uncertain && !find(created.row.table, created.row.itemcode, created.row.supplier))
                        continue; // its batch never committed
                    listCreated(created.row);
                }
            }
            walk();
            commit();
            if (deleting_) {
                // One more batch: the created rows go, or are kept and said so.
                begin();
                deleteCreated();
                commit();
            }
        } catch (...) {
            rollback();
            throw;
        }
        file_->write(journalLine({"E"}));
        file_->sync();
        return std::move(result_);
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Record {
        std::string table, itemcode, supplier, field;
        db::Value oldValue, newValue;
        bool uncertain = false; // of the batch a kill left open in the run
    };

    void walk()
    {
        BackwardLines lines(plan_.runPath);
        std::string line;
        enum class Batch { Open, Committed, RolledBack } batch = Batch::Open;
        std::int64_t index = 0; // field records met, from the last
        std::vector<Record> group;
        while (lines.previous(line)) {
            std::vector<std::string> f = journalFields(line);
            const std::string& kind = f[0];
            if (kind != "F" || f.size() < 7) {
                restore(group, index);
                if (kind == "C")
                    batch = Batch::Committed;
                else if (kind == "R")
                    batch = Batch::RolledBack;
                continue;
            }
            ++index;
            if (index <= progress_.fieldsDealt || batch == Batch::RolledBack || !undoable(f[1], f[4]) ||
                (!createdKeys_.empty() && createdKeys_.count(rowKey(f[1], f[2], f[3]))))
                continue;
            if (!group.empty() && (group.front().table != f[1] || group.front().itemcode != f[2] ||
                                   group.front().supplier != f[3]))
                restore(group, index - 1);
            group.push_back({f[1], f[2], f[3], f[4], valueOfJournal(f[5]), valueOfJournal(f[6]), batch == Batch::Open});
        }
        restore(group, index);
    }

    static void useUndoableFields(db::Table& rows)
    {
        std::vector<db::Field*> used;
        for (const auto& field : rows.fields())
            if (field->name() == "itemcode" || field->name() == "supplier" || undoable(rows.tableName(), field->name()))
                used.push_back(field.get());
        rows.useFields(used);
    }

    db::Field& fieldOf(db::Table& rows, const std::string& name)
    {
        for (db::Field* field : fields_)
            if (&field->table() == &rows && field->name() == name)
                return *field;
        db::Field& field = rows.field(name);
        fields_.push_back(&field);
        return field;
    }

    bool find(const std::string& table, const std::string& itemcode, const std::string& supplier)
    {
        db::Table& rows = table == "itmmastr" ? items_ : supplied_;
        rows.setKey();
        rows.field("itemcode").setString(itemcode);
        if (table != "itmmastr")
            rows.field("supplier").setString(supplier);
        return rows.gotoKey();
    }

    // Puts back the fields of one host row; `dealt` is the count of field records dealt with after it.
    void restore(std::vector<Record>& group, std::int64_t dealt)
    {
        if (group.empty())
            return;
        const Record& first = group.front();
        db::Table& rows = first.table == "itmmastr" ? items_ : supplied_;
        const bool found = find(first.table, first.itemcode, first.supplier);
        const std::string key = rowKey(first.table, first.itemcode, first.supplier);
        // The date says when the item's cost was written: a cost changed since keeps its date.
        if (first.table == "itmmastr" && found && !costKeptRows_.count(key))
            for (const Record& record : group)
                if (record.field != "datestamp" && !putsBack(record, fieldOf(rows, record.field).value()) &&
                    !(record.uncertain && fieldOf(rows, record.field).value() != record.newValue))
                    costKeptRows_.insert(key);
        bool editing = false;
        for (const Record& record : group) {
            env_.step();
            const std::string fieldKey =
                leftAlone_.empty() ? std::string() : rowKey(record.table, record.itemcode, record.supplier) + '\t' + record.field;
            if (!leftAlone_.empty() && leftAlone_.count(fieldKey))
                continue;
            db::Field& field = fieldOf(rows, record.field);
            const db::Value& current = found ? field.value() : kEmpty;
            const bool holdsRunValue = found && current == record.newValue;
            if (!holdsRunValue && record.uncertain)
                continue; // the run's batch may never have committed; nothing to put back
            if (record.field == "datestamp" && costKeptRows_.count(key) && found) {
                leftAlone_.insert(key + '\t' + record.field);
                pendingKept_ += journalLine({"K", record.table, record.itemcode, record.supplier, record.field,
                                             journalValue(current), journalValue(record.newValue)});
                listDateKept(record.itemcode);
                logLine(linePrefix(record.table, record.itemcode, record.supplier) +
                        "  Not Restored, Cost Changed Since: Date");
                continue;
            }
            if (putsBack(record, current) && found) {
                // A field already back at its old value was put back by the undo a kill stopped.
                if (holdsRunValue) {
                    if (!editing)
                        rows.edit();
                    editing = true;
                    assign(field, record.oldValue);
                }
                ++result_.restored;
                logRestored(record, field);
                continue;
            }
            leftAlone_.insert(rowKey(record.table, record.itemcode, record.supplier) + '\t' + record.field);
            const std::string now = found ? journalValue(current) : std::string("gone");
            pendingKept_ += journalLine({"K", record.table, record.itemcode, record.supplier, record.field, now,
                                         journalValue(record.newValue)});
            listChangedSince(record.table, record.itemcode, record.supplier, record.field, now,
                             journalValue(record.newValue));
            logLine(linePrefix(record.table, record.itemcode, record.supplier) + "  Not Restored, Changed Since: " +
                    undoable(record.table, record.field)->caption);
        }
        if (editing)
            rows.post();
        group.clear();
        dealt_ = dealt;
        tick();
    }

    // The field holds what the run wrote, or (resuming) is back at what it held before.
    bool putsBack(const Record& record, const db::Value& current) const
    {
        return current == record.newValue || (resuming_ && current == record.oldValue);
    }

    void listDateKept(const std::string& itemcode)
    {
        ++result_.changedSinceCount;
        if (result_.changedSince.size() < kListedAtMost)
            result_.changedSince.push_back("Item " + itemcode + ", Date: left as the run wrote it, since the item's cost "
                                           "was changed since");
    }

    std::string linePrefix(const std::string& table, const std::string& itemcode, const std::string& supplier) const
    {
        // As the push's lines: an item's begin with its code and the date, a supplier row's with the supplier.
        return table == "itmmastr" ? itemcode + "  " + today_ : supplier + "    " + itemcode;
    }

    void logRestored(const Record& record, const db::Field& field)
    {
        const std::string caption = undoable(record.table, record.field)->caption;
        const bool amount = field.def().type == db::FieldType::Decimal || field.def().type == db::FieldType::Float;
        const std::string what = !amount                       ? "  " + caption + " Restored"
                                 : record.table == "itmmastr" ? "  Price Restored for " + caption
                                                              : std::string("  Vendor Price Restored");
        logLine(linePrefix(record.table, record.itemcode, record.supplier) + what + " " +
                shownValue(field, record.oldValue, env_));
    }

    void logLine(const std::string& line)
    {
        try {
            env_.log().AddLogfile(line);
        } catch (...) {
            logFailed_ = true;
            throw;
        }
    }

    void listChangedSince(const std::string& table, const std::string& itemcode, const std::string& supplier,
                          const std::string& field, const std::string& now, const std::string& runValue)
    {
        ++result_.changedSinceCount;
        if (result_.changedSince.size() >= kListedAtMost)
            return;
        const UndoableField* known = undoable(table, field);
        db::Table& rows = table == "itmmastr" ? items_ : supplied_;
        const db::Field& def = rows.field(field);
        std::string row = table == "itmmastr" ? "Item " + itemcode : "Vendor " + supplier + ", item " + itemcode;
        result_.changedSince.push_back(
            row + ", " + (known ? known->caption : field) + ": " +
            (now == "gone" ? std::string("the row is gone")
                           : "now " + shownValue(def, valueOfJournal(now), env_) + ", the run wrote " +
                                 shownValue(def, valueOfJournal(runValue), env_)));
    }

    void listCreated(const HostRow& row)
    {
        ++result_.createdCount;
        if (result_.created.size() < kListedAtMost)
            result_.created.push_back(createdName(row));
        if (progress_.committedAny)
            return; // the undo a kill stopped logged them in its first batch
        logLine(row.table == "itmmastr" ? linePrefix(row.table, row.itemcode, {}) + "  Created by the Run, Kept"
                                        : linePrefix(row.table, row.itemcode, row.supplier) +
                                              "  Vendor Row Created by the Run, Kept");
    }


    // Deletes the rows the run created that hold what it wrote, supplier rows before their items;
    // the others are kept, listed and logged as kept. An item one of whose created supplier rows is
    // kept is kept too.
    void deleteCreated()
    {
        std::set<std::string> itemsKept;
        for (const bool supplierRows : {true, false}) {
            for (const CreatedRow& created : plan_.created) {
                const HostRow& row = created.row;
                if ((row.table == "icsuppitms") != supplierRows)
                    continue;
                const std::string key = rowKey(row.table, row.itemcode, row.supplier);
                if (progress_.deleted.count(key)) {
                    listDeleted(row); // the undo a kill stopped deleted it and logged it
                    continue;
                }
                db::Table& rows = row.table == "itmmastr" ? items_ : supplied_;
                if (!find(row.table, row.itemcode, row.supplier)) {
                    // Gone: deleted by the undo a kill stopped after its commit, before its record.
                    if (resuming_ && !created.uncertain)
                        deleted(row);
                    continue;
                }
                if ((row.table == "itmmastr" && itemsKept.count(row.itemcode)) || !holdsWhatTheRunWrote(created, rows)) {
                    if (row.table == "icsuppitms")
                        itemsKept.insert(row.itemcode);
                    ++result_.createdCount;
                    if (result_.created.size() < kListedAtMost)
                        result_.created.push_back(createdName(row) + " (changed since)");
                    logLine(linePrefix(row.table, row.itemcode, row.supplier) +
                            (row.table == "itmmastr" ? "  Created by the Run, Kept" : "  Vendor Row Created by the Run, Kept"));
                    continue;
                }
                rows.deleteRow();
                deleted(row);
            }
        }
    }

    void deleted(const HostRow& row)
    {
        pendingKept_ += journalLine({"X", row.table, row.itemcode, row.supplier});
        listDeleted(row);
        logLine(linePrefix(row.table, row.itemcode, row.supplier) +
                (row.table == "itmmastr" ? "  Deleted, Created by the Run" : "  Vendor Row Deleted, Created by the Run"));
    }

    void listDeleted(const HostRow& row)
    {
        ++result_.deletedCount;
        if (result_.deleted.size() < kListedAtMost)
            result_.deleted.push_back(createdName(row));
    }

    static std::string createdName(const HostRow& row)
    {
        return row.table == "itmmastr" ? "Item " + row.itemcode : "Vendor " + row.supplier + ", item " + row.itemcode;
    }

    void begin()
    {
        host_.emplace(undo_.dm_.PTSDATA);
        started_ = Clock::now();
    }

    void tick()
    {
        if (Clock::now() - started_ >= env_.batchLength) {
            commit();
            begin();
        }
    }

    // The log's lines on the disk, the host rows committed, the lines marked, then the progress: a
    // kill before the progress leaves fields already back at their old values (and created rows
    // gone), which the next undo counts, and logs, as its own; no change is ever without its line.
    void commit()
    {
        if (!host_)
            return; // a batch is committed once at most
        ChangeLog* log = env_.existingLog();
        if (log) {
            try {
                log->prepareCommit();
            } catch (...) {
                logFailed_ = true;
                throw;
            }
        }
        host_->commit();
        host_.reset();
        if (afterHostCommit)
            afterHostCommit();
        if (log)
            log->committed();
        file_->write(pendingKept_ + journalLine({"D", std::to_string(dealt_), std::to_string(result_.restored)}));
        pendingKept_.clear();
        file_->sync();
    }

    void rollback() noexcept
    {
        if (host_) {
            host_->rollback();
            host_.reset();
        }
        if (ChangeLog* log = env_.existingLog()) {
            try {
                log->rolledBack();
            } catch (...) {
            }
        }
    }

    PushUndo& undo_;
    UndoEnvironment& env_;
    const UndoPlan& plan_;
    db::Table items_, supplied_;
    UndoProgress progress_;
    bool resuming_ = false;
    std::unique_ptr<DurableFile> file_;
    bool deleting_ = false;
    std::set<std::string> createdKeys_, leftAlone_, costKeptRows_;
    std::string today_;
    std::vector<db::Field*> fields_; // looked up once, by name
    const db::Value kEmpty{};
    std::string pendingKept_;
    std::int64_t dealt_ = 0;
    std::optional<db::LongRun> host_;
    Clock::time_point started_;
    UndoResult result_;
    bool logFailed_ = false;
};

namespace {

std::string inProgressText(const RunIdentity& running)
{
    return "A run of this company is in progress (the run of " + running.started + " by " + running.user +
           "). Undo the last run once it has ended.";
}

} // namespace

UndoResult PushUndo::undo(const UndoPlan& plan, bool deleteCreated)
{
    if (plan.undone)
        throw Error("The run of " + plan.run.started + " has been undone already.");
    if (const std::optional<RunIdentity> running = runInProgress())
        throw Error(inProgressText(*running));
    UndoResult result = Restorer(*this, plan, deleteCreated).run();
    // The windows' datasets may hold rows read before the undo.
    for (auto* table : {&dm_.updateitems, &dm_.supplieritems}) {
        try {
            if (*table && (*table)->active())
                (*table)->refresh();
        } catch (...) {
        }
    }
    return result;
}

namespace {

std::string runDescription(const UndoPlan& plan)
{
    return "the run of " + plan.run.started + " by " + plan.run.user;
}

std::string completion(const UndoResult& result)
{
    return "Undo Complete. " + std::to_string(result.restored) +
           (result.restored == 1 ? " field was restored; " : " fields were restored; ") +
           std::to_string(result.changedSinceCount) +
           (result.changedSinceCount == 1 ? " was changed since and was left as it was."
                                          : " were changed since and were left as they were.") +
           (result.deleting ? " " + std::to_string(result.deletedCount) +
                                  (result.deletedCount == 1 ? " row the run created was deleted."
                                                            : " rows the run created were deleted.")
                            : std::string());
}

} // namespace

std::optional<UndoResult> undoLastRun(data::TDMKATLEX& dm, UndoEnvironment environment)
{
    PushUndo undo(dm, environment);
    if (const std::optional<RunIdentity> running = undo.runInProgress()) {
        messages().note(inProgressText(*running));
        return std::nullopt;
    }
    std::optional<UndoPlan> plan = undo.lastRun();
    if (!plan) {
        messages().note("There is no run of this company to undo.");
        return std::nullopt;
    }
    if (plan->undone) {
        messages().note("The last run, " + runDescription(*plan) + ", has been undone already.");
        return std::nullopt;
    }
    // The run offered is the company's last one unless a later run kept nothing: then it says which.
    std::string which;
    if (const std::optional<RunIdentity>& later = plan->laterRunChangedNothing)
        which = "The last run of this company, the run of " + later->started + " by " + later->user +
                ", changed nothing. ";
    const std::string run = which.empty() ? "the last run, " + runDescription(*plan)
                                          : "the earlier run, " + runDescription(*plan);
    const std::string question =
        which +
        (plan->interrupted ? "An undo of " + run + ", was interrupted. Finish it?" : "Undo " + run + "?") +
        "\n\n" + std::to_string(plan->fields) +
        " field values go back to what they held before the run, where they still hold what the run wrote; a "
        "field changed since is left as it is and listed.\n" +
        std::to_string(plan->rowsCreated) + " items and supplier rows the run created are listed, not deleted.";
    if (!messages().confirm(question))
        return std::nullopt;
    // Deleting what the run created is asked for apart, and only where there is something to delete.
    bool deleteCreated = false;
    if (!plan->interrupted) {
        if (const std::int64_t deletable = undo.deletableRows(*plan); deletable > 0)
            deleteCreated = messages().confirmDefaultNo(
                "Also delete the " + std::to_string(deletable) +
                " items and supplier rows the run created that still hold what it wrote?\n\nA row changed since is "
                "kept and listed. No keeps every row the run created.");
    }
    UndoResult result = undo.undo(*plan, deleteCreated);
    messages().note(completion(result));
    environment.showListing(result.listing());
    return result;
}

std::optional<UndoResult> completeInterruptedUndo(data::TDMKATLEX& dm, UndoEnvironment environment)
{
    PushUndo undo(dm, environment);
    if (undo.runInProgress())
        return std::nullopt; // completed once the run has ended
    std::optional<UndoPlan> plan = undo.lastRun();
    if (!plan || !plan->interrupted)
        return std::nullopt;
    UndoResult result = undo.undo(*plan);
    messages().note("An undo of the last run, " + runDescription(*plan) + ", was interrupted and has now been completed.\n" +
                    completion(result));
    environment.showListing(result.listing());
    return result;
}

} // namespace pond::pricepush
