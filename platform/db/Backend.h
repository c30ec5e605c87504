#pragma once
// The seam between the datasets and the engine that keeps their rows. `Table`, `Database` and
// `LongRun` speak only to a `Store` (one connection: a data file, or a database on a server) and
// the `Cursor`s it hands out (the prepared reads and writes of one table in one order). Each engine
// is one backend behind these two classes: SQLite files (platform/db/sqlite), an ODBC data source
// (platform/db/odbc). Nothing above the seam builds SQL or knows which engine it works on.
//
// What every backend keeps to, whatever its SQL:
// - An order is the segments of one index, most significant first, then the row id, so no two rows
//   ever tie. An empty value (null) sorts before every other value of its segment; a string segment
//   of a `nocase` index compares as pond::compareIgnoringCase does (ASCII letters alike, accented
//   letters as the user's code page pairs them). A table without an index walks in row-id order.
// - Every read is bounded: the datasets read windows of rows along the order from either end or
//   from a known row (keyset: the rows past that row's segment values and row id), never by
//   skipping rows by count, except `rowAt`, the grid's jump to a far position.
// - Values come and go in their stored form (FieldValue.h): integers and logicals as int64, floats
//   and decimals as double, strings, dates ("yyyy-mm-dd") and times ("hh:mm:ss") as text in the
//   user's code page. Empty text is read back as null.
// - Failures throw pond::Error with a message naming the store (`describe()`) and saying what the
//   engine said; a message never holds a password.
#include "platform/core/Secret.h"
#include "platform/db/Dictionary.h"
#include "platform/db/FieldValue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pond::db {

// A row's identity in its table for as long as the row exists, whatever the order; never 0.
using RowId = std::int64_t;

// One row as read: its identity and every declared field, in the declaration's order. A `partial`
// row holds only the fields its cursor's shape reads (see CursorShape::fields); the others are null
// there until the row is read whole.
struct StoredRow {
    RowId rowid = 0;
    std::vector<Value> values;
    bool partial = false;

    // Readies the row for a read of the fields at `fieldsRead` (positions in the declaration's
    // order) of the table's `fieldCount` fields: a field not read holds nothing left from the row
    // read before. A field read keeps its value's memory for the read to fill, so that text too
    // long to live inside its value is not freed and allocated again row after row.
    void startRead(size_t fieldCount, const std::vector<int>& fieldsRead)
    {
        values.resize(fieldCount);
        partial = fieldsRead.size() < fieldCount;
        if (!partial)
            return;
        size_t next = 0;
        for (size_t i = 0; i < fieldCount; ++i) {
            if (next < fieldsRead.size() && static_cast<size_t>(fieldsRead[next]) == i)
                ++next;
            else if (!isNull(values[i]))
                values[i] = std::monostate{};
        }
    }
};

enum class ReadDirection { Forward, Backward };
// The order a scan hands its rows over in: the dataset's, or whichever the file reads fastest (in
// the order rows are stored, where the order's index would send each row's read elsewhere in the
// file), for a caller that gathers a set and needs no order.
enum class ScanOrder { Dataset, Any };

// What a cursor reads: the rows of one table, in one of its index orders or in row-id order, and,
// when `filtered`, only those whose first segment of that order equals the filter value (the
// detail of a master: see Cursor::setFilter).
struct CursorShape {
    TableDef table;    // as the dataset declares it; the fields read are these, in this order
    int order = -1;    // position in table.indexes; -1 for row-id order
    bool filtered = false;
    // The fields the reads must fill, marked by position (always the order's segments among them);
    // empty for every field. A backend may read more, even every field: rows that lack a field are
    // marked `partial`. Writes are not limited by it.
    std::vector<bool> fields;
};

// The reads and writes of one table in one order, prepared once and run many times. A cursor is in
// one dataset's hands at a time; given back to its store it keeps what it prepared for the next
// dataset of the same shape, so a cursor opened and closed per row prepares nothing.
//
// Every read fills `rows` (or `row`) from its start, reusing the memory of the rows it held, and
// sizes it to the rows read. Reads honour the filter and see the store's own uncommitted writes.
class Cursor {
public:
    virtual ~Cursor() = default;

    // The value the first segment of the order must equal, for a filtered shape; kept for every
    // read until set again. A null filter value matches the rows whose first segment is empty.
    virtual void setFilter(const Value& value) = 0;

