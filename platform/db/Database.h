#pragma once
// A database: a dictionary folder that declares the tables, and the store that holds their rows:
// the SQLite files of a data folder (the default), or a database on a server. Opened through an
// engine database name, whose store is where the installation's setting puts it, or straight from
// its two folders.
#include "platform/db/Aliases.h"
#include "platform/db/Backend.h"
#include "platform/db/Dictionary.h"

#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

namespace pond::db {

class Table;

class Database {
public:
    Database(const Session& session, std::string name); // an engine database name
    explicit Database(AliasFolders folders);            // two folders, without a name
    // The dictionary from its folder, the rows where `rows` says.
    Database(AliasFolders folders, StoreLocation rows);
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
    // Where the rows live; for a named database, as the installation's setting says once connected.
    const StoreLocation& location() const { return location_; }

    // Lays down a declared table and its indexes in its data file, when they are not there yet.
    void createTable(std::string_view tableName);

    // For tables of this database.
    // The table's store; with `mustExist` a missing data file is an error rather than a new file.
    std::shared_ptr<Store> storeOf(const TableDef& table, bool mustExist = false);
    // Whether the database still works with `store`, so a table may take it again without looking
    // for it.
    bool uses(const Store& store) const;
    void attach(Table& table) { openTables_.insert(&table); }
    void detach(Table& table) { openTables_.erase(&table); }

private:
    friend class LongRun;
    void beginRun(bool reading);
    // True when the run's writes are committed now: the outermost run ended and no run of another
    // database sharing one of its stores still holds them.
    bool endRun(bool reportFailure);
    void rollbackRun() noexcept;
    bool runUndone() const;

    const Session* session_ = nullptr;
    std::string name_;
    AliasFolders folders_;
    StoreLocation location_;
    bool locationGiven_ = false;
    std::optional<Dictionary> dictionary_;
    std::vector<std::shared_ptr<Store>> stores_;
    std::set<Table*> openTables_;
    int runDepth_ = 0;
    bool readingRun_ = false;
};

// Everything the database writes while the run lasts goes into one transaction per store: a
// long run then takes its file locks once instead of once per row. A run keeps its writes only when
// it is committed: one that ends otherwise (an error unwinding through it) is rolled back, as a
// transaction is. A run that keeps the rows posted before an error on purpose says so by committing
// on its error path too (`commitAlsoOnError`). Runs nest; the outermost one commits.
class LongRun {
public:
    enum Kind { Writing, Reading };
    // A reading run holds one read transaction per store instead, for a long run of look-ups: each
    // look-up then costs no lock of its own.
    explicit LongRun(Database& database, Kind kind = Writing);
    ~LongRun();
    LongRun(const LongRun&) = delete;
    LongRun& operator=(const LongRun&) = delete;

    // Commits now and reports a failed commit, or a run that the engine undid on its own after an
    // error. True when the writes are committed now; false when an outer run holds them still, of
    // this database or of another one sharing its store (on a server, the host's tables and the
    // private store are one connection), whose commit commits them.
    bool commit();
    // Runs `work` and commits, also when `work` raises: for a run that keeps the rows posted before
    // an error on purpose. The error goes on; a commit that fails after it is not reported over it.
    template <class Work>
    void commitAlsoOnError(Work&& work)
    {
        try {
            work();
        } catch (...) {
            commitQuietly();
            throw;
        }
        commit();
    }
    // Ends the run undoing everything written since it began; what the destructor does for a run
    // not committed. Only the outermost run can undo; a nested one leaves its writes to its outer
    // run, whose commit or rollback decides them.
    void rollback() noexcept;
    // True once the engine has rolled the run back on its own: nothing the run wrote will stay.
    bool undone() const { return database_.runUndone(); }

private:
    void commitQuietly() noexcept;

    Database& database_;
    bool finished_ = false;
};

} // namespace pond::db
