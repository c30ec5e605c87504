#include "platform/db/odbc/OdbcStore.h"

#include "platform/core/Errors.h"
#include "platform/core/Secret.h"
#include "platform/core/Text.h"
#include "platform/db/odbc/Odbc.h"
#include "platform/db/odbc/ServerSchema.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace pond::db::odbc {

namespace {

// What the server holds of one declared table: its spelling there and its columns', by field.
struct ServerTable {
    // The catalogue's spelling, since generated SQL quotes names and a quoted name must match
    // exactly.
    std::string name;
    std::vector<std::string> columns; // per declared field
    // Set when at least one declared index is unique; insert then asks the server to skip
    // duplicates.
    bool hasUniqueIndex = false;
};

// Chooses how a result column is fetched. Field types not listed are read as text.
Statement::Kind kindOf(const FieldDef& field) {
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Word:
    case FieldType::Logical: return Statement::Kind::Integer;
    case FieldType::Float:
    case FieldType::Decimal: return Statement::Kind::Real;
    default: return Statement::Kind::Text;
    }
}

// The connection string as messages show it: every password attribute left out.
std::string withoutPassword(const std::string& connection) {
    std::string shown;
    size_t start = 0;
    // `<=` lets the last part through when no semicolon follows it; start then becomes size + 1
    // and ends the loop. For example "DSN=a;PWD=b;UID=c" gives "DSN=a;UID=c".
    while (start <= connection.size()) {
        size_t end = connection.find(';', start);
        if (end == std::string::npos)
            end = connection.size();
        std::string part = connection.substr(start, end - start);
        // Keys are compared in lower case and without leading blanks, so " Pwd=x" is recognised
        // too. A part without '=' counts as a key as a whole.
        std::string key = lowerCase(part.substr(0, part.find('=')));
        while (!key.empty() && key.front() == ' ')
            key.erase(0, 1);
        if (key != "pwd" && key != "password" && !part.empty())
            shown += (shown.empty() ? "" : ";") + part;
        start = end + 1;
    }
    return shown;
}

// The connection string with the password added as a braced value (any character allowed, a
// closing brace doubled). The caller wipes the result.
std::string withPassword(const std::string& connection, const std::string& password) {
    // An empty password adds no attribute at all, leaving the connection string as configured.
    // With a password such as a}b the text added is ;PWD={a}}b}.
    std::string full = connection;
    if (password.empty())
        return full;
    full += ";PWD={";
    for (char c : password) {
        full += c;
        if (c == '}')
            full += '}';
    }
    return full + "}";
}

// Binds a value as the server takes it for the field (nullptr: a plain number): a logical as
// the text "true" or "false", since the driver sends no boolean parameter.
void bindValue(Statement& statement, int index, const FieldDef* field, const Value& value) {
    if (field && field->type == FieldType::Logical && std::holds_alternative<std::int64_t>(value))
        statement.bind(index, std::string_view(std::get<std::int64_t>(value) ? "true" : "false"));
    else
        statement.bind(index, value);
}

// Rows a writing run holds back to send many to a statement: one round trip per post is what a run
// on a server spends its time on. Rows of one table writing the same fields go together.
struct HeldGroup {
    std::vector<int> fields;                // the fields written, in declaration order
    std::vector<RowId> rowids;
    std::vector<std::vector<Value>> values; // per row, one per field of `fields`
    std::unordered_map<RowId, size_t> at;   // an update's row: its place in the group
    std::string fullSql;                    // the statement of kHeldRows rows, built once
};

struct HeldTable {
    TableDef def;
    const TableDef* seenAlike = nullptr; // the declaration last found alike, not compared again
    ServerTable names;
    std::string table; // qualified
    std::map<std::vector<int>, HeldGroup> appends, updates;
    std::unordered_set<RowId> appended; // the rows held in `appends`
    // Per index of the table, the keys of the held appends under it when it is unique.
    std::vector<std::unordered_multiset<std::string>> keys;
    std::vector<RowId> ids;             // row numbers taken from the table's sequence, not yet given
    int block = 16;                     // how many to take next
};

// Rows of one statement at most: enough that the round trip no longer counts, few enough that a
// failed batch loses little time and the statements stay few.
constexpr size_t kHeldRows = 100;
constexpr size_t kHeldParameters = 20000; // the server takes at most 65,535 a statement

class OdbcCursor;

class OdbcStore final : public Store {
public:
    explicit OdbcStore(const StoreLocation& location);
    ~OdbcStore() override;

    const std::string& describe() const override { return description_; }
    void checkLayout(const TableDef& table) override;
    void createTable(const TableDef& table) override;
    std::unique_ptr<Cursor> takeCursor(const CursorShape& shape) override;
    void giveBack(std::unique_ptr<Cursor> cursor) override;

    ChangeStamp stamp() override {
        // The server tells no one of others' commits: outside a run every look counts as one.
        if (runDepth_ == 0)
            ++commits_;
        return lastStamp();
    }
    ChangeStamp lastStamp() const override { return {commits_, changes_}; }
    // True when exactly one changed row, and no commit but that write's own, came after `before`.
    // Outside a run a one-row insert takes {commits 4, changes 10} to {5, 11}, which passes; a
    // second insert gives {6, 12}, which does not. Inside a run the commit count must not have
    // moved at all.
    bool onlyOwnRowSince(const ChangeStamp& before) const override {
        // Outside a run the write committed at once, which counts as one commit.
        return before.commits + (runDepth_ > 0 ? 0 : 1) == commits_ && before.changes + 1 == changes_;
    }

    void beginRun(bool reading) override;
    void commitRun() override;
    void rollbackRun() noexcept override;
    bool undone() const override { return undone_; }
    bool inRun() const override { return runDepth_ > 0; }

    // --- for the cursors
    Connection& connection() {
        if (!connection_) {
            // A run whose connection is gone lost its transaction with it, whatever the new one does.
            if (runDepth_ > 0)
                undone_ = true;
            reconnect();
        }
        return *connection_;
    }
    std::uint64_t generation() const { return generation_; }
    const std::string& schema() const { return schema_; }
    void wrote(std::int64_t rows) {
        changes_ += rows;
        if (runDepth_ == 0)
            ++commits_; // each statement outside a run commits on its own
    }

    // Runs `work` (statements of a cursor), turning the driver's failures into messages naming the
    // store, making a dropped connection again, and repeating a read once it is.
    template <class Work>
    auto perform(bool writes, Work&& work) -> decltype(work());

    // --- rows a writing run holds back (HeldTable), sent at the latest when the run ends
    bool holding() const { return runDepth_ > 0 && writingRun_ && !undone_; }
    // Holds an append and gives the row its number; 0 when the row must be written at once (its
    // key equals a held row's under a unique index: the insert then fails alone, as it would).
    RowId holdAppend(const TableDef& def, const ServerTable& names, const std::string& table,
                     const std::vector<Value>& values);
    // Holds an update of fields that are no segment of any index (so no read's order or range
    // changes), merged with a held update of the same row and fields.
    void holdUpdate(const TableDef& def, const ServerTable& names, const std::string& table, RowId rowid,
                    const std::vector<Value>& values, const std::vector<bool>& assigned);
    // Sends what is held of the table: its appends, and its updates too unless `appendsOnly`
    // (reads see held updates through `showHeld`, as they change no order).
    // A reader declaring the table otherwise than the held rows do has everything held sent.
    void sendHeld(const std::string& tableKey, const TableDef& reader, bool appendsOnly = false);
    // A row as read, with the held updates of its fields.
    void showHeld(const std::string& tableKey, StoredRow& row) const;
    // Whether an append held for the table passes `matches` (given the fields written and their
    // values; a field left out is empty).
    bool holdsAppend(const std::string& tableKey, const TableDef& reader,
                     const std::function<bool(const std::vector<int>&, const std::vector<Value>&)>& matches) const;


private:
    // What the server holds of a table, as found in its catalogue once per connection.
    struct PresentTable {
        // Both names are as the catalogue spells them. The columns are all those found, in no
        // particular order; serverTable() picks the declared ones from them.
        std::string name;
        std::vector<std::string> columns;
    };
    ServerTable serverTable(const TableDef& table);
    void connect();
    void reconnect();
    // Throws, but returns after a lost connection made again when a read may be repeated: it must
    // not be declared noreturn, or the compiler may drop the repeat.
    void failed(const Failure& failure, bool writes, bool afterRetry);
    void endTransaction(bool commit);
    void sendAllHeld();
    void clearHeld() noexcept {
        held_.clear();
        lastHeld_ = nullptr;
    }
    // The table's held rows, declared as `def`: what was held under another declaration is sent.
    HeldTable& heldFor(const TableDef& def, const ServerTable& names, const std::string& table);
    void sendGroup(HeldTable& held, HeldGroup& group, bool appends);
    void sendRows(const HeldTable& held, const HeldGroup& group, const std::string& sql, size_t first, size_t rows);
    Statement& heldStatement(const std::string& sql);
    std::vector<RowId> takeRowNumbers(const std::string& table, int count);
    // Lets go of the connection without freeing it: the cursors' statements on it are freed first,
    // when they find it gone (a statement freed after its connection corrupts the driver's memory).
    void retireConnection() noexcept;

