#include "platform/db/sqlite/DataFile.h"

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "platform/db/sqlite/PageCache.h"
#include "platform/db/sqlite/TableCursor.h"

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
// The rollback journal is also what lets one commit span the folder's files: SQLite keeps no
// super-journal for files in WAL mode.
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

// What every file needs before it joins the folder's connection, done on a connection of its own
// (so that a rebuild never touches the other files, nor a transaction the folder has open).
void prepareFile(sqlite::Connection& connection) {
    useRollbackJournal(connection);
    rebuildCaseIndexesBuiltByAnotherRule(connection);
}

// Every folder's connection in the process, for the page cache budget they share. Never destroyed:
// a connection held by a static object (the data module's) leaves it when the process ends, after
// a list destroyed with the statics would be gone.
std::vector<FolderConnection*>& liveFolders() {
    static auto* folders = new std::vector<FolderConnection*>;
    return *folders;
}

std::string qualified(const std::string& schema, std::string_view name) {
    return sqlite::quoted(schema) + "." + sqlite::quoted(name);
}

} // namespace

std::shared_ptr<Store> openSqliteStore(const std::filesystem::path& file, bool mustExist) {
    std::error_code error;
    if (mustExist && !std::filesystem::exists(file, error))
        throw Error("Data folder " + ansiText(file.parent_path()) + " has no file " + ansiText(file.filename()),
                    ErrorKind::missing);
    return DataFile::open(file);
}

// ---------------------------------------------------------------- the folder's connection

std::shared_ptr<FolderConnection> FolderConnection::of(const std::filesystem::path& folder) {
    static std::map<std::string, std::weak_ptr<FolderConnection>> openFolders;
    std::string key = poolKey(folder);
    if (auto existing = openFolders[key].lock())
        return existing;
    auto connection = std::make_shared<FolderConnection>(ansiText(folder));
    openFolders[key] = connection;
    return connection;
}

FolderConnection::FolderConnection(std::string folder) : folder_(std::move(folder)) {
    liveFolders().push_back(this);
}

