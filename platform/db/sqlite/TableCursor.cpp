/*
 * Reads and writes one table as rows sorted by an index order and then by rowid, or by rowid alone
 * when the shape names no order. Callers move in windows: readEnd gives the first or last rows,
 * readFrom goes on from a known row, and rowAt and countBefore turn positions into rows and back.
 * Apart from scan and update, the methods get their SQL through statement(), which keeps prepared
 * statements under a numeric key. The filter, when there is one, is the first parameter of a read.
 * rangeKey, rangeWhere and bindRange must agree on each range, since the key alone picks the
 * cached text.
 */
#include "platform/db/sqlite/TableCursor.h"

#include "platform/core/Errors.h"

#include <algorithm>
#include <cstdio>

namespace pond::db::sqlite {

namespace {

// Statement cache keys: the kind in the low byte, then what varies the SQL text of that kind.
enum StatementKind : std::uint64_t {
    SelectEnd = 1,   // first or last rows of the order
    SelectAfter,     // rows after (or before) a row, one query per segment
    SelectKey,       // exact key
    SelectLocate,
    SelectRowid,
    SelectRowidAt,   // the rowid at a position, from either end
    CountRows,
    CountBefore,     // rows before a row, one query per range
    InsertRow,
    DeleteRow,
};

// Two calls that need different SQL must never give the same key. For SelectKey (3) with a key of
// 2 values whose first is null, a is 2 and mask is 1: 3 + 2 * 256 + 2^24 = 16777731. When a mask
// is passed, a has 16 bits before it runs into the mask.
std::uint64_t keyOf(StatementKind kind, std::uint64_t a = 0, std::uint64_t mask = 0) {
    return kind | (a << 8) | (mask << 24);
}

void bindValue(Statement& statement, int index, const Value& value) {
    if (auto number = std::get_if<std::int64_t>(&value))
        statement.bind(index, *number);
    else if (auto number = std::get_if<double>(&value))
        statement.bind(index, *number);
    else if (auto text = std::get_if<std::string>(&value))
        statement.bind(index, std::string_view(*text));
    else
        statement.bindNull(index);
}

// Empty text reads as null, the same as a real null in the column, so the rest of the cursor has
// one form of empty value to deal with.
void readValue(const Statement& statement, int column, const FieldDef& field, Value& value) {
    if (statement.columnType(column) == SQLITE_NULL) {
        value = std::monostate{};
        return;
    }
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Word:
    case FieldType::Logical:
        value = statement.columnInt(column);
        break;
    case FieldType::Float:
    case FieldType::Decimal:
        value = statement.columnDouble(column);
        break;
    default: {
        std::string_view text = statement.columnText(column);
        if (text.empty())
            value = std::monostate{};
        else if (auto held = std::get_if<std::string>(&value))
            held->assign(text); // keeps the memory the value held
        else
            value = std::string(text);
    }
    }
}

// No conditions give an empty string, so callers can append the result without a test of their
// own.
std::string whereSql(const std::vector<std::string>& conditions) {
    std::string sql;
    for (size_t i = 0; i < conditions.size(); ++i)
        sql += (i ? " AND " : " WHERE ") + conditions[i];
    return sql;
}

} // namespace

TableCursor::TableCursor(Connection& connection, const std::string& schema, const std::string& file,
                         std::int64_t& rowsWritten, const CursorShape& shape)
    : connection_(connection), file_(file), rowsWritten_(rowsWritten), def_(shape.table), table_(sqlite::quoted(schema) + "." + sqlite::quoted(def_.name)),
      filtered_(shape.filtered), shapeKey_(shapeKey(shape)) {
    if (shape.order >= 0) {
        order_ = &def_.indexes.at(static_cast<size_t>(shape.order));
        segments_ = order_->segments;
    }
    // The filter compares the first segment of the order, so without an order there is no column
    // to compare.
    if (filtered_ && segments_.empty())
        throw Error("Table " + def_.name + " needs an index order to follow its master");
    // The order's segments are always read: the next window starts from them.
    for (size_t i = 0; i < def_.fields.size(); ++i) {
        bool segment = std::find(segments_.begin(), segments_.end(), static_cast<int>(i)) != segments_.end();
        // An empty shape.fields means all fields; a list shorter than the table leaves the fields
        // past its end unread unless they are segments.
        if (shape.fields.empty() || segment || (i < shape.fields.size() && shape.fields[i]))
            columns_.push_back(static_cast<int>(i));
    }
}