    Environment environment_;
    std::string connection_string_;
    std::string password_;
    std::string description_;
    std::unique_ptr<Connection> connection_;
    std::vector<std::unique_ptr<Connection>> retired_; // lost, freed with the store
    std::uint64_t generation_ = 0;
    std::string schema_;
    std::map<std::string, PresentTable> tables_; // by lower-case name
    std::map<std::string, std::vector<std::unique_ptr<Cursor>>> idle_;
    int runDepth_ = 0;
    bool writingRun_ = false;
    bool undone_ = false;
    std::unordered_map<std::string, HeldTable> held_; // by lower-case table name
    HeldTable* lastHeld_ = nullptr;                    // the one last held for, while held_ keeps it
    std::vector<int> fieldsWritten_;                   // scratch of holdAppend
    std::unordered_map<std::string, std::unique_ptr<Statement>> heldStatements_; // by SQL
    std::uint64_t heldGeneration_ = 0;
    // With changes_ this forms the stamp. Neither is ever lowered, not even by a rollback, so a
    // rolled-back run also shows as a change.
    std::uint64_t commits_ = 0;
    std::int64_t changes_ = 0;
};

class OdbcCursor final : public Cursor {
public:
    OdbcCursor(OdbcStore& store, CursorShape shape, const ServerTable& names);
    const CursorShape& shape() const { return shape_; }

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
    // A statement with its parameters' values, bound once it is prepared.
    struct Query {
        std::string sql;
        std::vector<std::pair<const FieldDef*, Value>> parameters; // field nullptr: a plain number
        // Values are bound by position, so they must be added in the order in which their `?`
        // appears in the finished SQL.
        void add(const FieldDef* field, Value value) { parameters.emplace_back(field, std::move(value)); }
    };
    // `readsRows`: the query selects whole rows (selectSql), read into bound columns.
    Statement& run(const Query& query, bool readsRows = false);
    // Appends up to `limit` rows of the query to `rows` from `used` on.
    void fetchRows(const Query& query, int limit, std::vector<StoredRow>& rows, size_t& used);
    void readInto(Statement& statement, StoredRow& row);
    bool fetchOne(const Query& query, StoredRow& row);

    const FieldDef& segmentField(int segment) const;
    bool segmentFolds(int segment) const;
    std::string segmentSql(int segment) const;
    // `segment <op> ?`, the value folded like the segment.
    std::string compareSql(int segment, const char* op) const;
    // `byRowNumber`: rows of equal keys follow by row number; not needed where no two rows read
    // have one key (see keyOrdersAlone), and the server then sorts nothing beyond its index.
    std::string orderSql(ReadDirection direction, bool byRowNumber = true) const;
    // Whether the rows past `from` in `direction` have keys of their own under the order: a unique
    // index, the rows read forward from a key with no empty segment, and but one segment left
    // free by the filter (a row past one with a later segment empty could share its key).
    bool keyOrdersAlone(const StoredRow& from, ReadDirection direction) const;
    std::string selectSql() const;
    // The filter's condition, or none; adds its value to the query.
    void addFilter(std::vector<std::string>& conditions, Query& query) const;
    static std::string whereSql(const std::vector<std::string>& conditions);
    // The rows past `from` in `direction` are the union of ranges, nearest first: `each` gets them
    // as conditions with their values, until it returns false.
    void forEachRange(const StoredRow& from, ReadDirection direction,
                      const std::function<bool(const std::vector<std::string>&, const Query&)>& each);
    const Value& segmentValue(const StoredRow& row, int segment) const;

    OdbcStore& store_;
    CursorShape shape_;
    ServerTable names_;
    std::string tableKey_;        // lower-case name, as the store holds rows back by
    std::string table_;           // qualified name
    // The SQL of the statements run per row, built once: by the empty segments of a key looked
    // up, by the fields an update writes.
    std::vector<int> columns_;    // the fields read, by position: those of the shape and the order's segments
    std::vector<Statement::BoundColumn> rowColumns_; // of a row read: the row number, then each of columns_
    bool uniqueOrder_ = false;    // the order's index allows no two rows one key
    std::string insertSql_, eraseSql_, readRowSql_[2], countSql_[2]; // [1]: the filter is empty
    std::map<std::vector<bool>, std::string> findKeySql_, updateSql_;
    std::map<std::pair<int, bool>, std::string> locateSql_; // by field and whether the value is empty
    // Empty when the order is by row number alone.
    std::vector<int> segments_;   // field positions of the order
    bool foldOrder_ = false;      // the order's index ignores case
    // Has an effect only if the shape is filtered. It then fixes the first segment, and an empty
    // value selects the rows where that segment is null.
    Value filter_;
    // Prepared statements by their SQL text, valid for one generation of the store's connection.
    std::unordered_map<std::string, std::unique_ptr<Statement>> statements_;
    // Starts at 0, which no connected store has, so the first run() always takes over the store's
    // number.
    std::uint64_t generation_ = 0;
};

// ---------------------------------------------------------------- the store

OdbcStore::OdbcStore(const StoreLocation& location)
    : connection_string_(location.connection), description_("the data source " + withoutPassword(location.connection)) {
    // The password must be in place before connect(), which adds it to the connection string.
    replaceSecret(password_, location.password);
    connect();
}

OdbcStore::~OdbcStore() {
    idle_.clear();
    heldStatements_.clear();
    connection_.reset();
    retired_.clear();
    wipe(password_);
}

void OdbcStore::connect() {
    std::string full = withPassword(connection_string_, password_);
    try {
        connection_ = std::make_unique<Connection>(environment_, std::move(full));
    } catch (const Failure& failure) {
        wipe(full);
        throw Failure("Cannot connect to " + description_ + ": " + failure.what(), failure.sqlState());
    }
    wipe(full);
    // Counted as soon as the connection exists, before the schema is known, so no statement of an
    // earlier connection can pass as current.
    ++generation_;
    Statement current(*connection_, "SELECT current_schema()");
    current.execute();
    // current_schema() yields null when no schema on the search path exists. The Datum then holds
    // no string, and the check below reports it.
    Datum name = current.fetch() ? current.column(0, Statement::Kind::Text) : Datum{};
    current.closeCursor();
    if (!std::holds_alternative<std::string>(name))
        throw Error("The database of " + description_ + " has none of the schemas its search path names");
    schema_ = std::get<std::string>(name);
}

void OdbcStore::retireConnection() noexcept {
    if (!connection_)
        return;
    ++generation_; // the cursors prepare their statements again
    try {
        retired_.push_back(std::move(connection_));
    } catch (...) {
        connection_.reset();
    }
}

void OdbcStore::reconnect() {
    retireConnection();
    tables_.clear();
    try {
        connect();
    } catch (const Error& error) {
        connection_.reset(); // made just now: no statement of a cursor is on it
        throw Error(std::string("The connection to the database server was lost and could not be made again. ") +
                    error.what());
    }
    if (runDepth_ > 0)
        connection_->setAutoCommit(false);
}

void OdbcStore::failed(const Failure& failure, bool writes, bool afterRetry) {
    if (!failure.connectionLost())
        throw Failure("In " + description_ + ": " + failure.what(), failure.sqlState());
    bool inRun = runDepth_ > 0;
    // The server undid the run's transaction with the session: the run knows so before anything
    // else is tried, also when the connection cannot be made again.
    if (inRun)
        undone_ = true;
    reconnect();
    if (inRun) {
        throw Failure("The connection to " + description_ +
                          " was lost and has been made again; the server undid every change of the run in progress.",
                      failure.sqlState());
    }
    if (writes || afterRetry)
        throw Failure("The connection to " + description_ +
                          " was lost and has been made again; the last change may not have been saved. Check it and try again.",
                      failure.sqlState());
}