    // Up to `limit` rows from the first row of the order (Forward) or from the last, in the order
    // of reading: the last row comes first when reading Backward.
    virtual void readEnd(ReadDirection direction, int limit, std::vector<StoredRow>& rows) = 0;
    // Up to `limit` rows strictly after `from` in the order (Forward), or strictly before it
    // (Backward, nearest first), by `from`'s values of the order's segments and its row id; the
    // other values of `from` do not matter and the row need not exist. A row id of
    // std::numeric_limits<RowId>::min() stands before every row holding the same segment values.
    virtual void readFrom(const StoredRow& from, ReadDirection direction, int limit, std::vector<StoredRow>& rows) = 0;
    // The row with that id, when it exists (and passes the filter).
    virtual bool readRow(RowId rowid, StoredRow& row) = 0;
    // The first row in the order whose leading segments equal `key` (one value per segment, as
    // many as given, at least one; a null matches an empty value), case as the index says.
    virtual bool findKey(const std::vector<Value>& key, StoredRow& row) = 0;
    // The first row in the order whose field at `field` (position in the declaration) equals the
    // whole `value`: text with case ignored as `nocase` ignores it, other types exactly; a null
    // value finds the first empty field.
    virtual bool locate(int field, const Value& value, StoredRow& row) = 0;

    // The rows the cursor shows.
    virtual std::int64_t count() = 0;
    // The rows before `row` in the order, by its segment values and row id, as readFrom reads.
    virtual std::int64_t countBefore(const StoredRow& row) = 0;
    // The row id at `position` (from 0) of the order, counting from whichever end is nearer given
    // that the cursor shows `count` rows; 0 when there is no such row.
    virtual RowId rowAt(std::int64_t position, std::int64_t count) = 0;
    // Every row the cursor shows, in the order (or in any, as `order` allows), with only the fields at
    // `fields` (positions in the declaration), in that order; one statement for the whole table.
    virtual void scan(const std::vector<int>& fields, const std::function<void(const std::vector<Value>&)>& row,
                      ScanOrder order) = 0;

    // Writes the row (null where a value is null) and returns its new id.
    virtual RowId insert(const std::vector<Value>& values) = 0;
    // Writes only the fields marked in `assigned` (sized like `values`) to the row with that id,
    // leaving the row's other fields as another writer left them. False when the row is gone.
    virtual bool update(RowId rowid, const std::vector<Value>& values, const std::vector<bool>& assigned) = 0;
    // Deletes the row with that id; nothing when it is gone already.
    virtual void erase(RowId rowid) = 0;
};

// One field of a set-based copy: the source's field at `from` (position in its declaration) written
// to the target's field at `to`, cut to its first `length` characters (and to the target field's
// size), as an assignment cuts it; empty text is written as empty (null). The source's values are
// as the datasets store them, none longer than its field.
struct CopiedField {
    int from = 0;
    int to = 0;
    int length = 0;
};

// The rows Store::addMissingRows adds (see Table::addMissingFrom): what a walk of the source in the
// order of its key field (the only segment of a unique index that compares case) adds when it looks
// each row's target key up in the target and adds the row of copied values when it finds none, the
// rows it added counting for the rows after them. The target key is the copied value written to
// `targetKey`, looked up as findKey on an order led by that field looks up (exactly, or with case
// ignored as `nocase` ignores it; an empty key finds an empty field). Source rows whose key is empty
// are left out. The new rows are empty but for the copied fields and come in the order of the source
// rows they were copied from.
struct MissingRowsCopy {
    TableDef source;
    TableDef target;
    int sourceKey = 0; // the source's key field
    int targetKey = 0; // the target field its look-ups are by
    bool keyIgnoresCase = false;
    std::vector<CopiedField> fields;
};

// How far the store has changed, for rows, counts and positions read before: they stay true while
// the stamp holds still.
struct ChangeStamp {
    std::uint64_t commits = 0; // commits to the store, own and others', as far as the store last saw
    std::int64_t changes = -1; // rows this process wrote through the store
    bool operator==(const ChangeStamp&) const = default;
};

// One connection to where a database's rows live, shared by every database and dataset of the
// process that uses it, so all see the same rows and one transaction covers them all.
class Store {
public:
    virtual ~Store() = default;

    // Names the store in messages: the data file's path, or the data source without its password.
    virtual const std::string& describe() const = 0;

    // Refuses a table the store does not hold, or holds without one of the declared fields, with a
    // message naming the store, the table and the field. Checked again only after the store's
    // layout changed.
    virtual void checkLayout(const TableDef& table) = 0;
    // Lays down the table and its indexes when they are not there yet.
    virtual void createTable(const TableDef& table) = 0;