std::string TableCursor::shapeKey(const CursorShape& shape) {
    std::string key;
    shapeKey(shape, key);
    return key;
}

// Writes into the caller's string so that its memory can be reused. Table T with order 0 and a
// filter starts as T, a newline and 0f; each field then adds a newline, its name, a letter for its
// type and a minus sign when the shape leaves it out. A segment left out of the shape gets the
// minus sign too, although the cursor reads it.
void TableCursor::shapeKey(const CursorShape& shape, std::string& key) {
    key.assign(shape.table.name);
    key += '\n';
    char order[16];
    std::snprintf(order, sizeof order, "%d", shape.order);
    key += order;
    key += shape.filtered ? "f" : "a";
    for (size_t i = 0; i < shape.table.fields.size(); ++i) {
        const FieldDef& field = shape.table.fields[i];
        key += '\n';
        key += field.name;
        key += static_cast<char>('a' + static_cast<int>(field.type));
        if (!shape.fields.empty() && !(i < shape.fields.size() && shape.fields[i]))
            key += '-'; // not read
    }
}

// ---------------------------------------------------------------- SQL

const Value& TableCursor::segmentValue(const StoredRow& row, int segment) const {
    // segments_ holds field positions, so the segment number is translated before the row's values
    // are indexed.
    return row.values[static_cast<size_t>(segments_[static_cast<size_t>(segment)])];
}

// Only String fields fold case, even in an order that ignores case; other types compare as stored.
bool TableCursor::segmentIgnoresCase(int segment) const {
    return order_ && order_->ignoreCase &&
           def_.fields[static_cast<size_t>(segments_[static_cast<size_t>(segment)])].type == FieldType::String;
}

// Conditions and ORDER BY both take a segment's text from here. If their collations differed, a
// range could leave out or repeat rows that the sort places elsewhere.
std::string TableCursor::segmentSql(int segment) const {
    std::string sql = sqlite::quoted(def_.fields[static_cast<size_t>(segments_[static_cast<size_t>(segment)])].name);
    if (segmentIgnoresCase(segment))
        sql += " COLLATE NOCASE";
    return sql;
}

// The closing rowid gives rows with equal segments a fixed place, without which a window could not
// go on from a known row. DESC is put on each part, so backward is the exact reverse of forward.
std::string TableCursor::orderSql(ReadDirection direction) const {
    const char* suffix = direction == ReadDirection::Backward ? " DESC" : "";
    std::string sql = " ORDER BY ";
    for (size_t i = 0; i < segments_.size(); ++i)
        sql += segmentSql(static_cast<int>(i)) + suffix + ", ";
    return sql + "rowid" + suffix;
}

// A null filter_ selects no rows, because a comparison with null by = is never true.
std::string TableCursor::filterSql() const { return segmentSql(0) + " = ?"; }

std::string TableCursor::selectSql() const {
    // Only the fields the shape reads: a look-up that reads no more than the order's segments is
    // answered by the index alone, which holds them and the row id.
    std::string sql = "SELECT rowid";
    for (int field : columns_)
        sql += ", " + sqlite::quoted(def_.fields[static_cast<size_t>(field)].name);
    return sql + " FROM " + table_;
}

// Returns the number of the next free parameter, 1 or 2. The filter's condition has to come first
// in the SQL for this to hold.
int TableCursor::bindFilter(Statement& statement) {
    if (!filtered_)
        return 1;
    bindValue(statement, 1, filter_);
    return 2;
}

// Prepares on the first use of a key and returns the same statement afterwards; the SQL is built
// only when the key is new. Whatever changes the text must therefore be part of the key, while
// values that change from call to call must be bound.
template <class MakeSql>
Statement& TableCursor::statement(std::uint64_t key, MakeSql&& sql) {
    auto& slot = statements_[key];
    if (!slot) {
        try {
            slot = std::make_unique<Statement>(connection_, sql(), file_);
        } catch (const Error& error) {
            statements_.erase(key);
            throw Error("Table " + def_.name + ": " + error.what(), error.kind());
        }
    }
    return *slot;
}

// ---------------------------------------------------------------- reading