// Calls `work` until it succeeds or failed() throws, which allows at most one repeat. `work` may
// thus run twice and must start from scratch each time: the callers reset their counters and row
// lists inside it and fetch statements through run(), as those of the old connection are no longer
// usable.
template <class Work>
auto OdbcStore::perform(bool writes, Work&& work) -> decltype(work()) {
    for (int attempt = 0;; ++attempt) {
        try {
            return work();
        } catch (const Failure& failure) {
            if (!failure.connectionLost() && runDepth_ > 0 && !undone_) {
                // The server has aborted the whole transaction: end it so the run's later
                // statements work, and tell the run's end that it was undone.
                undone_ = true;
                connection_->rollback();
            }
            failed(failure, writes, attempt > 0); // throws unless a read may be repeated
        }
    }
}

ServerTable OdbcStore::serverTable(const TableDef& table) {
    std::string key = lowerCase(table.name);
    auto found = tables_.find(key);
    if (found == tables_.end()) {
        PresentTable present;
        perform(false, [&] {
            Statement tables(connection(), "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                           "CAST(? AS varchar) AND lower(table_name) = lower(CAST(? AS varchar))");
            tables.bind(1, std::string_view(schema_));
            tables.bind(2, std::string_view(table.name));
            tables.execute();
            if (!tables.fetch())
                throw Error(describe() + " holds no table " + table.name + " (schema " + schema_ + ")", ErrorKind::missing);
            present.name = std::get<std::string>(tables.column(0, Statement::Kind::Text));
            tables.closeCursor();
            Statement columns(connection(), "SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                            "CAST(? AS varchar) AND table_name = CAST(? AS varchar)");
            columns.bind(1, std::string_view(schema_));
            columns.bind(2, std::string_view(present.name));
            columns.execute();
            while (columns.fetch())
                present.columns.push_back(std::get<std::string>(columns.column(0, Statement::Kind::Text)));
            return 0;
        });
        found = tables_.emplace(key, std::move(present)).first;
    }
    const PresentTable& present = found->second;
    auto column = [&](const std::string& field) -> std::string {
        for (const std::string& name : present.columns)
            if (equalsIgnoringCase(name, field))
                return name;
        throw Error("Table " + table.name + " in " + describe() + " has no field " + field);
    };
    column(kRowNumberColumn);
    ServerTable names;
    names.name = present.name;
    for (const FieldDef& field : table.fields)
        names.columns.push_back(column(field.name));
    for (const IndexDef& index : table.indexes)
        names.hasUniqueIndex = names.hasUniqueIndex || index.unique;
    return names;
}

// Throws if the table, its row number column or a declared field is missing. Column types are not
// compared, and extra columns on the server are accepted.
void OdbcStore::checkLayout(const TableDef& table) { serverTable(table); }

void OdbcStore::createTable(const TableDef& table) {
    perform(true, [&] {
        // The statements for the schema run before those for the table, one by one.
        for (const std::string& sql : createSchemaStatements(schema_))
            connection().execute(sql);
        for (const std::string& sql : createStatements(schema_, table))
            connection().execute(sql);
        return 0;
    });
    // The next serverTable() call then reads the new table from the catalogue instead of an entry
    // cached earlier.
    tables_.erase(lowerCase(table.name));
}

namespace {
std::string shapeKey(const CursorShape& shape) {
    std::string key = lowerCase(shape.table.name) + "/" + std::to_string(shape.order) + (shape.filtered ? "/f" : "") +
                      "/" + std::to_string(shape.table.fields.size());
    if (!shape.fields.empty()) {
        key += '/'; // the fields read: a cursor reads the same columns for its next dataset
        for (size_t i = 0; i < shape.table.fields.size(); ++i)
            key += i < shape.fields.size() && shape.fields[i] ? '+' : '-';
    }
    return key;
}
} // namespace

// Prefers an idle cursor of the same shape, which keeps its prepared statements and saves the
// catalogue check. Its filter is cleared so that the previous user's value cannot carry over.
std::unique_ptr<Cursor> OdbcStore::takeCursor(const CursorShape& shape) {
    auto& idle = idle_[shapeKey(shape)];
    if (!idle.empty()) {
        std::unique_ptr<Cursor> cursor = std::move(idle.back());
        idle.pop_back();
        cursor->setFilter({});
        return cursor;
    }
    return std::make_unique<OdbcCursor>(*this, shape, serverTable(shape.table));
}

// Accepts only cursors that came from takeCursor(), as the cast does not check the type. A null
// pointer is ignored.
void OdbcStore::giveBack(std::unique_ptr<Cursor> cursor) {
    if (!cursor)
        return;
    auto* odbc = static_cast<OdbcCursor*>(cursor.get());
    idle_[shapeKey(odbc->shape())].push_back(std::move(cursor));
}

void OdbcStore::beginRun(bool reading) {
    if (runDepth_++ > 0)
        return;
    undone_ = false;
    writingRun_ = !reading;
    clearHeld();
    try {
        connection().setAutoCommit(false);
    } catch (const Failure& failure) {
        runDepth_ = 0;
        if (failure.connectionLost()) {
            reconnect();
            connection_->setAutoCommit(false);
            runDepth_ = 1;
            return;
        }
        throw Failure("In " + description_ + ": " + failure.what(), failure.sqlState());
    }
}

void OdbcStore::endTransaction(bool commit) {
    if (!connection_) {
        // The transaction went with the connection: nothing of it reached the server's disk.
        if (commit)
            throw Error("The connection to " + description_ + " was lost; the server undid every change of the run");
        return;
    }
    if (commit) {
        try {
            connection_->commit();
        } catch (const Failure& failure) {
            // A COMMIT the server refused (a deferred constraint) has ended the transaction undone;
            // the connection goes back to committing each statement on its own, or is made again.
            if (!failure.connectionLost()) {
                try {
                    connection_->rollback();
                    connection_->setAutoCommit(true);
                } catch (...) {
                    retireConnection();
                }
            }
            throw;
        }
    } else {
        connection_->rollback();
    }
    connection_->setAutoCommit(true);
}

void OdbcStore::commitRun() {
    if (runDepth_ == 0)
        return;
    if (--runDepth_ > 0)
        return;
    // The rows held back go first; a batch the server refuses undoes the run.
    std::string refused;
    try {
        sendAllHeld();
    } catch (const Error& error) {
        refused = error.what();
        undone_ = true;
    }
    clearHeld();
    ++commits_;
    bool wasUndone = undone_;
    try {
        endTransaction(!wasUndone);
    } catch (const Failure& failure) {
        undone_ = true;
        try {
            failed(failure, true, true);
        } catch (const Failure&) {
        }
        throw Failure("In " + description_ + ": the run's changes could not be committed and were undone: " +
                          failure.what(),
                      failure.sqlState());
    }
    if (!refused.empty())
        throw Error(refused);
    if (wasUndone)
        throw Error("In " + description_ + ": an error made the server undo the run; none of its changes were kept");
}

void OdbcStore::rollbackRun() noexcept {
    if (runDepth_ == 0)
        return;
    runDepth_ = 0;
    ++commits_;
    clearHeld();
    try {
        endTransaction(false);
    } catch (...) {
        retireConnection(); // made again by the next statement
    }
}

// ---------------------------------------------------------------- rows held back

namespace {
// A row's key under a unique index as one text (letter case folded where the index ignores it),
// so that keys equal as the server compares them are equal texts; none when a segment is empty
// (the server lets empty keys repeat).
std::optional<std::string> uniqueKeyOf(const IndexDef& index, const std::function<const Value&(int)>& valueOf) {
    std::string key;
    for (int segment : index.segments) {
        const Value& value = valueOf(segment);
        if (isNull(value))
            return std::nullopt;
        if (const auto* text = std::get_if<std::string>(&value)) {
            key += 's';
            key += index.ignoreCase ? lowerCase(*text) : *text;
        } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
            key += 'i' + std::to_string(*number);
        } else {
            double real = std::get<double>(value);
            key += 'd';
            key.append(reinterpret_cast<const char*>(&real), sizeof real);
        }
        key += '\0'; // held texts hold no zero byte
    }
    return key;
}

// Whether two declarations of a table place the same fields at the same positions.
bool sameLayout(const TableDef& a, const TableDef& b) {
    if (a.fields.size() != b.fields.size())
        return false;
    for (size_t i = 0; i < a.fields.size(); ++i)
        if (a.fields[i].type != b.fields[i].type || !equalsIgnoringCase(a.fields[i].name, b.fields[i].name))
            return false;
    return true;
}
} // namespace

HeldTable& OdbcStore::heldFor(const TableDef& def, const ServerTable& names, const std::string& table) {
    if (lastHeld_ && lastHeld_->seenAlike == &def)
        return *lastHeld_; // the same cursor's declaration as the last row held: the common case
    const std::string key = lowerCase(def.name);
    auto found = held_.find(key);
    if (found == held_.end()) {
        lastHeld_ = &held_.emplace(key, HeldTable{def, &def, names, table, {}, {}, {}, {}, {}, 16}).first->second;
        return *lastHeld_;
    }
    HeldTable& held = found->second;
    lastHeld_ = &held;
    if (held.seenAlike != &def && !sameLayout(held.def, def)) {
        sendHeld(key, def);
        held.def = def;
        held.names = names;
        held.appends.clear();
        held.updates.clear();
        held.keys.clear();
    }
    held.seenAlike = &def;
    return held;
}

Statement& OdbcStore::heldStatement(const std::string& sql) {
    if (heldGeneration_ != generation_) {
        heldStatements_.clear(); // prepared on a connection that is gone
        heldGeneration_ = generation_;
    }
    auto& statement = heldStatements_[sql];
    if (!statement)
        statement = std::make_unique<Statement>(connection(), sql);
    return *statement;
}

std::vector<RowId> OdbcStore::takeRowNumbers(const std::string& table, int count) {
    // The numbers come from the sequence the server numbers the table's rows by, so they are the
    // table's own whoever else appends; one round trip for the lot.
    // The table's name is ours (the dictionary's and the server's spelling, quoted), written as a
    // literal with its quotes doubled.
    std::string literal = "'";
    for (char c : table)
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    // The sequence is found once per statement (in a subquery of one row), not once per number.
    const std::string sql = "SELECT string_agg(CAST(nextval(s.pond_sequence) AS varchar), ',') FROM (SELECT "
                            "CAST(pg_get_serial_sequence(" + literal + ", '" + std::string(kRowNumberColumn) +
                            "') AS regclass) AS pond_sequence OFFSET 0) AS s CROSS JOIN generate_series(1, CAST(? AS integer))";
    std::string numbers = perform(true, [&] {
        Statement& statement = heldStatement(sql);
        statement.bind(1, std::int64_t{count});
        statement.execute();
        Datum listed = statement.fetch() ? statement.column(0, Statement::Kind::Text) : Datum{};
        statement.closeCursor();
        if (!std::holds_alternative<std::string>(listed))
            throw Error("In " + description_ + ": the server gave no row numbers for " + table);
        return std::get<std::string>(listed);
    });
    std::vector<RowId> ids;
    size_t start = 0;
    while (start < numbers.size()) {
        size_t end = numbers.find(',', start);
        if (end == std::string::npos)
            end = numbers.size();
        ids.push_back(std::stoll(numbers.substr(start, end - start)));
        start = end + 1;
    }
    return ids;
}

RowId OdbcStore::holdAppend(const TableDef& def, const ServerTable& names, const std::string& table,
                            const std::vector<Value>& values) {
    HeldTable& held = heldFor(def, names, table);
    auto valueAt = [&](size_t field) -> const Value& {
        static const Value none;
        return field < values.size() ? values[field] : none;
    };
    // A key a held row has already under a unique index: the server would refuse the whole batch,
    // where the row alone is to fail.
    held.keys.resize(def.indexes.size());
    std::vector<std::optional<std::string>> keys(def.indexes.size());
    for (size_t i = 0; i < def.indexes.size(); ++i) {
        if (!def.indexes[i].unique)
            continue;
        keys[i] = uniqueKeyOf(def.indexes[i], [&](int field) -> const Value& { return valueAt(static_cast<size_t>(field)); });
        if (keys[i] && held.keys[i].count(*keys[i]))
            return 0;
    }
    if (held.ids.empty()) {
        held.ids = takeRowNumbers(table, held.block);
        held.block = std::min(held.block * 2, 1024);
        std::reverse(held.ids.begin(), held.ids.end());
    }
    RowId rowid = held.ids.back();
    held.ids.pop_back();
    // Empty fields are left out of the statement: the server writes them empty.
    std::vector<int>& fields = fieldsWritten_;
    fields.clear();
    std::vector<Value> written;
    written.reserve(def.fields.size());
    for (size_t i = 0; i < def.fields.size(); ++i) {
        if (isNull(valueAt(i)))
            continue;
        fields.push_back(static_cast<int>(i));
        written.push_back(valueAt(i));
    }
    auto place = held.appends.find(fields);
    if (place == held.appends.end())
        place = held.appends.emplace(fields, HeldGroup{fields, {}, {}, {}, {}}).first;
    HeldGroup& group = place->second;
    group.rowids.push_back(rowid);
    group.values.push_back(std::move(written));
    held.appended.insert(rowid);
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i])
            held.keys[i].insert(std::move(*keys[i]));
    if (group.rowids.size() * (fields.size() + 1) >= kHeldParameters || group.rowids.size() >= kHeldRows)
        sendGroup(held, group, true);
    return rowid;
}