FolderConnection::~FolderConnection() {
    std::erase(liveFolders(), this); // the others grow into its share at their next sizing
    if (connection_ && inTransaction())
        sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void FolderConnection::sizePageCaches() noexcept {
    try {
        std::vector<FolderConnection*> folders;
        std::vector<std::vector<std::int64_t>> sizes;
        for (FolderConnection* folder : liveFolders()) {
            if (!folder->connection_)
                continue;
            folders.push_back(folder);
            sizes.emplace_back();
            for (const auto& file : folder->files_) {
                std::error_code error;
                const auto size = std::filesystem::file_size(file.second, error);
                sizes.back().push_back(error ? 0 : static_cast<std::int64_t>(size));
            }
        }
        const std::vector<std::vector<std::int64_t>> caches = pageCacheKiB(sizes);
        for (size_t f = 0; f < folders.size(); ++f) {
            size_t i = 0;
            for (const auto& file : folders[f]->files_) {
                const std::int64_t cache = caches[f][i++];
                std::int64_t& set = folders[f]->cacheKiB_[file.first];
                if (set == cache)
                    continue;
                // A refused pragma leaves the cache as it was, which only costs speed.
                const std::string pragma = "PRAGMA " + sqlite::quoted(file.first) + ".cache_size=-" + std::to_string(cache);
                if (sqlite3_exec(folders[f]->connection_->handle(), pragma.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
                    set = cache;
            }
        }
    } catch (...) {
        // Out of memory while sizing: the caches stay as they were.
    }
}

std::int64_t FolderConnection::cacheKiB(const std::string& schema) const {
    auto found = cacheKiB_.find(schema);
    return found == cacheKiB_.end() ? 0 : found->second;
}

std::string FolderConnection::open(const std::filesystem::path& file) {
    std::string key = poolKey(file);
    if (!connection_) {
        auto connection = std::make_unique<sqlite::Connection>(utf8FileName(file), busyTimeoutMs);
        prepareFile(*connection);
        connection_ = std::move(connection);
        mainFile_ = key;
        files_["main"] = std::filesystem::absolute(file);
        sizePageCaches();
        return "main";
    }
    if (key == mainFile_)
        return "main";
    if (auto found = attached_.find(key); found != attached_.end()) {
        // Closed while a transaction held it, and open again before it left.
        std::erase(leaving_, found->second);
        return found->second;
    }
    {
        sqlite::Connection own(utf8FileName(file), busyTimeoutMs);
        prepareFile(own);
    }
    // ATTACH may run inside an open transaction: a file opened during a run joins it.
    std::string schema = "file" + std::to_string(nextSchema_++);
    sqlite::Statement attach(*connection_, "ATTACH DATABASE ? AS " + sqlite::quoted(schema), utf8FileName(file));
    attach.bind(1, std::string_view(utf8FileName(file)));
    attach.run();
    attached_[key] = schema;
    try {
        files_[schema] = std::filesystem::absolute(file);
    } catch (...) {
        close(schema);
        throw;
    }
    sizePageCaches();
    return schema;
}

void FolderConnection::close(const std::string& schema) noexcept {
    if (schema == "main" || !connection_)
        return;
    // DETACH is refused while a transaction holds the file; it leaves once the transaction ends.
    if (inTransaction()) {
        if (std::find(leaving_.begin(), leaving_.end(), schema) == leaving_.end())
            leaving_.push_back(schema);
        return;
    }
    if (sqlite3_exec(connection_->handle(), ("DETACH DATABASE " + sqlite::quoted(schema)).c_str(), nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        // Still in use by a statement: it stays attached (and is found again if opened) until it can leave.
        if (std::find(leaving_.begin(), leaving_.end(), schema) == leaving_.end())
            leaving_.push_back(schema);
        return;
    }
    std::erase_if(attached_, [&](const auto& entry) { return entry.second == schema; });
    files_.erase(schema);
    cacheKiB_.erase(schema);
    sizePageCaches();
}

void FolderConnection::detachLeft() noexcept {
    auto leaving = std::move(leaving_);
    leaving_.clear();
    for (const std::string& schema : leaving)
        close(schema);
}

bool FolderConnection::inTransaction() const {
    return connection_ && !sqlite3_get_autocommit(connection_->handle());
}

void FolderConnection::beginRun(bool reading) {
    // BEGIN IMMEDIATE takes the write lock of every file on the connection at once.
    if (runDepth_ == 0) {
        sizePageCaches(); // the files may have grown since
        connection_->execute(reading ? "BEGIN" : "BEGIN IMMEDIATE");
    }
    ++runDepth_;
}

void FolderConnection::commitRun(const std::string& file) {
    if (runDepth_ == 0)
        return;
    --runDepth_;
    // SQLite rolls a transaction back on its own after a severe error (a full disk, a failed write):
    // the run's changes are gone, in every file of the folder, and no run may end as if they were stored.
    if (!inTransaction()) {
        if (runDepth_ == 0)
            detachLeft();
        throw Error("Data file " + file +
                    ": the database undid the run after an error, so none of its changes were stored");
    }
    if (runDepth_ > 0)
        return;
    // One COMMIT for every file: SQLite takes each written file's exclusive lock before it writes
    // any, and a commit that spans several files goes through a super-journal, so a refused or
    // interrupted commit leaves every file as it was.
    int rc = sqlite3_exec(connection_->handle(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::string message;
        ErrorKind kind = ErrorKind::other;
        try {
            sqlite::check(connection_->handle(), rc, "A data file in " + folder_);
        } catch (const Error& error) {
            message = error.what();
            kind = error.kind();
        }
        // A transaction left open would hold the files' locks until the program ends.
        sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        detachLeft();
        throw Error(message + "; none of the run's changes to the folder's files were stored", kind);
    }
    detachLeft();
}

void FolderConnection::rollbackRun(int runs) noexcept {
    runDepth_ = std::max(0, runDepth_ - runs);
    if (inTransaction())
        sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (runDepth_ == 0)
        detachLeft();
}

// ---------------------------------------------------------------- one file

std::shared_ptr<DataFile> DataFile::open(const std::filesystem::path& path) {
    static std::map<std::string, std::weak_ptr<DataFile>> openFiles;
    std::string key = poolKey(path);
    if (auto existing = openFiles[key].lock())
        return existing;
    auto file = std::make_shared<DataFile>(path);
    openFiles[key] = file;
    return file;
}

DataFile::DataFile(const std::filesystem::path& path)
    : path_(utf8FileName(path)), folder_(FolderConnection::of(std::filesystem::absolute(path).parent_path())),
      schema_(folder_->open(path)) {}

DataFile::~DataFile() {
    idle_.clear(); // their statements before the connection
    schemaVersion_.reset();
    if (runDepth_ > 0)
        rollbackRun();
    folder_->close(schema_);
}

std::unique_ptr<Cursor> DataFile::takeCursor(const CursorShape& shape) {
    sqlite::TableCursor::shapeKey(shape, shapeKey_);
    auto found = idle_.find(shapeKey_);
    if (found != idle_.end() && !found->second.empty()) {
        auto cursor = std::move(found->second.back());
        found->second.pop_back();
        return cursor;
    }
    return std::make_unique<sqlite::TableCursor>(connection(), schema_, path_, rowsWritten_, shape);
}

std::optional<std::int64_t> DataFile::addMissingRows(const MissingRowsCopy& copy) {
    const std::string source = sqlite::quoted(schema_) + "." + sqlite::quoted(copy.source.name);
    const std::string target = sqlite::quoted(schema_) + "." + sqlite::quoted(copy.target.name);
    auto column = [](const TableDef& table, int field) { return sqlite::quoted(table.fields.at(static_cast<size_t>(field)).name); };
    const std::string sourceKey = "s." + column(copy.source, copy.sourceKey);
    const std::string collation = copy.keyIgnoresCase ? " COLLATE NOCASE" : "";
    // Text is the user's code page, stored as it comes: cut by bytes, as an assignment cuts it, and an
    // empty result is empty (null), as the datasets write it. A field no longer than the cut holds
    // nothing to cut: every value was cut to its field when it was stored.
    auto valueOf = [&](const CopiedField& field) {
        const std::string from = "s." + column(copy.source, field.from);
        const int length = std::min(field.length, copy.target.fields.at(static_cast<size_t>(field.to)).size);
        if (copy.source.fields.at(static_cast<size_t>(field.from)).size > length)
            return "NULLIF(CAST(substr(CAST(" + from + " AS BLOB), 1, " + std::to_string(length) + ") AS TEXT), '')";
        if (field.from == copy.sourceKey)
            return from; // never empty: the rows without a key are left out
        return "NULLIF(" + from + ", '')";
    };
    std::string columns, values, key;
    for (const CopiedField& field : copy.fields) {
        columns += (columns.empty() ? "" : ", ") + column(copy.target, field.to);
        values += (values.empty() ? "" : ", ") + valueOf(field);
        if (field.to == copy.targetKey)
            key = valueOf(field);
    }
    const std::string targetKey = "t." + column(copy.target, copy.targetKey);
    // The source is taken in pieces along its key, each piece one statement, so that what SQLite
    // holds of a piece (it reads the rows to add in whole before it writes the first, since the
    // statement reads the table it writes; a piece's groups are sorted) stays small however large
    // the source. A piece's look-ups see the rows the pieces before it added, as a walk's would.
    // `range` is the piece's condition on the source key: after ?1 (empty at first, which leaves out
    // the rows without a key), up to and with ?2 but for the last piece.
    auto statementFor = [&](const std::string& range) {
        if (key == sourceKey && !copy.keyIgnoresCase) {
            // Every source row has a key of its own: a look-up per row.
            return "INSERT INTO " + target + " (" + columns + ") SELECT " + values + " FROM " + source + " AS s WHERE " +
                   range + " AND NOT EXISTS (SELECT 1 FROM " + target + " AS t WHERE " + targetKey + " = " + sourceKey +
                   ") ORDER BY " + sourceKey;
        }
        // Rows that share a target key: the first of them in the source's order is the one a walk
        // adds (the others find it), its values those of the row holding the least source key.
        std::string picked, groupValues;
        for (size_t i = 0; i < copy.fields.size(); ++i) {
            const std::string name = "pond_value" + std::to_string(i);
            picked += (i ? ", x." : "x.") + name;
            groupValues += ", " + valueOf(copy.fields[i]) + " AS " + name;
        }
        return "INSERT INTO " + target + " (" + columns + ") SELECT " + picked + " FROM (SELECT min(" + sourceKey +
               ") AS pond_first, " + key + " AS pond_key" + groupValues + " FROM " + source + " AS s WHERE " + range +
               " GROUP BY " + key + collation + ") AS x WHERE NOT EXISTS (SELECT 1 FROM " + target + " AS t WHERE " +
               targetKey + " IS x.pond_key" + collation + ") ORDER BY x.pond_first";
    };
    constexpr int kPieceRows = 8192;
    sqlite::Statement piece(connection(), statementFor(sourceKey + " > ?1 AND " + sourceKey + " <= ?2"), path_);
    sqlite::Statement lastPiece(connection(), statementFor(sourceKey + " > ?1"), path_);
    sqlite::Statement pieceEnd(connection(),
                               "SELECT " + sourceKey + " FROM " + source + " AS s WHERE " + sourceKey + " > ?1 ORDER BY " +
                                   sourceKey + " LIMIT 1 OFFSET " + std::to_string(kPieceRows - 1),
                               path_);
    std::int64_t added = 0;
    std::string after; // the key the next piece starts after
    for (;;) {
        pieceEnd.bind(1, std::string_view(after));
        std::optional<std::string> end;
        {
            sqlite::ResetOnExit reset(pieceEnd);
            if (pieceEnd.step())
                end = std::string(pieceEnd.columnText(0));
        }
        sqlite::Statement& insert = end ? piece : lastPiece;
        insert.bind(1, std::string_view(after));
        if (end)
            insert.bind(2, std::string_view(*end));
        insert.run();
        const int changed = sqlite3_changes(connection().handle());
        added += changed;
        rowsWritten_ += changed;
        if (!end)
            return added;
        after = std::move(*end);
    }
}

void DataFile::giveBack(std::unique_ptr<Cursor> cursor) {
    auto* own = dynamic_cast<sqlite::TableCursor*>(cursor.get());
    if (!own)
        return;
    idle_[own->shapeKey()].push_back(std::move(cursor));
}

std::int64_t DataFile::schemaVersion() {
    if (!schemaVersion_)
        schemaVersion_ =
            std::make_unique<sqlite::Statement>(connection(), "PRAGMA " + sqlite::quoted(schema_) + ".schema_version", path_);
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
        sqlite::Statement exists(connection(),
                                 "SELECT count(*) FROM " + qualified(schema_, "sqlite_schema") +
                                     " WHERE type = 'table' AND name = ? COLLATE NOCASE",
                                 path_);
        exists.bind(1, std::string_view(table.name));
        sqlite::ResetOnExit reset(exists);
        if (!exists.step() || exists.columnInt(0) == 0)
            throw Error("The data file " + path_ + " does not hold table " + table.name);
    }
    // A file changed behind the program's back must not be half-read: every declared field is there.
    sqlite::Statement columns(connection(), "SELECT name FROM pragma_table_info(?, ?)", path_);
    columns.bind(1, std::string_view(table.name));
    columns.bind(2, std::string_view(schema_));
    sqlite::ResetOnExit reset(columns);
    std::vector<bool> present(table.fields.size(), false);
    while (columns.step())
        if (auto index = table.fieldIndex(columns.columnText(0)))
            present[static_cast<size_t>(*index)] = true;
    for (std::size_t i = 0; i < present.size(); ++i)
        if (!present[i])
            throw Error("The data file " + path_ + " lacks field " + table.fields[i].name + " of table " +
                        table.name);
    if (schemaVersion() == checkedAtSchema_)
        checked_.insert(table.name);
}

void DataFile::createTable(const TableDef& table) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + qualified(schema_, table.name) + " (";
    for (size_t i = 0; i < table.fields.size(); ++i)
        sql += (i ? ", " : "") + sqlite::quoted(table.fields[i].name) + " " + columnType(table.fields[i].type);
    sql += ");\n";
    for (const IndexDef& index : table.indexes) {
        sql += std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
               qualified(schema_, table.name + "." + index.name) + " ON " + sqlite::quoted(table.name) + " (";
        for (size_t i = 0; i < index.segments.size(); ++i) {
            const FieldDef& field = table.fields[static_cast<size_t>(index.segments[i])];
            sql += (i ? ", " : "") + sqlite::quoted(field.name);
            if (index.ignoreCase && field.type == FieldType::String)
                sql += " COLLATE NOCASE";
        }
        sql += ");\n";
    }
    sqlite::check(connection().handle(), sqlite3_exec(connection().handle(), sql.c_str(), nullptr, nullptr, nullptr),
                  "Data file " + path_);
}

ChangeStamp DataFile::stamp() {
    if (runDepth_ == 0)
        schemaVersion(); // any read brings the file's own count of commits up to date
    return lastStamp();
}

ChangeStamp DataFile::lastStamp() const {
    return {folder_->connection().dataVersion(schema_), rowsWritten_};
}

bool DataFile::onlyOwnRowSince(const ChangeStamp& before) const {
    // Outside a transaction the write committed at once, which counts one commit; inside, commits wait.
    ChangeStamp now = lastStamp();
    return now.changes == before.changes + 1 && now.commits == before.commits + (folder_->inTransaction() ? 0 : 1);
}

void DataFile::beginRun(bool reading) {
    folder_->beginRun(reading);
    ++runDepth_;
}

void DataFile::commitRun() {
    if (runDepth_ == 0)
        return;
    --runDepth_;
    folder_->commitRun(path_);
}

void DataFile::rollbackRun() noexcept {
    if (runDepth_ == 0)
        return;
    int runs = runDepth_;
    runDepth_ = 0;
    folder_->rollbackRun(runs);
}

bool DataFile::undone() const { return runDepth_ > 0 && !folder_->inTransaction(); }

} // namespace pond::db