void TableCursor::readRow(Statement& statement, StoredRow& row) const {
    row.rowid = statement.columnInt(0);
    row.startRead(def_.fields.size(), columns_);
    // Result column 0 is the rowid, so columns_[n] is in result column n + 1: with columns_ {0,
    // 3}, field 3 comes from result column 2.
    for (size_t column = 0; column < columns_.size(); ++column) {
        auto field = static_cast<size_t>(columns_[column]);
        readValue(statement, static_cast<int>(column) + 1, def_.fields[field], row.values[field]);
    }
}

// Overwrites rows from position used on and adds new ones only when the vector runs out, which
// keeps the memory of rows read earlier. Entries past used are left over from before until the
// caller resizes. The count is tested before the step, so no row is fetched beyond the limit.
void TableCursor::fetch(Statement& statement, int limit, std::vector<StoredRow>& rows, size_t& used) const {
    ResetOnExit reset(statement);
    for (int count = 0; count < limit && statement.step(); ++count) {
        if (used == rows.size())
            rows.emplace_back();
        readRow(statement, rows[used++]);
    }
}

// When nothing matches, row keeps what it held.
bool TableCursor::fetchOne(Statement& statement, StoredRow& row) const {
    ResetOnExit reset(statement);
    if (!statement.step())
        return false;
    readRow(statement, row);
    return true;
}

// Backward gives the last rows of the order with the very last one first; they are not turned
// round here.
void TableCursor::readEnd(ReadDirection direction, int limit, std::vector<StoredRow>& rows) {
    auto& select = statement(keyOf(SelectEnd, direction == ReadDirection::Backward), [&] {
        std::vector<std::string> conditions;
        if (filtered_)
            conditions.push_back(filterSql());
        return selectSql() + whereSql(conditions) + orderSql(direction) + " LIMIT ?";
    });
    int next = bindFilter(select);
    select.bind(next, static_cast<std::int64_t>(limit));
    size_t used = 0;
    fetch(select, limit, rows, used);
    rows.resize(used);
}

// The rows that follow `from` in the order (or precede it), as one range per segment: those that
// share the first i segments and pass `from` in segment i, for i from the last segment (the rowid)
// back to the first. Each range is a plain index range, where one comparison of all segments at
// once would scan; and the null pattern of `from` picks the form of each comparison, since an
// empty value sorts first and compares with nothing.
void TableCursor::forEachRange(const StoredRow& from, ReadDirection direction,
                               const std::function<bool(int split, int variant)>& each) const {
    const int segmentCount = static_cast<int>(segments_.size());
    // With a filter, the rows all share segment 0, so no range splits there.
    const int firstFree = filtered_ ? 1 : 0;
    const bool forward = direction == ReadDirection::Forward;
    // Starting from the rowid yields the nearest rows first. Forward from A = 1, B = 2, rowid 7
    // the ranges are: A = 1 and B = 2 and rowid > 7; A = 1 and B > 2; A > 1. They do not overlap,
    // so placed end to end they are already in order.
    for (int split = segmentCount; split >= firstFree; --split) {
        // A split equal to segmentCount stands for the rowid, which is never null.
        bool splitIsNull = split < segmentCount && isNull(segmentValue(from, split));
        if (!forward && splitIsNull)
            continue; // nothing sorts before an empty value
        // Backward from a non-empty value: first the smaller values, then the empty ones.
        int variants = (!forward && split < segmentCount) ? 2 : 1;
        for (int variant = 0; variant < variants; ++variant)
            if (!each(split, variant))
                return;
    }
}

// Holds whatever changes the text of rangeWhere: split, variant, direction and which values up to
// the split are null. Nulls after the split are left out because they do not alter the SQL.
// Forward at split 1 with a null in segment 1, the shape is 1 << 2 = 4 and the mask is 2, giving 4
// + 2 * 256 = 516. The shape has 8 bits, so split must stay below 64.
std::uint64_t TableCursor::rangeKey(const StoredRow& from, ReadDirection direction, int split, int variant) const {
    const int segmentCount = static_cast<int>(segments_.size());
    std::uint64_t nullMask = 0;
    for (int j = filtered_ ? 1 : 0; j <= std::min(split, segmentCount - 1); ++j)
        if (isNull(segmentValue(from, j)))
            nullMask |= std::uint64_t{1} << j;
    std::uint64_t shape = static_cast<std::uint64_t>(split) << 2 | static_cast<std::uint64_t>(variant) << 1 |
                          (direction == ReadDirection::Forward ? 0 : 1);
    return shape | nullMask << 8;
}