void OdbcStore::holdUpdate(const TableDef& def, const ServerTable& names, const std::string& table, RowId rowid,
                           const std::vector<Value>& values, const std::vector<bool>& assigned) {
    const std::string key = lowerCase(def.name);
    HeldTable& held = heldFor(def, names, table);
    if (held.appended.count(rowid))
        sendHeld(key, def, true); // the row must be there for its update to find it
    std::vector<int> fields;
    std::vector<Value> written;
    for (size_t i = 0; i < def.fields.size() && i < assigned.size(); ++i) {
        if (!assigned[i])
            continue;
        fields.push_back(static_cast<int>(i));
        written.push_back(values.at(i));
    }
    for (auto& [others, group] : held.updates) {
        if (others != fields && group.at.count(rowid)) {
            sendHeld(key, def); // the row's earlier update, of other fields, goes first
            break;
        }
    }
    HeldGroup& group = held.updates[fields];
    group.fields = fields;
    if (auto place = group.at.find(rowid); place != group.at.end()) {
        group.values[place->second] = std::move(written);
        return;
    }
    group.at.emplace(rowid, group.rowids.size());
    group.rowids.push_back(rowid);
    group.values.push_back(std::move(written));
    if (group.rowids.size() * (fields.size() + 1) >= kHeldParameters || group.rowids.size() >= kHeldRows)
        sendGroup(held, group, false);
}

void OdbcStore::showHeld(const std::string& tableKey, StoredRow& row) const {
    if (held_.empty())
        return;
    auto found = held_.find(tableKey);
    if (found == held_.end())
        return;
    for (const auto& [fields, group] : found->second.updates) {
        auto place = group.at.find(row.rowid);
        if (place == group.at.end())
            continue;
        for (size_t i = 0; i < fields.size(); ++i)
            if (static_cast<size_t>(fields[i]) < row.values.size())
                row.values[static_cast<size_t>(fields[i])] = group.values[place->second][i];
    }
}

bool OdbcStore::holdsAppend(const std::string& tableKey, const TableDef& reader,
                            const std::function<bool(const std::vector<int>&, const std::vector<Value>&)>& matches) const {
    if (held_.empty())
        return false;
    auto found = held_.find(tableKey);
    if (found == held_.end())
        return false;
    if (!sameLayout(found->second.def, reader))
        return true;
    for (const auto& [fields, group] : found->second.appends)
        for (const std::vector<Value>& row : group.values)
            if (matches(fields, row))
                return true;
    return false;
}

