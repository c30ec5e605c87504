#pragma once
// A database: a dictionary folder that declares the tables and a data folder whose SQLite files
// hold their rows. Opened through an engine database name, or straight from its two folders.
#include "platform/db/Aliases.h"
#include "platform/db/Dictionary.h"
#include "platform/db/Sqlite.h"

#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

namespace pond::db {

class Table;

// One SQLite file, shared by every database and table of the process that uses it, so all see
// the same data and one transaction covers them all.
class DataFile {
public:
    static std::shared_ptr<DataFile> open(const std::filesystem::path& path);
    explicit DataFile(const std::filesystem::path& path);

    sqlite::Connection& connection() { return connection_; }

    // Prepared statements outlive the datasets that use them: a dataset closing hands its
    // statements back and the next one to open with the same SQL takes them, so a cursor opened
    // and closed per row prepares nothing. A statement is in one dataset's hands at a time.
    std::unique_ptr<sqlite::Statement> takeStatement(const std::string& sql);
    void giveBack(std::unique_ptr<sqlite::Statement> statement);
    // Whether the table's layout was checked against its declaration since the file's schema last
    // changed; `markChecked` records that it was.
    bool checked(const std::string& table);
    void markChecked(const std::string& table);
    // Changes by this process (any dataset, any table of the file) and commits by others: rows,
    // counts and positions read before stay true while it holds still.
    struct Stamp {
        std::uint32_t dataVersion = 0; // commits, own and others', as far as the file was last read
        std::int64_t changes = -1;     // rows this process wrote
        bool operator==(const Stamp&) const = default;
    };
    // The stamp now: outside a run, a look at the file shows the commits of others since it was read.
    Stamp stamp();
    // The stamp as of the last statement, for what that statement read or wrote.
    Stamp lastStamp() const;
    // Whether the one row written since `before` was the only change to the file.
    bool onlyOwnRowSince(const Stamp& before) const;

    // A reading run takes no lock until its first statement and then only a reader's: a long run
    // of look-ups in a file that is not ours takes no write lock on it.
    void beginRun(bool reading = false);
    void endRun() noexcept;
    void commitRun(); // ends the run, throwing when the commit fails or the run was undone
    void rollbackRun() noexcept; // ends the outermost run, undoing what it wrote
    // True when SQLite rolled the run's transaction back on its own (a full disk, a failed write).
    bool undone() const;
    bool inRun() const { return runDepth_ > 0; }

private:
    std::int64_t schemaVersion();

    sqlite::Connection connection_;
    int runDepth_ = 0;
    // Destroyed before the connection, as they must be.
    std::unordered_map<std::string, std::vector<std::unique_ptr<sqlite::Statement>>> idle_;
    std::unique_ptr<sqlite::Statement> schemaVersion_;
    std::set<std::string> checked_;
    std::int64_t checkedAtSchema_ = -1;
};

class Database {
public:
    Database(const Session& session, std::string name); // an engine database name
    explicit Database(AliasFolders folders);            // two folders, without a name
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Reads the dictionary. Fails with a message naming the folder and what is missing.
    void connect();
    // Closes every table of the database first.
    void disconnect();
    bool connected() const { return dictionary_.has_value(); }
    void setConnected(bool connected) { connected ? connect() : disconnect(); }

    const std::string& name() const { return name_; }
    const Dictionary& dictionary();           // connects when needed
    const AliasFolders& folders() const { return folders_; }

    // Lays down a declared table and its indexes in its data file, when they are not there yet.
    void createTable(std::string_view tableName);

    // For tables of this database.
    // The table's data file; with `mustExist` a missing file is an error rather than a new file.
    std::shared_ptr<DataFile> fileOf(const TableDef& table, bool mustExist = false);
    // Whether the database still works with `file`, so a table may take it again without looking
    // for it in the data folder.
    bool uses(const DataFile& file) const;
    void attach(Table& table) { openTables_.insert(&table); }
    void detach(Table& table) { openTables_.erase(&table); }

private:
    friend class LongRun;
    void beginRun(bool reading);
    void endRun(bool reportFailure);
    void rollbackRun() noexcept;
    bool runUndone() const;

    const Session* session_ = nullptr;
    std::string name_;
    AliasFolders folders_;
    std::optional<Dictionary> dictionary_;
    std::vector<std::shared_ptr<DataFile>> files_;
    std::set<Table*> openTables_;
    int runDepth_ = 0;
    bool readingRun_ = false;
};

// Everything the database writes while the run lasts goes into one transaction per data file: a
// long run then takes its file locks once instead of once per row. The run commits when it ends,
// also when an error ends it, so the rows posted before the error stay posted, unless the error
// made SQLite undo the whole transaction, which finish() reports. Runs nest; the outermost one commits.
class LongRun {
public:
    enum Kind { Writing, Reading };
    // A reading run holds one read transaction per file instead, for a long run of look-ups: each
    // look-up then costs no lock of its own.
    explicit LongRun(Database& database, Kind kind = Writing);
    ~LongRun();
    LongRun(const LongRun&) = delete;
    LongRun& operator=(const LongRun&) = delete;

    // Commits now and reports a failed commit, or a run that SQLite undid on its own after an error;
    // the destructor can only swallow either.
    void finish();
    // Ends the run undoing everything written since it began, for a run that must not keep a
    // change it could not account for. Only the outermost run can do that; a nested one commits
    // with its outer run as usual.
    void rollback() noexcept;
    // True once SQLite has rolled the run back on its own: nothing the run wrote will stay.
    bool undone() const { return database_.runUndone(); }

private:
    Database& database_;
    bool finished_ = false;
};

} // namespace pond::db