// Segments before the split must equal those of from, with IS NULL for an empty value since =
// would match nothing. At the split, going forward from an empty value takes all non-empty ones.
// Going backward, < skips the empty values, which is why variant 1 fetches them with IS NULL.
std::string TableCursor::rangeWhere(const StoredRow& from, ReadDirection direction, int split, int variant) const {
    const int segmentCount = static_cast<int>(segments_.size());
    std::vector<std::string> conditions;
    if (filtered_)
        conditions.push_back(filterSql());
    for (int j = filtered_ ? 1 : 0; j < split; ++j)
        conditions.push_back(segmentSql(j) + (isNull(segmentValue(from, j)) ? " IS NULL" : " = ?"));
    bool forward = direction == ReadDirection::Forward;
    if (split == segmentCount)
        conditions.push_back(forward ? "rowid > ?" : "rowid < ?");
    else if (forward)
        conditions.push_back(segmentSql(split) + (isNull(segmentValue(from, split)) ? " IS NOT NULL" : " > ?"));
    else
        conditions.push_back(segmentSql(split) + (variant == 0 ? " < ?" : " IS NULL"));
    return whereSql(conditions);
}

// Binds in the order in which rangeWhere writes its question marks and skips the segments it wrote
// as IS NULL or IS NOT NULL. A change to one of the two needs the same change in the other.
// Returns the next free parameter, which readFrom uses for its LIMIT.
int TableCursor::bindRange(Statement& statement, const StoredRow& from, ReadDirection direction, int split,
                           int variant) {
    const int segmentCount = static_cast<int>(segments_.size());
    int parameter = bindFilter(statement);
    for (int j = filtered_ ? 1 : 0; j < split; ++j)
        if (!isNull(segmentValue(from, j)))
            bindValue(statement, parameter++, segmentValue(from, j));
    if (split == segmentCount)
        statement.bind(parameter++, from.rowid);
    else if (direction == ReadDirection::Forward ? !isNull(segmentValue(from, split)) : variant == 0)
        bindValue(statement, parameter++, segmentValue(from, split));
    return parameter;
}

// The row from must not be an element of rows: fetch overwrites rows from the start and may move
// them, while later ranges still read from. Going backward, the nearest row comes first.
void TableCursor::readFrom(const StoredRow& from, ReadDirection direction, int limit, std::vector<StoredRow>& rows) {
    size_t used = 0;
    forEachRange(from, direction, [&](int split, int variant) {
        auto& select = statement(keyOf(SelectAfter, rangeKey(from, direction, split, variant)), [&] {
            return selectSql() + rangeWhere(from, direction, split, variant) + orderSql(direction) + " LIMIT ?";
        });
        int parameter = bindRange(select, from, direction, split, variant);
        // Each range is asked only for what is still missing: with a limit of 10 and 3 rows from
        // the first range, the second gets LIMIT 7. Returning false once the limit is reached
        // spares the remaining queries.
        int wanted = limit - static_cast<int>(used);
        select.bind(parameter, static_cast<std::int64_t>(wanted));
        fetch(select, wanted, rows, used);
        return static_cast<int>(used) < limit;
    });
    rows.resize(used);
}

// The filter applies here too, so a row that exists but does not belong to the current master
// value is not found.
bool TableCursor::readRow(RowId rowid, StoredRow& row) {
    auto& select = statement(keyOf(SelectRowid), [&] {
        std::vector<std::string> conditions;
        if (filtered_)
            conditions.push_back(filterSql());
        conditions.push_back("rowid = ?");
        return selectSql() + whereSql(conditions);
    });
    int parameter = bindFilter(select);
    select.bind(parameter, rowid);
    return fetchOne(select, row);
}