void OdbcStore::sendHeld(const std::string& tableKey, const TableDef& reader, bool appendsOnly) {
    if (held_.empty())
        return;
    auto found = held_.find(tableKey);
    if (found == held_.end())
        return;
    HeldTable& held = found->second;
    if (appendsOnly && !sameLayout(held.def, reader))
        appendsOnly = false; // its held updates could not be shown in the rows it reads
    for (auto& [fields, group] : held.appends)
        sendGroup(held, group, true);
    if (!appendsOnly)
        for (auto& [fields, group] : held.updates)
            sendGroup(held, group, false);
}

void OdbcStore::sendAllHeld() {
    // Appends before updates: an update may find a row appended in the same run.
    for (auto& [key, held] : held_)
        for (auto& [fields, group] : held.appends)
            sendGroup(held, group, true);
    for (auto& [key, held] : held_)
        for (auto& [fields, group] : held.updates)
            sendGroup(held, group, false);
}

void OdbcStore::sendRows(const HeldTable& held, const HeldGroup& group, const std::string& sql, size_t first,
                         size_t rows) {
    std::int64_t written = perform(true, [&] {
        Statement& statement = heldStatement(sql);
        int index = 1;
        for (size_t row = first; row < first + rows; ++row) {
            statement.bind(index++, group.rowids[row]);
            for (size_t i = 0; i < group.fields.size(); ++i)
                bindValue(statement, index++, &held.def.fields[static_cast<size_t>(group.fields[i])], group.values[row][i]);
        }
        statement.execute();
        return statement.rowsAffected();
    });
    if (written != static_cast<std::int64_t>(rows)) {
        // A row the run changed was deleted by another user meanwhile.
        undone_ = true;
        connection_->rollback();
        throw Error("In " + description_ + ": a row of table " + held.def.name +
                    " that the run changed was deleted by another user");
    }
}

void OdbcStore::sendGroup(HeldTable& held, HeldGroup& group, bool appends) {
    if (group.rowids.empty())
        return;
    if (undone_) {
        // The run is undone already: nothing it holds can be kept.
        if (appends) {
            held.appended.clear();
            held.keys.clear();
        }
        group.rowids.clear();
        group.values.clear();
        group.at.clear();
        return;
    }
    const std::string rowNumber = quotedName(kRowNumberColumn);
    size_t sent = 0;
    try {
        while (sent < group.rowids.size()) {
            const size_t rows = std::min(group.rowids.size() - sent, kHeldRows);
            const bool full = rows == kHeldRows;
            if (full && !group.fullSql.empty()) {
                sendRows(held, group, group.fullSql, sent, rows);
                sent += rows;
                continue;
            }
            std::string tuple = "(CAST(? AS bigint)";
            for (int field : group.fields)
                tuple += ", " + parameterExpression(held.def.fields[static_cast<size_t>(field)]);
            tuple += ")";
            std::string tuples = tuple;
            for (size_t i = 1; i < rows; ++i)
                tuples += ", " + tuple;
            std::string sql;
            if (appends) {
                std::string columns = rowNumber;
                for (int field : group.fields)
                    columns += ", " + quotedName(held.names.columns[static_cast<size_t>(field)]);
                sql = "INSERT INTO " + held.table + " (" + columns + ") OVERRIDING SYSTEM VALUE VALUES " + tuples;
            } else {
                std::string set, aliases = "pond_row";
                for (size_t i = 0; i < group.fields.size(); ++i) {
                    std::string alias = "pond_" + std::to_string(i);
                    set += (i ? ", " : "") + quotedName(held.names.columns[static_cast<size_t>(group.fields[i])]) +
                           " = v." + alias;
                    aliases += ", " + alias;
                }
                sql = "UPDATE " + held.table + " AS r SET " + set + " FROM (VALUES " + tuples + ") AS v(" + aliases +
                      ") WHERE r." + rowNumber + " = v.pond_row";
            }
            if (full)
                group.fullSql = sql;
            sendRows(held, group, sql, sent, rows);
            sent += rows;
        }
    } catch (const Error& error) {
        std::string message = std::string(error.what()) + " (the rows of table " + held.def.name +
                              " held back for one statement were not written, and the server undid every change of "
                              "the run in progress)";
        clearHeld(); // `held` and `group` with it
        throw Error(message);
    }
    if (appends) {
        for (RowId rowid : group.rowids)
            held.appended.erase(rowid);
        for (size_t i = 0; i < held.keys.size() && i < held.def.indexes.size(); ++i) {
            if (!held.def.indexes[i].unique)
                continue;
            for (const std::vector<Value>& row : group.values) {
                auto key = uniqueKeyOf(held.def.indexes[i], [&](int field) -> const Value& {
                    static const Value none;
                    auto place = std::find(group.fields.begin(), group.fields.end(), field);
                    return place == group.fields.end() ? none : row[static_cast<size_t>(place - group.fields.begin())];
                });
                if (key)
                    if (auto found = held.keys[i].find(*key); found != held.keys[i].end())
                        held.keys[i].erase(found);
            }
        }
    }
    group.rowids.clear();
    group.values.clear();
    group.at.clear();
}

// ---------------------------------------------------------------- the cursor

OdbcCursor::OdbcCursor(OdbcStore& store, CursorShape shape, const ServerTable& names)
    : store_(store), shape_(std::move(shape)), names_(names), tableKey_(lowerCase(shape_.table.name)),
      table_(qualifiedName(store.schema(), names.name)) {
    if (shape_.order >= 0) {
        const IndexDef& index = shape_.table.indexes.at(static_cast<size_t>(shape_.order));
        segments_ = index.segments;
        foldOrder_ = index.ignoreCase;
    }
    if (shape_.filtered && segments_.empty())
        throw Error("A filtered cursor of " + shape_.table.name + " needs an index order");
    // Only the fields the shape reads, and always the order's segments: the next window starts
    // from them. A row the Table needs whole it reads by row number through a cursor of its own.
    rowColumns_.push_back({Statement::Kind::Integer, 0});
    for (size_t i = 0; i < shape_.table.fields.size(); ++i) {
        const FieldDef& field = shape_.table.fields[i];
        bool segment = std::find(segments_.begin(), segments_.end(), static_cast<int>(i)) != segments_.end();
        if (!shape_.fields.empty() && !segment && !(i < shape_.fields.size() && shape_.fields[i]))
            continue;
        int length = field.type == FieldType::String ? field.size
                     : field.type == FieldType::Date ? 10
                     : field.type == FieldType::Time ? 8
                                                     : 0;
        columns_.push_back(static_cast<int>(i));
        rowColumns_.push_back({kindOf(field), length});
    }
    // A look-up of the whole of a unique key finds one row at most: no order to ask the server for.
    if (shape_.order >= 0)
        uniqueOrder_ = shape_.table.indexes.at(static_cast<size_t>(shape_.order)).unique;
}

// `segment` counts within the order, not within the table: with segments_ {3, 1}, segment 0 is
// field 3.
const FieldDef& OdbcCursor::segmentField(int segment) const {
    return shape_.table.fields[static_cast<size_t>(segments_[static_cast<size_t>(segment)])];
}

// Case is ignored for String segments only; other types are compared as they are, even in an index
// that ignores case.
bool OdbcCursor::segmentFolds(int segment) const {
    return foldOrder_ && segmentField(segment).type == FieldType::String;
}

// The segment as conditions and ORDER BY both write it. The two must agree, or rows would be
// sorted by one rule and continued by another.
std::string OdbcCursor::segmentSql(int segment) const {
    const std::string& column = names_.columns[static_cast<size_t>(segments_[static_cast<size_t>(segment)])];
    if (segmentFolds(segment))
        return quotedName(store_.schema()) + ".pond_fold(" + quotedName(column) + ")";
    return quotedName(column);
}

std::string OdbcCursor::compareSql(int segment, const char* op) const {
    std::string parameter = parameterExpression(segmentField(segment));
    if (segmentFolds(segment))
        parameter = quotedName(store_.schema()) + ".pond_fold(" + parameter + ")";
    return segmentSql(segment) + " " + op + " " + parameter;
}

std::string OdbcCursor::orderSql(ReadDirection direction, bool byRowNumber) const {
    bool backward = direction == ReadDirection::Backward;
    std::string sql = " ORDER BY ";
    for (size_t i = 0; i < segments_.size(); ++i)
        sql += segmentSql(static_cast<int>(i)) + (backward ? " DESC NULLS LAST, " : " NULLS FIRST, ");
    if (!byRowNumber && !segments_.empty())
        return sql.substr(0, sql.size() - 2);
    return sql + quotedName(kRowNumberColumn) + (backward ? " DESC" : "");
}

