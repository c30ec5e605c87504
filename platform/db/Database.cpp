#include "platform/db/Database.h"

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "platform/db/Table.h"

#include <algorithm>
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

std::unique_ptr<sqlite::Statement> DataFile::takeStatement(const std::string& sql) {
    auto found = idle_.find(sql);
    if (found != idle_.end() && !found->second.empty()) {
        auto statement = std::move(found->second.back());
        found->second.pop_back();
        return statement;
    }
    return std::make_unique<sqlite::Statement>(connection_, sql);
}

void DataFile::giveBack(std::unique_ptr<sqlite::Statement> statement) {
    if (!statement)
        return;
    statement->reset();
    idle_[statement->sql()].push_back(std::move(statement));
}

std::int64_t DataFile::schemaVersion() {
    if (!schemaVersion_)
        schemaVersion_ = std::make_unique<sqlite::Statement>(connection_, "PRAGMA schema_version");
    sqlite::ResetOnExit reset(*schemaVersion_);
    return schemaVersion_->step() ? schemaVersion_->columnInt(0) : -1;
}

bool DataFile::checked(const std::string& table) {
    std::int64_t version = schemaVersion();
    if (version != checkedAtSchema_) {
        checked_.clear();
        checkedAtSchema_ = version;
    }
    return checked_.count(table) > 0;
}

void DataFile::markChecked(const std::string& table) {
    if (schemaVersion() == checkedAtSchema_)
        checked_.insert(table);
}

DataFile::Stamp DataFile::stamp() {
    if (!inRun())
        schemaVersion(); // any read brings the file's own count of commits up to date
    return lastStamp();
}

DataFile::Stamp DataFile::lastStamp() const { return {connection_.dataVersion(), connection_.totalChanges()}; }

bool DataFile::onlyOwnRowSince(const Stamp& before) const {
    // Outside a run the write committed at once, which counts one commit; inside, commits wait.
    Stamp now = lastStamp();
    return now.changes == before.changes + 1 && now.dataVersion == before.dataVersion + (inRun() ? 0 : 1);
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
    if (undone())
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

void DataFile::endRun() noexcept {
    try {
        commitRun();
    } catch (...) {
    }
}

Database::Database(const Session& session, std::string name) : session_(&session), name_(std::move(name)) {}

Database::Database(AliasFolders folders) : folders_(std::move(folders)) {}

Database::~Database() { disconnect(); }

void Database::connect() {
    if (connected())
        return;
    if (session_)
        folders_ = session_->folders(name_);
    dictionary_ = Dictionary::load(folders_.dictionaryFolder);
}

void Database::disconnect() {
    while (!openTables_.empty())
        (*openTables_.begin())->close();
    dictionary_.reset();
    if (runDepth_ == 0)
        files_.clear();
}

const Dictionary& Database::dictionary() {
    connect();
    return *dictionary_;
}

std::shared_ptr<DataFile> Database::fileOf(const TableDef& table, bool mustExist) {
    std::error_code error;
    if (!std::filesystem::is_directory(folders_.dataFolder, error))
        throw Error("Data folder " + ansiText(folders_.dataFolder) + " of table " + table.name + " does not exist");
    auto path = folders_.dataFolder / table.file;
    if (mustExist && !std::filesystem::exists(path, error))
        throw Error("Data folder " + ansiText(folders_.dataFolder) + " has no file " + table.file + " for table " +
                    table.name);
    auto file = DataFile::open(path);
    if (std::find(files_.begin(), files_.end(), file) == files_.end()) {
        if (runDepth_ > 0)
            file->beginRun(readingRun_);
        files_.push_back(file);
    }
    return file;
}

bool Database::uses(const DataFile& file) const {
    return std::any_of(files_.begin(), files_.end(), [&](const auto& held) { return held.get() == &file; });
}

void Database::createTable(std::string_view tableName) {
    const TableDef& table = dictionary().table(tableName);
    auto file = fileOf(table);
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
    file->connection().execute(sql);
}

void Database::beginRun(bool reading) {
    if (runDepth_ > 0) {
        ++runDepth_;
        return;
    }
    readingRun_ = reading;
    std::size_t begun = 0;
    try {
        for (; begun < files_.size(); ++begun)
            files_[begun]->beginRun(reading);
    } catch (...) {
        // A file that could not begin (another program holds its lock) ends the run before it
        // starts: the files begun are ended again, and the next run starts afresh.
        for (std::size_t i = 0; i < begun; ++i)
            files_[i]->endRun();
        throw;
    }
    runDepth_ = 1;
}

void Database::endRun(bool reportFailure) {
    if (runDepth_ == 0 || --runDepth_ > 0)
        return;
    std::exception_ptr failure;
    for (auto& file : files_) {
        try {
            file->commitRun();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure && reportFailure)
        std::rethrow_exception(failure);
}

void Database::rollbackRun() noexcept {
    if (runDepth_ == 0)
        return;
    if (--runDepth_ > 0)
        return;
    for (auto& file : files_)
        file->rollbackRun();
}

bool Database::runUndone() const {
    return runDepth_ > 0 && std::any_of(files_.begin(), files_.end(), [](const auto& file) { return file->undone(); });
}

LongRun::LongRun(Database& database, Kind kind) : database_(database) { database_.beginRun(kind == Reading); }

LongRun::~LongRun() {
    if (!finished_)
        database_.endRun(false);
}

void LongRun::finish() {
    if (finished_)
        return;
    finished_ = true;
    database_.endRun(true);
}

void LongRun::rollback() noexcept {
    if (finished_)
        return;
    finished_ = true;
    database_.rollbackRun();
}

} // namespace pond::db
