#pragma once
// The SQLite backend's store: one data file, opened once per process and shared by every database
// and dataset that uses it, in the rollback-journal mode, with the collation NOCASE replaced by the
// layer's letter-case rule. The files of one data folder share one connection (the first file
// opened is its main database, the others are attached), so that a run writing several of them
// commits them all or none: SQLite's own commit across attached files (the super-journal).
#include "platform/db/Backend.h"
#include "platform/db/sqlite/Sqlite.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pond::db {

// The one connection of a data folder's files in the process, for as long as any of them is open.
// Runs of every file on it count together: the transaction begins with the first and commits (or
// rolls back) every file at once with the last.
class FolderConnection {
public:
    // The folder's connection while the process holds any of its files, or a new one.
    static std::shared_ptr<FolderConnection> of(const std::filesystem::path& folder);
    explicit FolderConnection(std::string folder);
    ~FolderConnection();
    FolderConnection(const FolderConnection&) = delete;
    FolderConnection& operator=(const FolderConnection&) = delete;

    // Puts the file (created when missing) on the connection and returns the schema that names it
    // there: `main` for the file the connection was opened on, another for each file attached.
    std::string open(const std::filesystem::path& file);
    // The file's store is gone: it leaves the connection once no transaction holds it.
    void close(const std::string& schema) noexcept;
    sqlite::Connection& connection() { return *connection_; }
    const std::string& describe() const { return folder_; }

    void beginRun(bool reading);
    // Ends one run; the last commits every file of the folder at once, or, when the commit is
    // refused, rolls every one of them back and throws.
    void commitRun(const std::string& file);
    // Ends `runs` runs and rolls every file's changes back, also those of the runs that stay open
    // (they are undone, as after an error the engine rolled back).
    void rollbackRun(int runs) noexcept;
    bool inTransaction() const;

    // Sizes the page cache of every file open in the process (every folder's connection) from the
    // files' sizes now, within the budgets of their folder and of the process (PageCache.h). Done
    // when a file comes or goes and when a run begins, since files grow.
    static void sizePageCaches() noexcept;
    // The page cache of the file of that schema, in KiB, as last set.
    std::int64_t cacheKiB(const std::string& schema) const;

private:
    void detachLeft() noexcept;

    std::string folder_;
    std::unique_ptr<sqlite::Connection> connection_; // opened on the folder's first file
    std::string mainFile_;                           // its pool key
    std::unordered_map<std::string, std::string> attached_; // schema by the file's pool key
    std::map<std::string, std::filesystem::path> files_;    // every file on the connection by its schema
    std::map<std::string, std::int64_t> cacheKiB_;          // the page cache set on each, by schema
    std::vector<std::string> leaving_;               // schemas closed while a transaction held them
    int nextSchema_ = 1;
    int runDepth_ = 0;
};

class DataFile final : public Store {
public:
    // The file's store while the process holds it open, or the file opened (and created when missing).
    static std::shared_ptr<DataFile> open(const std::filesystem::path& path);
    explicit DataFile(const std::filesystem::path& path);
    ~DataFile() override;

    // For the backend's cursors, and for tests that reach the file beneath the layer: the folder's
    // connection, on which `schema()` names this file.
    sqlite::Connection& connection() { return folder_->connection(); }
    const std::string& schema() const { return schema_; }

    const std::string& describe() const override { return path_; }
    void checkLayout(const TableDef& table) override;
    void createTable(const TableDef& table) override;
    std::unique_ptr<Cursor> takeCursor(const CursorShape& shape) override;
    void giveBack(std::unique_ptr<Cursor> cursor) override;
    std::optional<std::int64_t> addMissingRows(const MissingRowsCopy& copy) override;
    ChangeStamp stamp() override;
    ChangeStamp lastStamp() const override;
    bool onlyOwnRowSince(const ChangeStamp& before) const override;
    void beginRun(bool reading) override;
    void commitRun() override;
    void rollbackRun() noexcept override;
    // True when SQLite rolled the run's transaction back on its own (a full disk, a failed write).
    bool undone() const override;
    // Also while a run of another file of the folder holds the connection's transaction: the file's
    // writes wait for that run's commit too.
    bool inRun() const override { return runDepth_ > 0 || folder_->inTransaction(); }

private:
    std::int64_t schemaVersion();

    std::string path_;
    std::shared_ptr<FolderConnection> folder_;
    std::string schema_;
    // The rows this file's cursors have written: the connection's own count takes in every file of
    // the folder, which would make a write to one file look like a change to every other.
    std::int64_t rowsWritten_ = 0;
    int runDepth_ = 0;
    // Destroyed before the connection, as they must be. Idle cursors by their shape's key.
    std::unordered_map<std::string, std::vector<std::unique_ptr<Cursor>>> idle_;
    std::string shapeKey_; // the key takeCursor looks up, its memory kept
    std::unique_ptr<sqlite::Statement> schemaVersion_;
    std::set<std::string> checked_;
    std::int64_t checkedAtSchema_ = -1;
};

} // namespace pond::db