bool OdbcCursor::keyOrdersAlone(const StoredRow& from, ReadDirection direction) const {
    const int segmentCount = static_cast<int>(segments_.size());
    const int free = segmentCount - (shape_.filtered ? 1 : 0);
    if (!uniqueOrder_ || direction != ReadDirection::Forward || free > 1 || segmentCount == 0)
        return false;
    if (shape_.filtered && isNull(filter_))
        return false;
    for (int s = 0; s < segmentCount; ++s)
        if (isNull(segmentValue(from, s)))
            return false;
    return true;
}

std::string OdbcCursor::selectSql() const {
    std::string sql = "SELECT " + quotedName(kRowNumberColumn);
    for (int field : columns_)
        sql += ", " + quotedName(names_.columns[static_cast<size_t>(field)]);
    return sql + " FROM " + table_;
}

// An empty filter needs IS NULL, since `= NULL` is never true in SQL. That form has no marker, so
// no value is added. Callers must place the condition and its value in step with their own.
void OdbcCursor::addFilter(std::vector<std::string>& conditions, Query& query) const {
    if (!shape_.filtered)
        return;
    if (isNull(filter_)) {
        conditions.push_back(segmentSql(0) + " IS NULL");
    } else {
        conditions.push_back(compareSql(0, "="));
        query.add(&segmentField(0), filter_);
    }
}

std::string OdbcCursor::whereSql(const std::vector<std::string>& conditions) {
    std::string sql;
    for (size_t i = 0; i < conditions.size(); ++i)
        sql += (i ? " AND " : " WHERE ") + conditions[i];
    return sql;
}

// In a filtered cursor the first segment comes from the filter, not from the row, so reading from
// a row stays within the filter whatever that row holds.
const Value& OdbcCursor::segmentValue(const StoredRow& row, int segment) const {
    if (segment == 0 && shape_.filtered)
        return filter_;
    return row.values.at(static_cast<size_t>(segments_[static_cast<size_t>(segment)]));
}

Statement& OdbcCursor::run(const Query& query, bool readsRows) {
    if (generation_ != store_.generation()) {
        statements_.clear(); // prepared on a connection that is gone
        generation_ = store_.generation();
    }
    auto& statement = statements_[query.sql];
    if (!statement) {
        statement = std::make_unique<Statement>(store_.connection(), query.sql);
        if (readsRows)
            statement->bindColumns(rowColumns_);
    }
    int index = 1;
    for (const auto& [field, value] : query.parameters)
        bindValue(*statement, index++, field, value);
    statement->execute();
    return *statement;
}

void OdbcCursor::readInto(Statement& statement, StoredRow& row) {
    row.rowid = std::get<std::int64_t>(statement.column(0, Statement::Kind::Integer));
    row.startRead(shape_.table.fields.size(), columns_);
    for (size_t column = 0; column < columns_.size(); ++column) {
        auto field = static_cast<size_t>(columns_[column]);
        Value value = statement.column(static_cast<int>(column + 1), kindOf(shape_.table.fields[field]));
        if (auto* text = std::get_if<std::string>(&value); text && text->empty())
            value = {};
        row.values[field] = std::move(value);
    }
    store_.showHeld(tableKey_, row);
}

void OdbcCursor::fetchRows(const Query& query, int limit, std::vector<StoredRow>& rows, size_t& used) {
    Statement& statement = run(query, true);
    while (statement.fetch()) {
        if (used == rows.size())
            rows.emplace_back();
        readInto(statement, rows[used++]);
    }
    (void)limit;
}

bool OdbcCursor::fetchOne(const Query& query, StoredRow& row) {
    return store_.perform(false, [&] {
        Statement& statement = run(query, true);
        bool found = statement.fetch();
        if (found)
            readInto(statement, row);
        statement.closeCursor();
        return found;
    });
}

void OdbcCursor::readEnd(ReadDirection direction, int limit, std::vector<StoredRow>& rows) {
    store_.sendHeld(tableKey_, shape_.table, true);
    Query query;
    std::vector<std::string> conditions;
    addFilter(conditions, query);
    query.sql = selectSql() + whereSql(conditions) + orderSql(direction) + " LIMIT ?";
    query.add(nullptr, std::int64_t{limit});
    store_.perform(false, [&] {
        size_t used = 0;
        fetchRows(query, limit, rows, used);
        rows.resize(used);
        return 0;
    });
}

// Ranges do not overlap, so readFrom can join them and countBefore can add them up. For segments
// (A, B) and a row (5, 3) with number 10, backward gives in turn: A=5, B=3, number<10; A=5, B<3;
// A=5, B null; A<5; A null.
void OdbcCursor::forEachRange(const StoredRow& from, ReadDirection direction,
                              const std::function<bool(const std::vector<std::string>&, const Query&)>& each) {
    const int segmentCount = static_cast<int>(segments_.size());
    const int first = shape_.filtered ? 1 : 0;
    bool forward = direction == ReadDirection::Forward;
    bool anyNull = shape_.filtered && isNull(filter_);
    for (int s = 0; s < segmentCount; ++s)
        anyNull = anyNull || isNull(segmentValue(from, s));
    // A comparison of whole rows gives null instead of true once a null decides it. Going forward
    // from a row without nulls that is right, as rows with a null there sort earlier. Going
    // backward those rows are wanted, and a null in the starting row would lose everything, so
    // both use the separate ranges below.
    if (forward && !anyNull) {
        // One range: the rows whose key and row number, as a row, are past the row's.
        Query query;
        std::vector<std::string> conditions;
        addFilter(conditions, query);
        std::string left = "(", right = "(";
        for (int s = 0; s < segmentCount; ++s) {
            std::string parameter = parameterExpression(segmentField(s));
            if (segmentFolds(s))
                parameter = quotedName(store_.schema()) + ".pond_fold(" + parameter + ")";
            left += segmentSql(s) + ", ";
            right += parameter + ", ";
            query.add(&segmentField(s), segmentValue(from, s));
        }
        // For (5, 3) with number 10 this reads (A, B, number) > (5, 3, 10). The values follow in
        // the same order, after the filter's.
        conditions.push_back(left + quotedName(kRowNumberColumn) + ") > " + right + "CAST(? AS bigint))");
        query.add(nullptr, from.rowid);
        each(conditions, query);
        return;
    }
    // At each split the segments before it equal the row's and the segment at the split lies
    // beyond it; split == segmentCount means that all are equal and the row number decides.
    // Counting down yields the nearest rows first. A filtered cursor stops at 1, as segment 0 is
    // fixed.
    for (int split = segmentCount; split >= first; --split) {
        // Going backward, a segment needs two ranges: the smaller values, then the nulls, which
        // `<` does not match but which sort before all values.
        for (int variant = 0; variant < (forward || split == segmentCount ? 1 : 2); ++variant) {
            Query query;
            std::vector<std::string> conditions;
            addFilter(conditions, query);
            for (int j = first; j < split; ++j) {
                const Value& value = segmentValue(from, j);
                if (isNull(value)) {
                    conditions.push_back(segmentSql(j) + " IS NULL");
                } else {
                    conditions.push_back(compareSql(j, "="));
                    query.add(&segmentField(j), value);
                }
            }
            if (split == segmentCount) {
                // No row number is below the smallest one, so this range would be empty.
                if (!forward && from.rowid == std::numeric_limits<RowId>::min())
                    continue;
                conditions.push_back(quotedName(kRowNumberColumn) + (forward ? " > CAST(? AS bigint)" : " < CAST(? AS bigint)"));
                query.add(nullptr, from.rowid);
            } else {
                const Value& value = segmentValue(from, split);
                if (forward) {
                    if (isNull(value)) {
                        // Nulls sort first, so every row with a value here comes after it. From
                        // (5, null) with number 10 the forward ranges are A=5, B null, number>10;
                        // then A=5, B not null; then A>5.
                        conditions.push_back(segmentSql(split) + " IS NOT NULL");
                    } else {
                        conditions.push_back(compareSql(split, ">"));
                        query.add(&segmentField(split), value);
                    }
                } else {
                    if (isNull(value))
                        continue; // nothing sorts before an empty value
                    if (variant == 0) {
                        conditions.push_back(compareSql(split, "<"));
                        query.add(&segmentField(split), value);
                    } else {
                        conditions.push_back(segmentSql(split) + " IS NULL");
                    }
                }
            }
            if (!each(conditions, query))
                return;
        }
    }
}

