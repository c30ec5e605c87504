#include "platform/db/sqlite/DataFile.h"

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "platform/db/sqlite/TableCursor.h"

#include <map>

namespace pond::db {

namespace {

// Long enough for another workstation to finish a post or a short run.
constexpr int busyTimeoutMs = 10000;

std::string poolKey(const std::filesystem::path& path) {
    std::string key = std::filesystem::absolute(path).lexically_normal().string();
#ifdef _WIN32
    key = lowerCase(key);
#endif
    return key;
}

std::string columnType(FieldType type) {
    switch (type) {
    case FieldType::String:
    case FieldType::Date:
    case FieldType::Time:
        return "TEXT";
    case FieldType::Float:
    case FieldType::Decimal:
        return "REAL";
    default:
        return "INTEGER";
    }
}

std::string journalMode(sqlite::Connection& connection, const char* pragma) {
    sqlite::Statement statement(connection, pragma);
    sqlite::ResetOnExit reset(statement);
    std::string mode = statement.step() ? std::string(statement.columnText(0)) : std::string();
    return lowerCase(mode);
}

// Every data file keeps the rollback journal, never the write-ahead log: the log's index lives in
// memory shared by the processes that have the file open, which only works on one machine. A company
// folder is shared by nature (a small office's server is often a workstation sharing its own drive),
// so a machine for which the folder is local and one that reaches it over the network may open the
// same file at once; WAL chosen by either of them would corrupt it. A file left in WAL mode is
// switched back; one that another program holds open in WAL mode is refused rather than risked.
void useRollbackJournal(sqlite::Connection& connection) {
    if (journalMode(connection, "PRAGMA journal_mode") != "delete") {
        std::string mode;
        try {
            mode = journalMode(connection, "PRAGMA journal_mode=DELETE");
        } catch (const Error&) {
            // Leaving WAL needs the file to itself: another program has it open in that mode.
        }
        if (mode != "delete")
            throw Error("The data file " + connection.path() + " is open in write-ahead mode in another program "
                        "and cannot be shared safely; close the other program and try again");
    }
    connection.execute("PRAGMA cache_size=-65536");
}

// The file's user version names the letter-case rule its indexes that ignore case were built by
// (zero: SQLite's own ASCII-only NOCASE). Opened under another rule (another machine's code page,
// or a file from before), they are built again: an index in an order its collation disagrees with
// misses keys and can walk in circles.
void rebuildCaseIndexesBuiltByAnotherRule(sqlite::Connection& connection) {
    const int foldedIndexesVersion = caseRuleFingerprint();
    sqlite::Statement version(connection, "PRAGMA user_version");
    int found = 0;
    {
        sqlite::ResetOnExit reset(version);
        if (version.step())
            found = static_cast<int>(version.columnInt(0));
    }
    if (found == foldedIndexesVersion)
        return;
    try {
        connection.execute("BEGIN IMMEDIATE; REINDEX NOCASE; PRAGMA user_version = " +
                           std::to_string(foldedIndexesVersion) + "; COMMIT");
    } catch (const Error&) {
        // A read-only or busy file is rebuilt by the next opening that may write it.
        sqlite3_exec(connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace

std::shared_ptr<Store> openSqliteStore(const std::filesystem::path& file, bool mustExist) {
    std::error_code error;
    if (mustExist && !std::filesystem::exists(file, error))
        throw Error("Data folder " + ansiText(file.parent_path()) + " has no file " + ansiText(file.filename()));
    return DataFile::open(file);
}

std::shared_ptr<DataFile> DataFile::open(const std::filesystem::path& path) {
    static std::map<std::string, std::weak_ptr<DataFile>> openFiles;
    std::string key = poolKey(path);
    if (auto existing = openFiles[key].lock())
        return existing;
    auto file = std::make_shared<DataFile>(path);
    openFiles[key] = file;
    return file;
}

DataFile::DataFile(const std::filesystem::path& path) : connection_(utf8FileName(path), busyTimeoutMs) {
    useRollbackJournal(connection_);
    rebuildCaseIndexesBuiltByAnotherRule(connection_);
}

DataFile::~DataFile() {
    idle_.clear(); // their statements before the connection
    schemaVersion_.reset();
}

std::unique_ptr<Cursor> DataFile::takeCursor(const CursorShape& shape) {
    auto found = idle_.find(sqlite::TableCursor::shapeKey(shape));
    if (found != idle_.end() && !found->second.empty()) {
        auto cursor = std::move(found->second.back());
        found->second.pop_back();
        return cursor;
    }
    return std::make_unique<sqlite::TableCursor>(connection_, shape);
}

void DataFile::giveBack(std::unique_ptr<Cursor> cursor) {
    auto* own = dynamic_cast<sqlite::TableCursor*>(cursor.get());
    if (!own)
        return;
    idle_[own->shapeKey()].push_back(std::move(cursor));
}

std::int64_t DataFile::schemaVersion() {
    if (!schemaVersion_)
        schemaVersion_ = std::make_unique<sqlite::Statement>(connection_, "PRAGMA schema_version");
    sqlite::ResetOnExit reset(*schemaVersion_);
    return schemaVersion_->step() ? schemaVersion_->columnInt(0) : -1;
}

void DataFile::checkLayout(const TableDef& table) {
    std::int64_t version = schemaVersion();
    if (version != checkedAtSchema_) {
        checked_.clear();
        checkedAtSchema_ = version;
    }
    if (checked_.count(table.name) > 0)
        return;
    {
        sqlite::Statement exists(connection_,
                                 "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE");
        exists.bind(1, std::string_view(table.name));
        sqlite::ResetOnExit reset(exists);
        if (!exists.step() || exists.columnInt(0) == 0)
            throw Error("The data file " + connection_.path() + " does not hold table " + table.name);
    }
    // A file changed behind the program's back must not be half-read: every declared field is there.
    sqlite::Statement columns(connection_, "SELECT name FROM pragma_table_info(?)");
    columns.bind(1, std::string_view(table.name));
    sqlite::ResetOnExit reset(columns);
    std::vector<bool> present(table.fields.size(), false);
    while (columns.step())
        if (auto index = table.fieldIndex(columns.columnText(0)))
            present[static_cast<size_t>(*index)] = true;
    for (std::size_t i = 0; i < present.size(); ++i)
        if (!present[i])
            throw Error("The data file " + connection_.path() + " lacks field " + table.fields[i].name + " of table " +
                        table.name);
    if (schemaVersion() == checkedAtSchema_)
        checked_.insert(table.name);
}

void DataFile::createTable(const TableDef& table) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + sqlite::quoted(table.name) + " (";
    for (size_t i = 0; i < table.fields.size(); ++i)
        sql += (i ? ", " : "") + sqlite::quoted(table.fields[i].name) + " " + columnType(table.fields[i].type);
    sql += ");\n";
    for (const IndexDef& index : table.indexes) {
        sql += std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
               sqlite::quoted(table.name + "." + index.name) + " ON " + sqlite::quoted(table.name) + " (";
        for (size_t i = 0; i < index.segments.size(); ++i) {
            const FieldDef& field = table.fields[static_cast<size_t>(index.segments[i])];
            sql += (i ? ", " : "") + sqlite::quoted(field.name);
            if (index.ignoreCase && field.type == FieldType::String)
                sql += " COLLATE NOCASE";
        }
        sql += ");\n";
    }
    connection_.execute(sql);
}

ChangeStamp DataFile::stamp() {
    if (!inRun())
        schemaVersion(); // any read brings the file's own count of commits up to date
    return lastStamp();
}

ChangeStamp DataFile::lastStamp() const { return {connection_.dataVersion(), connection_.totalChanges()}; }

bool DataFile::onlyOwnRowSince(const ChangeStamp& before) const {
    // Outside a run the write committed at once, which counts one commit; inside, commits wait.
    ChangeStamp now = lastStamp();
    return now.changes == before.changes + 1 && now.commits == before.commits + (inRun() ? 0 : 1);
}

void DataFile::beginRun(bool reading) {
    if (runDepth_ == 0)
        connection_.execute(reading ? "BEGIN" : "BEGIN IMMEDIATE");
    ++runDepth_;
}

void DataFile::commitRun() {
    if (runDepth_ == 0)
        return;
    if (--runDepth_ > 0)
        return;
    // SQLite rolls a transaction back on its own after a severe error (a full disk, a failed write):
    // the run's changes are gone, and the run must not end as if they were stored.
    if (sqlite3_get_autocommit(connection_.handle()))
        throw Error("Data file " + connection_.path() +
                    ": the database undid the run after an error, so none of its changes were stored");
    try {
        connection_.execute("COMMIT");
    } catch (...) {
        // A transaction left open would hold the file's locks until the program ends.
        sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void DataFile::rollbackRun() noexcept {
    if (runDepth_ == 0)
        return;
    runDepth_ = 0;
    if (!sqlite3_get_autocommit(connection_.handle()))
        sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool DataFile::undone() const { return runDepth_ > 0 && sqlite3_get_autocommit(connection_.handle()); }

} // namespace pond::db
