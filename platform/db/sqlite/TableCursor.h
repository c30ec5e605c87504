#pragma once
// The SQLite backend's cursor: the statements that read and write one table of a data file in one
// order, prepared when first needed and kept for as long as the cursor lives.
#include "platform/db/Backend.h"
#include "platform/db/sqlite/Sqlite.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pond::db::sqlite {

class TableCursor final : public Cursor {
public:
    // `schema` names the file on the connection (the folder's files share one connection), so the
    // table is found in that file alone whatever the other files of the folder hold.
    // `file` names the data file in messages; `rowsWritten` is the file's own count of the rows its
    // cursors inserted, changed or deleted, which outlives the cursor.
    TableCursor(Connection& connection, const std::string& schema, const std::string& file, std::int64_t& rowsWritten,
                const CursorShape& shape);

    // Tells cursors of one shape apart from those of another, for the store's idle cursors.
    static std::string shapeKey(const CursorShape& shape);
    // The same into `key`, reusing its memory: the store looks a key up each time a cursor is taken.
    static void shapeKey(const CursorShape& shape, std::string& key);
    const std::string& shapeKey() const { return shapeKey_; }

    void setFilter(const Value& value) override { filter_ = value; }
    void readEnd(ReadDirection direction, int limit, std::vector<StoredRow>& rows) override;
    void readFrom(const StoredRow& from, ReadDirection direction, int limit, std::vector<StoredRow>& rows) override;
    bool readRow(RowId rowid, StoredRow& row) override;
    bool findKey(const std::vector<Value>& key, StoredRow& row) override;
    bool locate(int field, const Value& value, StoredRow& row) override;
    std::int64_t count() override;
    std::int64_t countBefore(const StoredRow& row) override;
    RowId rowAt(std::int64_t position, std::int64_t count) override;
    void scan(const std::vector<int>& fields, const std::function<void(const std::vector<Value>&)>& row,
              ScanOrder order) override;
    RowId insert(const std::vector<Value>& values) override;
    bool update(RowId rowid, const std::vector<Value>& values, const std::vector<bool>& assigned) override;
    void erase(RowId rowid) override;

private:
    // The prepared statement of that key, prepared from `sql()` when first needed. A template, not a
    // std::function: the look-ups call it once per row, and a function object would be allocated
    // each time.
    template <class MakeSql>
    Statement& statement(std::uint64_t key, MakeSql&& sql);
    void readRow(Statement& statement, StoredRow& row) const;
    void fetch(Statement& statement, int limit, std::vector<StoredRow>& rows, size_t& used) const;
    bool fetchOne(Statement& statement, StoredRow& row) const;
    // The rows after `from` in the order (or before it) are the union of index ranges, one or two
    // per segment; `each` gets them in order (split, variant) until it returns false.
    void forEachRange(const StoredRow& from, ReadDirection direction,
                      const std::function<bool(int split, int variant)>& each) const;
    std::uint64_t rangeKey(const StoredRow& from, ReadDirection direction, int split, int variant) const;
    std::string rangeWhere(const StoredRow& from, ReadDirection direction, int split, int variant) const;
    int bindRange(Statement& statement, const StoredRow& from, ReadDirection direction, int split, int variant);
    int bindFilter(Statement& statement);
    const Value& segmentValue(const StoredRow& row, int segment) const;
    bool segmentIgnoresCase(int segment) const;
    std::string segmentSql(int segment) const;
    std::string orderSql(ReadDirection direction) const;
    std::string filterSql() const;
    std::string selectSql() const;

    Connection& connection_;
    std::string file_;
    std::int64_t& rowsWritten_;
    TableDef def_;
    std::string table_; // schema-qualified and quoted
    const IndexDef* order_ = nullptr; // within def_; nullptr: row order
    std::vector<int> segments_;       // field positions of the order
    std::vector<int> columns_;        // field positions the reads fill, in the declaration's order
    bool filtered_ = false;
    Value filter_;
    std::string shapeKey_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Statement>> statements_;
    std::map<std::vector<bool>, std::unique_ptr<Statement>> updates_;
};

} // namespace pond::db::sqlite