void OdbcCursor::readFrom(const StoredRow& from, ReadDirection direction, int limit, std::vector<StoredRow>& rows) {
    store_.sendHeld(tableKey_, shape_.table, true);
    const bool byRowNumber = !keyOrdersAlone(from, direction);
    store_.perform(false, [&] {
        size_t used = 0;
        forEachRange(from, direction, [&](const std::vector<std::string>& conditions, const Query& range) {
            Query query = range;
            query.sql = selectSql() + whereSql(conditions) + orderSql(direction, byRowNumber) + " LIMIT ?";
            query.add(nullptr, std::int64_t{limit - static_cast<int>(used)});
            fetchRows(query, limit, rows, used);
            return static_cast<int>(used) < limit;
        });
        rows.resize(used);
        return 0;
    });
}

bool OdbcCursor::readRow(RowId rowid, StoredRow& row) {
    store_.sendHeld(tableKey_, shape_.table, true);
    Query query;
    std::vector<std::string> conditions;
    query.add(nullptr, rowid);
    addFilter(conditions, query);
    std::string& sql = readRowSql_[shape_.filtered && isNull(filter_) ? 1 : 0];
    if (sql.empty()) {
        conditions.insert(conditions.begin(), quotedName(kRowNumberColumn) + " = CAST(? AS bigint)");
        sql = selectSql() + whereSql(conditions);
    }
    query.sql = sql;
    return fetchOne(query, row);
}

bool OdbcCursor::findKey(const std::vector<Value>& key, StoredRow& row) {
    if (key.empty() || key.size() > segments_.size())
        throw Error("A key look-up in " + shape_.table.name + " needs one to " + std::to_string(segments_.size()) + " values");
    // The server's answer stands unless a held append has the key: then it may be the first.
    auto hasKey = [&](const std::vector<int>& fields, const std::vector<Value>& row) {
        auto same = [&](int segment, const Value& wanted) {
            auto place = std::find(fields.begin(), fields.end(), segments_[static_cast<size_t>(segment)]);
            static const Value none;
            const Value& held = place == fields.end() ? none : row[static_cast<size_t>(place - fields.begin())];
            const auto* a = std::get_if<std::string>(&held);
            const auto* b = std::get_if<std::string>(&wanted);
            return segmentFolds(segment) && a && b ? compareIgnoringCase(*a, *b) == 0 : held == wanted;
        };
        if (shape_.filtered && !same(0, filter_))
            return false;
        for (size_t j = 0; j < key.size(); ++j)
            if (!same(static_cast<int>(j), key[j]))
                return false;
        return true;
    };
    if (store_.holdsAppend(tableKey_, shape_.table, hasKey))
        store_.sendHeld(tableKey_, shape_.table, true);
    Query query;
    std::vector<std::string> conditions;
    addFilter(conditions, query);
    // The SQL differs only by which values are empty: built once for each such shape.
    std::vector<bool> shape{shape_.filtered && isNull(filter_)};
    for (size_t j = 0; j < key.size(); ++j) {
        shape.push_back(isNull(key[j]));
        if (!isNull(key[j]))
            query.add(&segmentField(static_cast<int>(j)), key[j]);
    }
    std::string& sql = findKeySql_[shape];
    if (sql.empty()) {
        for (size_t j = 0; j < key.size(); ++j)
            conditions.push_back(isNull(key[j]) ? segmentSql(static_cast<int>(j)) + " IS NULL"
                                                : compareSql(static_cast<int>(j), "="));
        // Empty values repeat under a unique index too; a whole key of values is there once at most.
        bool one = uniqueOrder_ && key.size() == segments_.size() &&
                   std::find(shape.begin(), shape.end(), true) == shape.end();
        sql = selectSql() + whereSql(conditions) + (one ? "" : orderSql(ReadDirection::Forward) + " LIMIT 1");
    }
    query.sql = sql;
    return fetchOne(query, row);
}

bool OdbcCursor::locate(int field, const Value& value, StoredRow& row) {
    store_.sendHeld(tableKey_, shape_.table); // the held updates may change what this reads
    const FieldDef& def = shape_.table.fields.at(static_cast<size_t>(field));
    Query query;
    std::vector<std::string> conditions;
    addFilter(conditions, query);
    if (!isNull(value))
        query.add(&def, value);
    // The SQL differs by the field, whether its value is empty and whether the filter is.
    std::string& sql = locateSql_[{shape_.filtered && isNull(filter_) ? -1 - field : field, isNull(value)}];
    if (sql.empty()) {
        std::string column = quotedName(names_.columns[static_cast<size_t>(field)]);
        if (isNull(value)) {
            conditions.push_back(column + " IS NULL");
        } else if (def.type == FieldType::String) {
            std::string fold = quotedName(store_.schema()) + ".pond_fold(";
            conditions.push_back(fold + column + ") = " + fold + "CAST(? AS varchar))");
        } else {
            conditions.push_back(column + " = " + parameterExpression(def));
        }
        sql = selectSql() + whereSql(conditions) + orderSql(ReadDirection::Forward) + " LIMIT 1";
    }
    query.sql = sql;
    return fetchOne(query, row);
}

std::int64_t OdbcCursor::count() {
    store_.sendHeld(tableKey_, shape_.table, true);
    Query query;
    std::vector<std::string> conditions;
    addFilter(conditions, query);
    std::string& sql = countSql_[shape_.filtered && isNull(filter_) ? 1 : 0];
    if (sql.empty())
        sql = "SELECT count(*) FROM " + table_ + whereSql(conditions);
    query.sql = sql;
    return store_.perform(false, [&] {
        Statement& statement = run(query);
        std::int64_t rows = statement.fetch() ? std::get<std::int64_t>(statement.column(0, Statement::Kind::Integer)) : 0;
        statement.closeCursor();
        return rows;
    });
}

std::int64_t OdbcCursor::countBefore(const StoredRow& row) {
    store_.sendHeld(tableKey_, shape_.table, true);
    return store_.perform(false, [&] {
        std::int64_t before = 0;
        forEachRange(row, ReadDirection::Backward, [&](const std::vector<std::string>& conditions, const Query& range) {
            Query query = range;
            query.sql = "SELECT count(*) FROM " + table_ + whereSql(conditions);
            Statement& statement = run(query);
            if (statement.fetch())
                before += std::get<std::int64_t>(statement.column(0, Statement::Kind::Integer));
            statement.closeCursor();
            return true;
        });
        return before;
    });
}

RowId OdbcCursor::rowAt(std::int64_t position, std::int64_t count) {
    store_.sendHeld(tableKey_, shape_.table, true);
    if (position < 0 || position >= count)
        return 0;
    bool fromEnd = position > count / 2;
    Query query;
    std::vector<std::string> conditions;
    addFilter(conditions, query);
    query.sql = "SELECT " + quotedName(kRowNumberColumn) + " FROM " + table_ + whereSql(conditions) +
                orderSql(fromEnd ? ReadDirection::Backward : ReadDirection::Forward) + " LIMIT 1 OFFSET ?";
    query.add(nullptr, fromEnd ? count - 1 - position : position);
    return store_.perform(false, [&] {
        Statement& statement = run(query);
        RowId rowid = statement.fetch() ? std::get<std::int64_t>(statement.column(0, Statement::Kind::Integer)) : 0;
        statement.closeCursor();
        return rowid;
    });
}

