#include "platform/db/odbc/OdbcStore.h"

#include "platform/core/Errors.h"
#include "platform/core/Secret.h"
#include "platform/core/Text.h"
#include "platform/db/odbc/Odbc.h"
#include "platform/db/odbc/ServerSchema.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

namespace pond::db::odbc {

namespace {

// What the server holds of one declared table: its spelling there and its columns', by field.
struct ServerTable {
    std::string name;
    std::vector<std::string> columns; // per declared field
    bool hasUniqueIndex = false;
};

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
    while (start <= connection.size()) {
        size_t end = connection.find(';', start);
        if (end == std::string::npos)
            end = connection.size();
        std::string part = connection.substr(start, end - start);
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


private:
    // What the server holds of a table, as found in its catalogue once per connection.
    struct PresentTable {
        std::string name;
        std::vector<std::string> columns;
    };
    ServerTable serverTable(const TableDef& table);
    void connect();
    void reconnect();
    [[noreturn]] void failed(const Failure& failure, bool writes, bool afterRetry);
    void endTransaction(bool commit);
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
    bool undone_ = false;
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
    void scan(const std::vector<int>& fields, const std::function<void(const std::vector<Value>&)>& row) override;
    RowId insert(const std::vector<Value>& values) override;
    bool update(RowId rowid, const std::vector<Value>& values, const std::vector<bool>& assigned) override;
    void erase(RowId rowid) override;

private:
    // A statement with its parameters' values, bound once it is prepared.
    struct Query {
        std::string sql;
        std::vector<std::pair<const FieldDef*, Value>> parameters; // field nullptr: a plain number
        void add(const FieldDef* field, Value value) { parameters.emplace_back(field, std::move(value)); }
    };
    Statement& run(const Query& query);
    // Appends up to `limit` rows of the query to `rows` from `used` on.
    void fetchRows(const Query& query, int limit, std::vector<StoredRow>& rows, size_t& used);
    void readInto(Statement& statement, StoredRow& row);
    bool fetchOne(const Query& query, StoredRow& row);

    const FieldDef& segmentField(int segment) const;
    bool segmentFolds(int segment) const;
    std::string segmentSql(int segment) const;
    // `segment <op> ?`, the value folded like the segment.
    std::string compareSql(int segment, const char* op) const;
    std::string orderSql(ReadDirection direction) const;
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
    std::string table_;           // qualified name
    std::vector<int> segments_;   // field positions of the order
    bool foldOrder_ = false;      // the order's index ignores case
    Value filter_;
    std::unordered_map<std::string, std::unique_ptr<Statement>> statements_;
    std::uint64_t generation_ = 0;
};

// ---------------------------------------------------------------- the store

OdbcStore::OdbcStore(const StoreLocation& location)
    : connection_string_(location.connection), description_("the data source " + withoutPassword(location.connection)) {
    replaceSecret(password_, location.password);
    connect();
}

OdbcStore::~OdbcStore() {
    idle_.clear();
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
    ++generation_;
    Statement current(*connection_, "SELECT current_schema()");
    current.execute();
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
                throw Error(describe() + " holds no table " + table.name + " (schema " + schema_ + ")");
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

void OdbcStore::checkLayout(const TableDef& table) { serverTable(table); }

void OdbcStore::createTable(const TableDef& table) {
    perform(true, [&] {
        for (const std::string& sql : createSchemaStatements(schema_))
            connection().execute(sql);
        for (const std::string& sql : createStatements(schema_, table))
            connection().execute(sql);
        return 0;
    });
    tables_.erase(lowerCase(table.name));
}

namespace {
std::string shapeKey(const CursorShape& shape) {
    return lowerCase(shape.table.name) + "/" + std::to_string(shape.order) + (shape.filtered ? "/f" : "") + "/" +
           std::to_string(shape.table.fields.size());
}
} // namespace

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
    if (wasUndone)
        throw Error("In " + description_ + ": an error made the server undo the run; none of its changes were kept");
}

void OdbcStore::rollbackRun() noexcept {
    if (runDepth_ == 0)
        return;
    runDepth_ = 0;
    ++commits_;
    try {
        endTransaction(false);
    } catch (...) {
        retireConnection(); // made again by the next statement
    }
}

// ---------------------------------------------------------------- the cursor

OdbcCursor::OdbcCursor(OdbcStore& store, CursorShape shape, const ServerTable& names)
    : store_(store), shape_(std::move(shape)), names_(names), table_(qualifiedName(store.schema(), names.name)) {
    if (shape_.order >= 0) {
        const IndexDef& index = shape_.table.indexes.at(static_cast<size_t>(shape_.order));
        segments_ = index.segments;
        foldOrder_ = index.ignoreCase;
    }
    if (shape_.filtered && segments_.empty())
        throw Error("A filtered cursor of " + shape_.table.name + " needs an index order");
}

const FieldDef& OdbcCursor::segmentField(int segment) const {
    return shape_.table.fields[static_cast<size_t>(segments_[static_cast<size_t>(segment)])];
}

bool OdbcCursor::segmentFolds(int segment) const {
    return foldOrder_ && segmentField(segment).type == FieldType::String;
}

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

std::string OdbcCursor::orderSql(ReadDirection direction) const {
    bool backward = direction == ReadDirection::Backward;
    std::string sql = " ORDER BY ";
    for (size_t i = 0; i < segments_.size(); ++i)
        sql += segmentSql(static_cast<int>(i)) + (backward ? " DESC NULLS LAST, " : " NULLS FIRST, ");
    return sql + quotedName(kRowNumberColumn) + (backward ? " DESC" : "");
}

std::string OdbcCursor::selectSql() const {
    std::string sql = "SELECT " + quotedName(kRowNumberColumn);
    for (const std::string& column : names_.columns)
        sql += ", " + quotedName(column);
    return sql + " FROM " + table_;
}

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

const Value& OdbcCursor::segmentValue(const StoredRow& row, int segment) const {
    if (segment == 0 && shape_.filtered)
        return filter_;
    return row.values.at(static_cast<size_t>(segments_[static_cast<size_t>(segment)]));
}

Statement& OdbcCursor::run(const Query& query) {
    if (generation_ != store_.generation()) {
        statements_.clear(); // prepared on a connection that is gone
        generation_ = store_.generation();
    }
    auto& statement = statements_[query.sql];
    if (!statement)
        statement = std::make_unique<Statement>(store_.connection(), query.sql);
    int index = 1;
    for (const auto& [field, value] : query.parameters) {
        if (field && field->type == FieldType::Logical && std::holds_alternative<std::int64_t>(value))
            statement->bind(index, std::string_view(std::get<std::int64_t>(value) ? "true" : "false"));
        else
            statement->bind(index, value);
        ++index;
    }
    statement->execute();
    return *statement;
}

void OdbcCursor::readInto(Statement& statement, StoredRow& row) {
    row.rowid = std::get<std::int64_t>(statement.column(0, Statement::Kind::Integer));
    row.values.resize(shape_.table.fields.size());
    row.partial = false; // every field is read, whatever the shape asks for
    for (size_t i = 0; i < shape_.table.fields.size(); ++i) {
        Value value = statement.column(static_cast<int>(i + 1), kindOf(shape_.table.fields[i]));
        if (auto* text = std::get_if<std::string>(&value); text && text->empty())
            value = {};
        row.values[i] = std::move(value);
    }
}

void OdbcCursor::fetchRows(const Query& query, int limit, std::vector<StoredRow>& rows, size_t& used) {
    Statement& statement = run(query);
    while (statement.fetch()) {
        if (used == rows.size())
            rows.emplace_back();
        readInto(statement, rows[used++]);
    }
    (void)limit;
}

bool OdbcCursor::fetchOne(const Query& query, StoredRow& row) {
    return store_.perform(false, [&] {
        Statement& statement = run(query);
        bool found = statement.fetch();
        if (found)
            readInto(statement, row);
        statement.closeCursor();
        return found;
    });
}

void OdbcCursor::readEnd(ReadDirection direction, int limit, std::vector<StoredRow>& rows) {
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

void OdbcCursor::forEachRange(const StoredRow& from, ReadDirection direction,
                              const std::function<bool(const std::vector<std::string>&, const Query&)>& each) {
    const int segmentCount = static_cast<int>(segments_.size());
    const int first = shape_.filtered ? 1 : 0;
    bool forward = direction == ReadDirection::Forward;
    bool anyNull = shape_.filtered && isNull(filter_);
    for (int s = 0; s < segmentCount; ++s)
        anyNull = anyNull || isNull(segmentValue(from, s));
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
        conditions.push_back(left + quotedName(kRowNumberColumn) + ") > " + right + "CAST(? AS bigint))");
        query.add(nullptr, from.rowid);
        each(conditions, query);
        return;
    }
    for (int split = segmentCount; split >= first; --split) {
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
                if (!forward && from.rowid == std::numeric_limits<RowId>::min())
                    continue;
                conditions.push_back(quotedName(kRowNumberColumn) + (forward ? " > CAST(? AS bigint)" : " < CAST(? AS bigint)"));
                query.add(nullptr, from.rowid);
            } else {
                const Value& value = segmentValue(from, split);
                if (forward) {
                    if (isNull(value)) {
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
    store_.perform(false, [&] {
        size_t used = 0;
        forEachRange(from, direction, [&](const std::vector<std::string>& conditions, const Query& range) {
            Query query = range;
            query.sql = selectSql() + whereSql(conditions) + orderSql(direction) + " LIMIT ?";
            query.add(nullptr, std::int64_t{limit - static_cast<int>(used)});
            fetchRows(query, limit, rows, used);
            return static_cast<int>(used) < limit;
        });
        rows.resize(used);
        return 0;
    });
}

bool OdbcCursor::readRow(RowId rowid, StoredRow& row) {
    Query query;
    std::vector<std::string> conditions{quotedName(kRowNumberColumn) + " = CAST(? AS bigint)"};
    query.add(nullptr, rowid);
    addFilter(conditions, query);
    query.sql = selectSql() + whereSql(conditions);
    return fetchOne(query, row);
}

bool OdbcCursor::findKey(const std::vector<Value>& key, StoredRow& row) {
    if (key.empty() || key.size() > segments_.size())
        throw Error("A key look-up in " + shape_.table.name + " needs one to " + std::to_string(segments_.size()) + " values");
    Query query;
    std::vector<std::string> conditions;
    addFilter(conditions, query);
    for (size_t j = 0; j < key.size(); ++j) {
        if (isNull(key[j])) {
            conditions.push_back(segmentSql(static_cast<int>(j)) + " IS NULL");
        } else {
            conditions.push_back(compareSql(static_cast<int>(j), "="));
            query.add(&segmentField(static_cast<int>(j)), key[j]);
        }
    }
    query.sql = selectSql() + whereSql(conditions) + orderSql(ReadDirection::Forward) + " LIMIT 1";
    return fetchOne(query, row);
}

bool OdbcCursor::locate(int field, const Value& value, StoredRow& row) {
    const FieldDef& def = shape_.table.fields.at(static_cast<size_t>(field));
    std::string column = quotedName(names_.columns[static_cast<size_t>(field)]);
    Query query;
    std::vector<std::string> conditions;
    addFilter(conditions, query);
    if (isNull(value)) {
        conditions.push_back(column + " IS NULL");
    } else if (def.type == FieldType::String) {
        std::string fold = quotedName(store_.schema()) + ".pond_fold(";
        conditions.push_back(fold + column + ") = " + fold + "CAST(? AS varchar))");
        query.add(&def, value);
    } else {
        conditions.push_back(column + " = " + parameterExpression(def));
        query.add(&def, value);
    }
    query.sql = selectSql() + whereSql(conditions) + orderSql(ReadDirection::Forward) + " LIMIT 1";
    return fetchOne(query, row);
}

std::int64_t OdbcCursor::count() {
    Query query;
    std::vector<std::string> conditions;
    addFilter(conditions, query);
    query.sql = "SELECT count(*) FROM " + table_ + whereSql(conditions);
    return store_.perform(false, [&] {
        Statement& statement = run(query);
        std::int64_t rows = statement.fetch() ? std::get<std::int64_t>(statement.column(0, Statement::Kind::Integer)) : 0;
        statement.closeCursor();
        return rows;
    });
}

std::int64_t OdbcCursor::countBefore(const StoredRow& row) {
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

void OdbcCursor::scan(const std::vector<int>& fields, const std::function<void(const std::vector<Value>&)>& row) {
    Query query;
    std::vector<std::string> conditions;
    addFilter(conditions, query);
    std::string columns;
    for (int field : fields)
        columns += (columns.empty() ? "" : ", ") + quotedName(names_.columns.at(static_cast<size_t>(field)));
    query.sql = "SELECT " + (columns.empty() ? quotedName(kRowNumberColumn) : columns) + " FROM " + table_ +
                whereSql(conditions) + orderSql(ReadDirection::Forward);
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
    Query query;
    std::string columns, parameters;
    for (size_t i = 0; i < shape_.table.fields.size(); ++i) {
        const FieldDef& def = shape_.table.fields[i];
        columns += (i ? ", " : "") + quotedName(names_.columns[i]);
        parameters += (i ? ", " : "") + parameterExpression(def);
        query.add(&def, i < values.size() ? values[i] : Value{});
    }
    // A duplicate of a unique key inserts nothing instead of failing: the server then aborts no
    // transaction, and the run around the insert keeps its other rows.
    query.sql = "INSERT INTO " + table_ + " (" + columns + ") VALUES (" + parameters + ")" +
                (names_.hasUniqueIndex ? " ON CONFLICT DO NOTHING" : "") + " RETURNING " + quotedName(kRowNumberColumn);
    RowId rowid = store_.perform(true, [&] {
        Statement& statement = run(query);
        RowId id = statement.fetch() ? std::get<std::int64_t>(statement.column(0, Statement::Kind::Integer)) : 0;
        statement.closeCursor();
        return id;
    });
    if (rowid == 0)
        throw Error("In " + store_.describe() + ": table " + shape_.table.name +
                    " already holds a row with that key, and its index allows no duplicates");
    store_.wrote(1);
    return rowid;
}

bool OdbcCursor::update(RowId rowid, const std::vector<Value>& values, const std::vector<bool>& assigned) {
    Query query;
    std::string set;
    auto isAssigned = [&](size_t field) { return field < assigned.size() && assigned[field]; };
    for (size_t i = 0; i < shape_.table.fields.size(); ++i) {
        if (!isAssigned(i))
            continue;
        const FieldDef& def = shape_.table.fields[i];
        set += (set.empty() ? "" : ", ") + quotedName(names_.columns[i]) + " = " + parameterExpression(def);
        query.add(&def, values.at(i));
    }
    if (set.empty()) {
        StoredRow row;
        return readRow(rowid, row);
    }
    std::string rowNumber = quotedName(kRowNumberColumn);
    query.sql = "UPDATE " + table_ + " AS r SET " + set + " WHERE r." + rowNumber + " = CAST(? AS bigint)";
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
            std::string column = quotedName(names_.columns[static_cast<size_t>(segment)]);
            std::string mine = "o." + column, theirs = isAssigned(static_cast<size_t>(segment)) ? parameterExpression(def) : "r." + column;
            if (index.ignoreCase && def.type == FieldType::String) {
                mine = quotedName(store_.schema()) + ".pond_fold(" + mine + ")";
                theirs = quotedName(store_.schema()) + ".pond_fold(" + theirs + ")";
            }
            same += " AND " + mine + " = " + theirs;
            if (isAssigned(static_cast<size_t>(segment)))
                query.add(&def, values.at(static_cast<size_t>(segment)));
        }
        query.sql += " AND NOT EXISTS (SELECT 1 FROM " + table_ + " AS o WHERE o." + rowNumber + " <> r." + rowNumber + same + ")";
    }
    std::int64_t rows = store_.perform(true, [&] { return run(query).rowsAffected(); });
    if (rows == 0 && guarded) {
        StoredRow row;
        if (readRow(rowid, row))
            throw Error("In " + store_.describe() + ": table " + shape_.table.name +
                        " already holds a row with that key, and its index allows no duplicates");
    }
    store_.wrote(rows);
    return rows > 0;
}

void OdbcCursor::erase(RowId rowid) {
    Query query;
    query.sql = "DELETE FROM " + table_ + " WHERE " + quotedName(kRowNumberColumn) + " = CAST(? AS bigint)";
    query.add(nullptr, rowid);
    std::int64_t rows = store_.perform(true, [&] { return run(query).rowsAffected(); });
    store_.wrote(rows);
}

} // namespace

std::shared_ptr<Store> openOdbcStore(const StoreLocation& location) { return std::make_shared<OdbcStore>(location); }

void useServerBackend() { setServerStoreOpener(openOdbcStore); }

void dropServerTables(const StoreLocation& location, const std::vector<std::string>& names) {
    Environment environment;
    Connection server(environment, withPassword(location.connection, location.password));
    Statement find(server, "SELECT table_schema, table_name FROM information_schema.tables WHERE table_schema = "
                           "current_schema() AND lower(table_name) = lower(CAST(? AS varchar))");
    for (const std::string& name : names) {
        find.bind(1, std::string_view(name));
        find.execute();
        std::vector<std::string> found;
        while (find.fetch()) {
            std::string schema = std::get<std::string>(find.column(0, Statement::Kind::Text));
            found.push_back(qualifiedName(schema, std::get<std::string>(find.column(1, Statement::Kind::Text))));
        }
        for (const std::string& table : found)
            server.execute("DROP TABLE IF EXISTS " + table + " CASCADE");
    }
}

} // namespace pond::db::odbc