// A key may be shorter than the order; it then matches the leading segments, and the first such
// row in the order is returned. With a filter, key[0] still stands for segment 0, so it has to
// agree with the filter's value for a row to be found.
bool TableCursor::findKey(const std::vector<Value>& key, StoredRow& row) {
    const size_t keyLength = key.size();
    if (keyLength == 0 || keyLength > segments_.size())
        throw Error("Table " + def_.name + ": a key of " + std::to_string(keyLength) + " values does not fit the order");
    std::uint64_t nullMask = 0;
    for (size_t j = 0; j < keyLength; ++j)
        if (isNull(key[j]))
            nullMask |= std::uint64_t{1} << j;
    // Length and null pattern are in the key because each null turns = ? into IS NULL and takes
    // one parameter away.
    auto& select = statement(keyOf(SelectKey, keyLength, nullMask), [&] {
        std::vector<std::string> conditions;
        if (filtered_)
            conditions.push_back(filterSql());
        for (size_t j = 0; j < keyLength; ++j)
            conditions.push_back(segmentSql(static_cast<int>(j)) + ((nullMask >> j) & 1 ? " IS NULL" : " = ?"));
        return selectSql() + whereSql(conditions) + orderSql(ReadDirection::Forward) + " LIMIT 1";
    });
    int parameter = bindFilter(select);
    for (size_t j = 0; j < keyLength; ++j)
        if (!((nullMask >> j) & 1))
            bindValue(select, parameter++, key[j]);
    return fetchOne(select, row);
}

// Searches any field, not only segments, and returns the first match in the cursor's order. String
// fields are compared without regard to case whatever the order says, unlike findKey, which goes
// by the order.
bool TableCursor::locate(int fieldPosition, const Value& value, StoredRow& row) {
    const FieldDef& field = def_.fields.at(static_cast<size_t>(fieldPosition));
    bool empty = isNull(value);
    auto& select = statement(keyOf(SelectLocate, static_cast<std::uint64_t>(fieldPosition), empty), [&] {
        std::vector<std::string> conditions;
        if (filtered_)
            conditions.push_back(filterSql());
        std::string column = sqlite::quoted(field.name);
        if (empty)
            conditions.push_back(column + " IS NULL");
        else if (field.type == FieldType::String)
            conditions.push_back(column + " = ? COLLATE NOCASE");
        else
            conditions.push_back(column + " = ?");
        return selectSql() + whereSql(conditions) + orderSql(ReadDirection::Forward) + " LIMIT 1";
    });
    int parameter = bindFilter(select);
    if (!empty)
        bindValue(select, parameter, value);
    return fetchOne(select, row);
}

std::int64_t TableCursor::count() {
    auto& count = statement(keyOf(CountRows), [&] {
        std::vector<std::string> conditions;
        if (filtered_)
            conditions.push_back(filterSql());
        return "SELECT count(*) FROM " + table_ + whereSql(conditions);
    });
    bindFilter(count);
    ResetOnExit reset(count);
    return count.step() ? count.columnInt(0) : 0;
}

// The result is the zero-based position of the row. The ranges do not overlap, so their counts can
// be added. With one segment A and rows (1, rowid 1), (2, rowid 2), (2, rowid 5), the last row
// gets 1 for A = 2 and rowid < 5, 1 for A < 2 and 0 for A IS NULL: position 2.
std::int64_t TableCursor::countBefore(const StoredRow& row) {
    std::int64_t before = 0;
    forEachRange(row, ReadDirection::Backward, [&](int split, int variant) {
        auto& count = statement(keyOf(CountBefore, rangeKey(row, ReadDirection::Backward, split, variant)), [&] {
            return "SELECT count(*) FROM " + table_ + rangeWhere(row, ReadDirection::Backward, split, variant);
        });
        bindRange(count, row, ReadDirection::Backward, split, variant);
        ResetOnExit reset(count);
        if (count.step())
            before += count.columnInt(0);
        // Counting needs all ranges, so it never stops early as readFrom does.
        return true;
    });
    return before;
}

// The covering index gives the rowid at a position by stepping over index entries alone, from
// whichever end is nearer.
RowId TableCursor::rowAt(std::int64_t position, std::int64_t count) {
    // With 10 rows, position 8 is past 5 and is read from the end with offset 10 - 1 - 8 = 1,
    // while position 5 is read from the start. The count must match the table and filter as they
    // are now, or the offset from the end lands on another row.
    bool fromEnd = position > count / 2;
    ReadDirection direction = fromEnd ? ReadDirection::Backward : ReadDirection::Forward;
    auto& select = statement(keyOf(SelectRowidAt, fromEnd), [&] {
        std::vector<std::string> conditions;
        if (filtered_)
            conditions.push_back(filterSql());
        return "SELECT rowid FROM " + table_ + whereSql(conditions) + orderSql(direction) +
               " LIMIT 1 OFFSET ?";
    });
    int parameter = bindFilter(select);
    select.bind(parameter, fromEnd ? count - 1 - position : position);
    ResetOnExit reset(select);
    // A position without a row gives 0.
    return select.step() ? select.columnInt(0) : 0;
}