    // A cursor of that shape: one given back before, or a new one.
    virtual std::unique_ptr<Cursor> takeCursor(const CursorShape& shape) = 0;
    virtual void giveBack(std::unique_ptr<Cursor> cursor) = 0;

    // Adds the missing rows `copy` describes, both tables being on this store, in statements of many
    // rows each, and returns how many it added. One that fails (throwing) leaves the rows of the source
    // rows before some row of the walk, as a walk stopped there would. Nothing when the backend has
    // no such statement: the caller then adds them row by row.
    virtual std::optional<std::int64_t> addMissingRows(const MissingRowsCopy&) { return std::nullopt; }

    // The stamp now: outside a run, a look at the store shows the commits of others since. A
    // backend that cannot see others' commits counts every such look as one, so that nothing read
    // before is trusted across a look.
    virtual ChangeStamp stamp() = 0;
    // The stamp as of the last statement, for what that statement read or wrote.
    virtual ChangeStamp lastStamp() const = 0;
    // Whether the one row written since `before` was the only change to the store.
    virtual bool onlyOwnRowSince(const ChangeStamp& before) const = 0;

    // A long run: one transaction for everything written until its end. Runs nest; the outermost
    // begins and ends the transaction. A writing run takes the store's write lock at once (so that
    // it cannot fail half-way for want of it); a reading run takes no lock until its first read and
    // then only a reader's.
    virtual void beginRun(bool reading) = 0;
    // Ends a run; the outermost commits, throwing when the commit fails or the run was undone.
    virtual void commitRun() = 0;
    void endRun() noexcept {
        try {
            commitRun();
        } catch (...) {
        }
    }
    // Ends the outermost run undoing what it wrote.
    virtual void rollbackRun() noexcept = 0;
    // True when the engine rolled the run's transaction back on its own (a full disk, a failed
    // write, a dropped connection): nothing the run wrote will stay.
    virtual bool undone() const = 0;
    virtual bool inRun() const = 0;
};

// Where one database's rows live: SQLite files in its data folder (the default), or a database on a
// server reached through ODBC. The password is a secret: every copy is wiped before its memory is
// given back.
struct StoreLocation {
    enum class Engine { SqliteFiles, Odbc };
    Engine engine = Engine::SqliteFiles;
    // Odbc: "DSN=name" or a driver connection string ("Driver={...};Server=...;Database=..."),
    // never holding a password.
    std::string connection;
    // Odbc: the password the connection needs, held in memory for the session only, never written
    // anywhere and never shown; empty when the data source needs none.
    std::string password;

    StoreLocation() = default;
    StoreLocation(Engine engine, std::string connection, std::string_view password = {})
        : engine(engine), connection(std::move(connection)), password(password) {}
    StoreLocation(const StoreLocation& other) = default;
    // A move copies the password and wipes the source: a short text moved would stay behind in the
    // source's own buffer.
    StoreLocation(StoreLocation&& other)
        : engine(other.engine), connection(std::move(other.connection)), password(other.password) {
        wipe(other.password);
    }
    StoreLocation& operator=(const StoreLocation& other) {
        if (this != &other) {
            engine = other.engine;
            connection = other.connection;
            replaceSecret(password, other.password);
        }
        return *this;
    }
    StoreLocation& operator=(StoreLocation&& other) {
        if (this != &other) {
            engine = other.engine;
            connection = std::move(other.connection);
            replaceSecret(password, other.password);
            wipe(other.password);
        }
        return *this;
    }
    ~StoreLocation() { wipe(password); }
    bool operator==(const StoreLocation&) const = default;
};

// The stores of the process, one per data file or per server connection string: every database
// and dataset that names the same place shares one store (and its transaction) while any holds it.
// A data file is created when missing; with `mustExist` a missing file is an error instead.
std::shared_ptr<Store> openSqliteStore(const std::filesystem::path& file, bool mustExist = false);
// Throws pond::Error when no server backend is built in or the connection fails.
std::shared_ptr<Store> openServerStore(const StoreLocation& location);

// The server backend, where one is built in, makes its stores through this (openServerStore
// shares them, so the opener is called once per connection string while its store lives); a
// later call replaces the opener. Without one, openServerStore refuses every server location.
using ServerStoreOpener = std::function<std::shared_ptr<Store>(const StoreLocation&)>;
void setServerStoreOpener(ServerStoreOpener opener);

} // namespace pond::db