void OdbcCursor::scan(const std::vector<int>& fields, const std::function<void(const std::vector<Value>&)>& row,
                      ScanOrder order) {
    store_.sendHeld(tableKey_, shape_.table); // the held updates may change what this reads
    Query query;
    std::vector<std::string> conditions;
    addFilter(conditions, query);
    std::string columns;
    for (int field : fields)
        columns += (columns.empty() ? "" : ", ") + quotedName(names_.columns.at(static_cast<size_t>(field)));
    query.sql = "SELECT " + (columns.empty() ? quotedName(kRowNumberColumn) : columns) + " FROM " + table_ +
                whereSql(conditions);
    if (order == ScanOrder::Dataset) // the server sorts nothing it need not
        query.sql += orderSql(ReadDirection::Forward);
    // Read first, then hand over: a callback that throws or works on the store leaves no cursor open.
    std::vector<std::vector<Value>> rows;
    store_.perform(false, [&] {
        rows.clear();
        Statement& statement = run(query);
        while (statement.fetch()) {
            std::vector<Value> values;
            values.reserve(fields.size());
            for (size_t i = 0; i < fields.size(); ++i) {
                const FieldDef& def = shape_.table.fields[static_cast<size_t>(fields[i])];
                Value value = statement.column(static_cast<int>(i), kindOf(def));
                if (auto* text = std::get_if<std::string>(&value); text && text->empty())
                    value = {};
                values.push_back(std::move(value));
            }
            rows.push_back(std::move(values));
        }
        return 0;
    });
    for (const auto& values : rows)
        row(values);
}

RowId OdbcCursor::insert(const std::vector<Value>& values) {
    if (store_.holding()) {
        if (RowId held = store_.holdAppend(shape_.table, names_, table_, values)) {
            store_.wrote(1);
            return held;
        }
    }
    store_.sendHeld(tableKey_, shape_.table);
    Query query;
    std::string columns, parameters;
    for (size_t i = 0; i < shape_.table.fields.size(); ++i) {
        const FieldDef& def = shape_.table.fields[i];
        if (insertSql_.empty()) {
            columns += (i ? ", " : "") + quotedName(names_.columns[i]);
            parameters += (i ? ", " : "") + parameterExpression(def);
        }
        query.add(&def, i < values.size() ? values[i] : Value{});
    }
    // A duplicate of a unique key inserts nothing instead of failing: the server then aborts no
    // transaction, and the run around the insert keeps its other rows.
    if (insertSql_.empty())
        insertSql_ = "INSERT INTO " + table_ + " (" + columns + ") VALUES (" + parameters + ")" +
                     (names_.hasUniqueIndex ? " ON CONFLICT DO NOTHING" : "") + " RETURNING " +
                     quotedName(kRowNumberColumn);
    query.sql = insertSql_;
    RowId rowid = store_.perform(true, [&] {
        Statement& statement = run(query);
        RowId id = statement.fetch() ? std::get<std::int64_t>(statement.column(0, Statement::Kind::Integer)) : 0;
        statement.closeCursor();
        return id;
    });
    if (rowid == 0)
        throw Error("In " + store_.describe() + ": table " + shape_.table.name +
                        " already holds a row with that key, and its index allows no duplicates",
                    ErrorKind::refused);
    store_.wrote(1);
    return rowid;
}

bool OdbcCursor::update(RowId rowid, const std::vector<Value>& values, const std::vector<bool>& assigned) {
    auto isAssigned = [&](size_t field) { return field < assigned.size() && assigned[field]; };
    // An update of fields no index orders by is held back in a writing run: it moves no row in any
    // order, so the reads until it is sent see it by its row number. The run's end tells whether
    // the row was still there.
    bool writesSegment = false;
    for (const IndexDef& index : shape_.table.indexes)
        for (int segment : index.segments)
            writesSegment = writesSegment || isAssigned(static_cast<size_t>(segment));
    bool writesAny = std::find(assigned.begin(), assigned.end(), true) != assigned.end();
    if (store_.holding() && writesAny && !writesSegment) {
        store_.holdUpdate(shape_.table, names_, table_, rowid, values, assigned);
        store_.wrote(1);
        return true;
    }
    store_.sendHeld(tableKey_, shape_.table);
    Query query;
    std::vector<bool> written(shape_.table.fields.size(), false);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = isAssigned(i);
    std::string& sql = updateSql_[written];
    const bool build = sql.empty(); // the text is built once per set of fields written
    std::string set;
    for (size_t i = 0; i < shape_.table.fields.size(); ++i) {
        if (!isAssigned(i))
            continue;
        const FieldDef& def = shape_.table.fields[i];
        if (build)
            set += (set.empty() ? "" : ", ") + quotedName(names_.columns[i]) + " = " + parameterExpression(def);
        query.add(&def, values.at(i));
    }
    if (!writesAny) {
        StoredRow row;
        return readRow(rowid, row);
    }
    const std::string rowNumber = build ? quotedName(kRowNumberColumn) : std::string();
    if (build)
        sql = "UPDATE " + table_ + " AS r SET " + set + " WHERE r." + rowNumber + " = CAST(? AS bigint)";
    query.add(nullptr, rowid);
    // An update onto another row's unique key changes nothing instead of failing, as an insert of
    // one does: the server then aborts no transaction.
    bool guarded = false;
    for (const IndexDef& index : shape_.table.indexes) {
        if (!index.unique || std::none_of(index.segments.begin(), index.segments.end(),
                                          [&](int s) { return isAssigned(static_cast<size_t>(s)); }))
            continue;
        guarded = true;
        std::string same;
        for (int segment : index.segments) {
            const FieldDef& def = shape_.table.fields[static_cast<size_t>(segment)];
            if (build) {
                std::string column = quotedName(names_.columns[static_cast<size_t>(segment)]);
                std::string mine = "o." + column,
                            theirs = isAssigned(static_cast<size_t>(segment)) ? parameterExpression(def) : "r." + column;
                if (index.ignoreCase && def.type == FieldType::String) {
                    mine = quotedName(store_.schema()) + ".pond_fold(" + mine + ")";
                    theirs = quotedName(store_.schema()) + ".pond_fold(" + theirs + ")";
                }
                same += " AND " + mine + " = " + theirs;
            }
            if (isAssigned(static_cast<size_t>(segment)))
                query.add(&def, values.at(static_cast<size_t>(segment)));
        }
        if (build)
            sql += " AND NOT EXISTS (SELECT 1 FROM " + table_ + " AS o WHERE o." + rowNumber + " <> r." + rowNumber +
                   same + ")";
    }
    query.sql = sql;
    std::int64_t rows = store_.perform(true, [&] { return run(query).rowsAffected(); });
    if (rows == 0 && guarded) {
        StoredRow row;
        if (readRow(rowid, row))
            throw Error("In " + store_.describe() + ": table " + shape_.table.name +
                            " already holds a row with that key, and its index allows no duplicates",
                        ErrorKind::refused);
    }
    store_.wrote(rows);
    return rows > 0;
}

void OdbcCursor::erase(RowId rowid) {
    store_.sendHeld(tableKey_, shape_.table);
    Query query;
    if (eraseSql_.empty())
        eraseSql_ = "DELETE FROM " + table_ + " WHERE " + quotedName(kRowNumberColumn) + " = CAST(? AS bigint)";
    query.sql = eraseSql_;
    query.add(nullptr, rowid);
    std::int64_t rows = store_.perform(true, [&] { return run(query).rowsAffected(); });
    store_.wrote(rows);
}

} // namespace

// The constructor connects at once, so an unreachable server makes this throw.
std::shared_ptr<Store> openOdbcStore(const StoreLocation& location) { return std::make_shared<OdbcStore>(location); }

void useServerBackend() { setServerStoreOpener(openOdbcStore); }

// Works on a connection of its own, apart from any open store. Names that match no table are
// passed over.
void dropServerTables(const StoreLocation& location, const std::vector<std::string>& names) {
    Environment environment;
    Connection server(environment, withPassword(location.connection, location.password));
    Statement find(server, "SELECT table_schema, table_name FROM information_schema.tables WHERE table_schema = "
                           "current_schema() AND lower(table_name) = lower(CAST(? AS varchar))");
    for (const std::string& name : names) {
        find.bind(1, std::string_view(name));
        find.execute();
        // The matches are read to the end before the first DROP. There can be several, as names
        // are compared without case and the server may hold spellings that differ only in that.
        std::vector<std::string> found;
        while (find.fetch()) {
            std::string schema = std::get<std::string>(find.column(0, Statement::Kind::Text));
            found.push_back(qualifiedName(schema, std::get<std::string>(find.column(1, Statement::Kind::Text))));
        }
        // CASCADE also removes what depends on the table, such as views.
        for (const std::string& table : found)
            server.execute("DROP TABLE IF EXISTS " + table + " CASCADE");
    }
}

} // namespace pond::db::odbc
