#pragma once
// The SQLite backend's store: one data file, opened once per process and shared by every database
// and dataset that uses it, in the rollback-journal mode, with the collation NOCASE replaced by the
// layer's letter-case rule.
#include "platform/db/Backend.h"
#include "platform/db/sqlite/Sqlite.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pond::db {

class DataFile final : public Store {
public:
    // The file's store while the process holds it open, or the file opened (and created when missing).
    static std::shared_ptr<DataFile> open(const std::filesystem::path& path);
    explicit DataFile(const std::filesystem::path& path);
    ~DataFile() override;

    // For the backend's cursors, and for tests that reach the file beneath the layer.
    sqlite::Connection& connection() { return connection_; }

    const std::string& describe() const override { return connection_.path(); }
    void checkLayout(const TableDef& table) override;
    void createTable(const TableDef& table) override;
    std::unique_ptr<Cursor> takeCursor(const CursorShape& shape) override;
    void giveBack(std::unique_ptr<Cursor> cursor) override;
    ChangeStamp stamp() override;
    ChangeStamp lastStamp() const override;
    bool onlyOwnRowSince(const ChangeStamp& before) const override;
    void beginRun(bool reading) override;
    void commitRun() override;
    void rollbackRun() noexcept override;
    // True when SQLite rolled the run's transaction back on its own (a full disk, a failed write).
    bool undone() const override;
    bool inRun() const override { return runDepth_ > 0; }

private:
    std::int64_t schemaVersion();

    sqlite::Connection connection_;
    int runDepth_ = 0;
    // Destroyed before the connection, as they must be. Idle cursors by their shape's key.
    std::unordered_map<std::string, std::vector<std::unique_ptr<Cursor>>> idle_;
    std::unique_ptr<sqlite::Statement> schemaVersion_;
    std::set<std::string> checked_;
    std::int64_t checkedAtSchema_ = -1;
};

} // namespace pond::db