// Prepares a statement of its own for each call instead of keeping one, so a callback that reads
// through this cursor does not reset the scan. At least one field is needed, because SQLite
// refuses a SELECT with an empty list. Unless the order is Dataset, rows come in whatever order
// SQLite chooses.
void TableCursor::scan(const std::vector<int>& fields, const std::function<void(const std::vector<Value>&)>& row,
                       ScanOrder order) {
    std::string sql = "SELECT ";
    for (size_t i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + sqlite::quoted(def_.fields.at(static_cast<size_t>(fields[i])).name);
    std::vector<std::string> conditions;
    if (filtered_)
        conditions.push_back(filterSql());
    sql += " FROM " + table_ + whereSql(conditions);
    if (order == ScanOrder::Dataset)
        sql += orderSql(ReadDirection::Forward);
    std::optional<Statement> select;
    try {
        select.emplace(connection_, sql, file_);
    } catch (const Error& error) {
        throw Error("Table " + def_.name + ": " + error.what(), error.kind());
    }
    bindFilter(*select);
    // One buffer serves all rows, so a callback must copy what it wants to keep.
    std::vector<Value> values(fields.size());
    // Declared after select so that it goes first when the scope ends, while the statement it
    // resets still exists.
    ResetOnExit reset(*select);
    while (select->step()) {
        for (size_t i = 0; i < fields.size(); ++i)
            readValue(*select, static_cast<int>(i), def_.fields[static_cast<size_t>(fields[i])], values[i]);
        row(values);
    }
}

// ---------------------------------------------------------------- writing

RowId TableCursor::insert(const std::vector<Value>& values) {
    // All fields of the table are written, so values needs an entry for each field in table order;
    // an empty value is stored as null.
    auto& insert = statement(keyOf(InsertRow), [&] {
        std::string columns, parameters;
        for (size_t i = 0; i < def_.fields.size(); ++i) {
            columns += (i ? ", " : "") + sqlite::quoted(def_.fields[i].name);
            parameters += i ? ", ?" : "?";
        }
        return "INSERT INTO " + table_ + " (" + columns + ") VALUES (" + parameters + ")";
    });
    for (size_t i = 0; i < def_.fields.size(); ++i)
        bindValue(insert, static_cast<int>(i) + 1, values[i]);
    insert.run();
    // The counter belongs to whoever created the cursor and is only added to here. sqlite3_changes
    // leaves out rows changed by triggers.
    rowsWritten_ += sqlite3_changes(connection_.handle());
    return sqlite3_last_insert_rowid(connection_.handle());
}

// values and assigned both run parallel to the table's fields, and at least one field must be
// assigned or the SQL is invalid. One statement is kept for each pattern of assigned fields. With
// fields A, B, C and {true, false, true} it sets A and C, and the rowid becomes parameter 3.
bool TableCursor::update(RowId rowid, const std::vector<Value>& values, const std::vector<bool>& assigned) {
    auto& slot = updates_[assigned];
    if (!slot) {
        std::string sql = "UPDATE " + table_ + " SET ";
        bool firstColumn = true;
        for (size_t i = 0; i < def_.fields.size(); ++i)
            if (assigned[i]) {
                sql += (firstColumn ? "" : ", ") + sqlite::quoted(def_.fields[i].name) + " = ?";
                firstColumn = false;
            }
        try {
            slot = std::make_unique<Statement>(connection_, sql + " WHERE rowid = ?", file_);
        } catch (...) {
            updates_.erase(assigned);
            throw;
        }
    }
    int parameter = 1;
    for (size_t i = 0; i < def_.fields.size(); ++i)
        if (assigned[i])
            bindValue(*slot, parameter++, values[i]);
    slot->bind(parameter, rowid);
    slot->run();
    // SQLite counts a matched row even when its values stay the same, so false means that no row
    // has this rowid.
    const int changed = sqlite3_changes(connection_.handle());
    rowsWritten_ += changed;
    return changed > 0;
}

// A rowid that no longer exists is no error: nothing is deleted and the counter grows by 0.
void TableCursor::erase(RowId rowid) {
    auto& erase = statement(keyOf(DeleteRow), [&] { return "DELETE FROM " + table_ + " WHERE rowid = ?"; });
    erase.bind(1, rowid);
    erase.run();
    rowsWritten_ += sqlite3_changes(connection_.handle());
}

} // namespace pond::db::sqlite
