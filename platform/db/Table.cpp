#include "platform/db/Table.h"

#include "platform/core/Errors.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace pond::db {

namespace {

// Statement cache keys: the kind in the low byte, then what varies the SQL text of that kind.
enum StatementKind : std::uint64_t {
    SelectEnd = 1,   // first or last rows of the order
    SelectAfter,     // rows after (or before) a row, one query per segment
    SelectKey,       // exact key
    SelectLocate,
    SelectRowid,
    SelectRowidFiltered,
    SelectRowidAt,   // the rowid at a position, from either end
    CountRows,
    CountBefore,     // rows before a row, one query per range
    InsertRow,
    DeleteRow,
};

std::uint64_t keyOf(StatementKind kind, std::uint64_t a = 0, std::uint64_t mask = 0) {
    return kind | (a << 8) | (mask << 24);
}

void bindValue(sqlite::Statement& statement, int index, const Value& value) {
    if (auto number = std::get_if<std::int64_t>(&value))
        statement.bind(index, *number);
    else if (auto number = std::get_if<double>(&value))
        statement.bind(index, *number);
    else if (auto text = std::get_if<std::string>(&value))
        statement.bind(index, std::string_view(*text));
    else
        statement.bindNull(index);
}

const Value nullValue;

// What a required field holds in a new row until it is given a value, as a record of the host's
// own tables does: false, zero or empty. Text, dates and times have no empty value apart from
// null, so a required one still refuses the post until it is set.
Value defaultValue(const FieldDef& field) {
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Word:
    case FieldType::Logical:
        return std::int64_t{0};
    case FieldType::Float:
    case FieldType::Decimal:
        return 0.0;
    case FieldType::String:
    case FieldType::Date:
    case FieldType::Time:
        break;
    }
    return {};
}

constexpr int largestWindow = 1024;
constexpr size_t largestSegmentCount = 32; // keeps the null pattern of a key within a cache key

} // namespace

// ---------------------------------------------------------------- Field

const Value& Field::value() const { return table_.currentValue(position_); }
bool Field::isNull() const { return db::isNull(value()); }
std::string Field::asString() const { return convert::toText(def_, value()); }
double Field::asFloat() const { return convert::toFloat(def_, value()); }
std::int64_t Field::asInteger() const { return convert::toInteger(def_, value()); }
bool Field::asBoolean() const { return convert::toBoolean(def_, value()); }
std::optional<Date> Field::asDate() const { return convert::toDate(def_, value()); }
std::optional<Time> Field::asTime() const { return convert::toTime(def_, value()); }

void Field::setString(std::string_view text) { table_.assign(position_, convert::fromText(def_, text)); }
void Field::setFloat(double number) { table_.assign(position_, convert::fromFloat(def_, number)); }
void Field::setInteger(std::int64_t number) { table_.assign(position_, convert::fromInteger(def_, number)); }
void Field::setBoolean(bool flag) { table_.assign(position_, convert::fromBoolean(def_, flag)); }
void Field::setDate(const Date& date) { table_.assign(position_, convert::fromDate(def_, date)); }
void Field::setTime(const Time& time) { table_.assign(position_, convert::fromTime(def_, time)); }
void Field::clear() { table_.assign(position_, Value{}); }

// ---------------------------------------------------------------- opening and order

Table::Table(Database& database, std::string tableName)
    : Table(database, database.dictionary().table(tableName)) {}

Table::Table(Database& database, TableDef declared)
    : database_(database), tableName_(declared.name), def_(std::move(declared)) {
    for (size_t i = 0; i < def_.fields.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, def_.fields[i], static_cast<int>(i)));
    for (const IndexDef& index : def_.indexes)
        if (index.segments.size() > largestSegmentCount)
            throw Error("Table " + def_.name + ": index " + index.name + " has more than 32 segments");
    useOrder(def_.indexes.empty() ? nullptr : &def_.indexes.front());
}

Table::~Table() {
    observers_.clear(); // they may be gone already; a closing table has nothing to show them
    close();
    setMaster(nullptr);
    for (Table* detail : details_) {
        detail->master_ = nullptr;
        detail->releaseStatements();
    }
}

void Table::open() {
    if (active())
        return;
    database_.connect();
    if (beforeOpen)
        beforeOpen(*this);
    // While the file is open in this process it cannot have gone from the folder.
    auto file = lastFile_.lock();
    if (!file || !database_.uses(*file))
        file = database_.fileOf(def_, true);
    if (!file->checked(def_.name)) {
        {
        sqlite::Statement exists(file->connection(),
                                 "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE");
        exists.bind(1, std::string_view(def_.name));
        sqlite::ResetOnExit reset(exists);
        if (!exists.step() || exists.columnInt(0) == 0)
            throw Error("The data file " + file->connection().path() + " does not hold table " + def_.name);
        }
        // A file changed behind the program's back must not be half-read: every declared field is there.
        sqlite::Statement columns(file->connection(), "SELECT name FROM pragma_table_info(?)");
        columns.bind(1, std::string_view(def_.name));
        sqlite::ResetOnExit reset(columns);
        std::vector<bool> present(def_.fields.size(), false);
        while (columns.step())
            if (auto index = def_.fieldIndex(columns.columnText(0)))
                present[*index] = true;
        for (std::size_t i = 0; i < present.size(); ++i)
            if (!present[i])
                throw Error("The data file " + file->connection().path() + " lacks field " + def_.fields[i].name +
                            " of table " + def_.name);
        file->markChecked(def_.name);
    }
    file_ = std::move(file);
    lastFile_ = file_;
    state_ = TableState::Browse;
    database_.attach(*this);
    try {
        if (master_)
            appliedMasterValue_ = masterValue();
        window_.clear();
        unread_ = true;
        changed(TableChange::DataChanged);
    } catch (...) {
        close();
        throw;
    }
}

void Table::close() {
    if (!active())
        return;
    releaseStatements();
    file_.reset();
    unread_ = false;
    window_.clear();
    buffer_ = {};
    state_ = TableState::Inactive;
    eof_ = bof_ = true;
    database_.detach(*this);
    forgetPlaces();
    changed(TableChange::DataChanged);
}

void Table::requireActive() const {
    if (!active())
        throw Error("Table " + def_.name + " is not open");
}

void Table::useOrder(const IndexDef* order) {
    order_ = order;
    segments_ = order ? order->segments : std::vector<int>{};
    releaseStatements();
    forgetPlaces();
}

void Table::setIndexFieldNames(std::string_view fieldNames) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= fieldNames.size()) {
        size_t end = std::min(fieldNames.find(';', start), fieldNames.size());
        std::string name(fieldNames.substr(start, end - start));
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    const IndexDef* found = names.empty() && !def_.indexes.empty() ? &def_.indexes.front() : nullptr;
    for (const IndexDef& index : def_.indexes) {
        if (found || index.segments.size() < names.size())
            continue;
        bool matches = true;
        for (size_t i = 0; i < names.size() && matches; ++i)
            matches = equalsIgnoringCase(def_.fields[static_cast<size_t>(index.segments[i])].name, names[i]);
        if (matches)
            found = &index;
    }
    if (!found && !names.empty())
        throw Error("Table " + def_.name + " has no index on " + std::string(fieldNames));
    switchOrder(found);
}

void Table::setIndexName(std::string_view indexName) {
    const IndexDef* found = indexName.empty() ? (def_.indexes.empty() ? nullptr : &def_.indexes.front())
                                              : def_.findIndex(indexName);
    if (!found && !indexName.empty())
        throw Error("Table " + def_.name + " has no index named " + std::string(indexName));
    switchOrder(found);
}

void Table::switchOrder(const IndexDef* order) {
    if (order == order_)
        return;
    checkBrowseMode();
    useOrder(order);
    if (active()) {
        appliedMasterValue_ = masterValue();
        refresh();
    }
}

std::string Table::indexName() const { return order_ ? order_->name : std::string(); }

void Table::setMaster(Table* master, std::string_view masterField) {
    if (master_) {
        auto& siblings = master_->details_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    master_ = nullptr;
    masterFieldPosition_ = -1;
    releaseStatements();
    forgetPlaces();
    if (master) {
        auto position = master->def_.fieldIndex(masterField);
        if (!position)
            throw Error("Table " + master->def_.name + " has no field " + std::string(masterField));
        if (master == this)
            throw Error("Table " + def_.name + " cannot be its own master");
        master_ = master;
        masterFieldPosition_ = *position;
        master->details_.push_back(this);
    }
    if (active()) {
        appliedMasterValue_ = masterValue();
        checkBrowseMode();
        standOnFirst();
        changed(TableChange::DataChanged);
    }
}

Value Table::masterValue() const {
    if (master_)
        master_->settle();
    if (!master_ || segments_.empty() || !master_->active() || master_->window_.empty())
        return {};
    const Value& value = master_->window_[master_->current_].values[static_cast<size_t>(masterFieldPosition_)];
    const FieldDef& own = def_.fields[static_cast<size_t>(segments_.front())];
    try {
        return convert::fromText(own, convert::toText(master_->def_.fields[static_cast<size_t>(masterFieldPosition_)], value));
    } catch (const Error&) {
        return {}; // a master value this field cannot hold matches no row
    }
}

void Table::followMaster() {
    if (!active())
        return;
    Value value = masterValue();
    if (value == appliedMasterValue_)
        return;
    checkBrowseMode();
    appliedMasterValue_ = std::move(value);
    forgetPlaces();
    standOnFirst();
    changed(TableChange::DataChanged);
}

// ---------------------------------------------------------------- SQL

bool Table::segmentIgnoresCase(int segment) const {
    return order_ && order_->ignoreCase &&
           def_.fields[static_cast<size_t>(segments_[static_cast<size_t>(segment)])].type == FieldType::String;
}

std::string Table::segmentSql(int segment) const {
    std::string sql = sqlite::quoted(def_.fields[static_cast<size_t>(segments_[static_cast<size_t>(segment)])].name);
    if (segmentIgnoresCase(segment))
        sql += " COLLATE NOCASE";
    return sql;
}

std::string Table::orderSql(Direction direction) const {
    const char* suffix = direction == Direction::Backward ? " DESC" : "";
    std::string sql = " ORDER BY ";
    for (size_t i = 0; i < segments_.size(); ++i)
        sql += segmentSql(static_cast<int>(i)) + suffix + ", ";
    return sql + "rowid" + suffix;
}

std::string Table::filterSql() const {
    if (!master_)
        return {};
    if (segments_.empty())
        throw Error("Table " + def_.name + " needs an index order to follow its master");
    return segmentSql(0) + " = ?";
}

std::string Table::selectSql() const {
    std::string sql = "SELECT rowid";
    for (const FieldDef& field : def_.fields)
        sql += ", " + sqlite::quoted(field.name);
    return sql + " FROM " + sqlite::quoted(def_.name);
}

int Table::bindFilter(sqlite::Statement& statement) {
    if (!master_)
        return 1;
    bindValue(statement, 1, appliedMasterValue_);
    return 2;
}

sqlite::Statement& Table::statement(std::uint64_t key, const std::function<std::string()>& sql) {
    auto& slot = statements_[key];
    if (!slot) {
        try {
            slot = file_->takeStatement(sql());
        } catch (const Error& error) {
            statements_.erase(key);
            throw Error("Table " + def_.name + ": " + error.what());
        }
    }
    return *slot;
}

void Table::releaseStatements() {
    if (file_) {
        for (auto& [key, held] : statements_)
            file_->giveBack(std::move(held));
        for (auto& [shape, held] : updates_)
            file_->giveBack(std::move(held));
    }
    statements_.clear();
    updates_.clear();
}

static std::string whereSql(const std::vector<std::string>& conditions) {
    std::string sql;
    for (size_t i = 0; i < conditions.size(); ++i)
        sql += (i ? " AND " : " WHERE ") + conditions[i];
    return sql;
}

void Table::readValue(sqlite::Statement& statement, int column, const FieldDef& field, Value& value) {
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

void Table::readRow(sqlite::Statement& statement, Row& row) const {
    row.rowid = statement.columnInt(0);
    row.values.resize(def_.fields.size());
    for (size_t i = 0; i < def_.fields.size(); ++i)
        readValue(statement, static_cast<int>(i) + 1, def_.fields[i], row.values[i]);
}

void Table::fetch(sqlite::Statement& statement, int limit, std::vector<Row>& rows, size_t& used) {
    sqlite::ResetOnExit reset(statement);
    for (int count = 0; count < limit && statement.step(); ++count) {
        if (used == rows.size())
            rows.emplace_back();
        readRow(statement, rows[used++]);
    }
}

void Table::fetchEnd(Direction direction, int limit, std::vector<Row>& rows) {
    auto& select = statement(keyOf(SelectEnd, direction == Direction::Backward), [&] {
        std::vector<std::string> conditions;
        if (master_)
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
void Table::forEachRange(const Row& from, Direction direction, const std::function<bool(int split, int variant)>& each) {
    const int segmentCount = static_cast<int>(segments_.size());
    const int firstFree = master_ ? 1 : 0;
    const bool forward = direction == Direction::Forward;
    for (int split = segmentCount; split >= firstFree; --split) {
        bool splitIsNull = split < segmentCount && isNull(from.values[static_cast<size_t>(segments_[static_cast<size_t>(split)])]);
        if (!forward && splitIsNull)
            continue; // nothing sorts before an empty value
        // Backward from a non-empty value: first the smaller values, then the empty ones.
        int variants = (!forward && split < segmentCount) ? 2 : 1;
        for (int variant = 0; variant < variants; ++variant)
            if (!each(split, variant))
                return;
    }
}

std::uint64_t Table::rangeKey(const Row& from, Direction direction, int split, int variant) const {
    const int segmentCount = static_cast<int>(segments_.size());
    std::uint64_t nullMask = 0;
    for (int j = master_ ? 1 : 0; j <= std::min(split, segmentCount - 1); ++j)
        if (isNull(from.values[static_cast<size_t>(segments_[static_cast<size_t>(j)])]))
            nullMask |= std::uint64_t{1} << j;
    std::uint64_t shape = static_cast<std::uint64_t>(split) << 2 | static_cast<std::uint64_t>(variant) << 1 |
                          (direction == Direction::Forward ? 0 : 1);
    return shape | nullMask << 8;
}

std::string Table::rangeWhere(const Row& from, Direction direction, int split, int variant) const {
    const int segmentCount = static_cast<int>(segments_.size());
    auto valueAt = [&](int segment) -> const Value& {
        return from.values[static_cast<size_t>(segments_[static_cast<size_t>(segment)])];
    };
    std::vector<std::string> conditions;
    if (master_)
        conditions.push_back(filterSql());
    for (int j = master_ ? 1 : 0; j < split; ++j)
        conditions.push_back(segmentSql(j) + (isNull(valueAt(j)) ? " IS NULL" : " = ?"));
    bool forward = direction == Direction::Forward;
    if (split == segmentCount)
        conditions.push_back(forward ? "rowid > ?" : "rowid < ?");
    else if (forward)
        conditions.push_back(segmentSql(split) + (isNull(valueAt(split)) ? " IS NOT NULL" : " > ?"));
    else
        conditions.push_back(segmentSql(split) + (variant == 0 ? " < ?" : " IS NULL"));
    return whereSql(conditions);
}

int Table::bindRange(sqlite::Statement& statement, const Row& from, Direction direction, int split, int variant) {
    const int segmentCount = static_cast<int>(segments_.size());
    auto valueAt = [&](int segment) -> const Value& {
        return from.values[static_cast<size_t>(segments_[static_cast<size_t>(segment)])];
    };
    int parameter = bindFilter(statement);
    for (int j = master_ ? 1 : 0; j < split; ++j)
        if (!isNull(valueAt(j)))
            bindValue(statement, parameter++, valueAt(j));
    if (split == segmentCount)
        statement.bind(parameter++, from.rowid);
    else if (direction == Direction::Forward ? !isNull(valueAt(split)) : variant == 0)
        bindValue(statement, parameter++, valueAt(split));
    return parameter;
}

void Table::fetchFrom(const Row& from, Direction direction, int limit, std::vector<Row>& rows) {
    size_t used = 0;
    forEachRange(from, direction, [&](int split, int variant) {
        auto& select = statement(keyOf(SelectAfter, rangeKey(from, direction, split, variant)), [&] {
            return selectSql() + rangeWhere(from, direction, split, variant) + orderSql(direction) + " LIMIT ?";
        });
        int parameter = bindRange(select, from, direction, split, variant);
        int wanted = limit - static_cast<int>(used);
        select.bind(parameter, static_cast<std::int64_t>(wanted));
        fetch(select, wanted, rows, used);
        return static_cast<int>(used) < limit;
    });
    rows.resize(used);
}

std::int64_t Table::countBefore(const Row& row) {
    std::int64_t before = 0;
    forEachRange(row, Direction::Backward, [&](int split, int variant) {
        auto& count = statement(keyOf(CountBefore, rangeKey(row, Direction::Backward, split, variant)), [&] {
            return "SELECT count(*) FROM " + sqlite::quoted(def_.name) +
                   rangeWhere(row, Direction::Backward, split, variant);
        });
        bindRange(count, row, Direction::Backward, split, variant);
        sqlite::ResetOnExit reset(count);
        if (count.step())
            before += count.columnInt(0);
        return true;
    });
    return before;
}

// The covering index gives the rowid at a position by stepping over index entries alone, from
// whichever end is nearer.
std::int64_t Table::rowidAt(std::int64_t position, std::int64_t count) {
    bool fromEnd = position > count / 2;
    Direction direction = fromEnd ? Direction::Backward : Direction::Forward;
    auto& select = statement(keyOf(SelectRowidAt, fromEnd), [&] {
        std::vector<std::string> conditions;
        if (master_)
            conditions.push_back(filterSql());
        return "SELECT rowid FROM " + sqlite::quoted(def_.name) + whereSql(conditions) + orderSql(direction) +
               " LIMIT 1 OFFSET ?";
    });
    int parameter = bindFilter(select);
    select.bind(parameter, fromEnd ? count - 1 - position : position);
    sqlite::ResetOnExit reset(select);
    return select.step() ? select.columnInt(0) : 0;
}

bool Table::fetchByRowid(std::int64_t rowid, std::vector<Row>& rows) {
    bool filtered = master_ != nullptr;
    auto& select = statement(keyOf(filtered ? SelectRowidFiltered : SelectRowid), [&] {
        std::vector<std::string> conditions;
        if (filtered)
            conditions.push_back(filterSql());
        conditions.push_back("rowid = ?");
        return selectSql() + whereSql(conditions);
    });
    int parameter = bindFilter(select);
    select.bind(parameter, rowid);
    size_t used = 0;
    fetch(select, 1, rows, used);
    rows.resize(used);
    return used > 0;
}

// ---------------------------------------------------------------- moving

void Table::standOn(std::vector<Row>& rows, bool fromEnd) {
    std::swap(window_, rows);
    unread_ = false;
    current_ = fromEnd && !window_.empty() ? window_.size() - 1 : 0;
    readVersion_ = file_->connection().dataVersion();
    eof_ = bof_ = window_.empty();
    position_ = -1;
}

void Table::standAfterLoss(const Row& lost) {
    windowSize_ = 16;
    fetchFrom(lost, Direction::Forward, windowSize_, spare_);
    if (!spare_.empty()) {
        standOn(spare_, false);
        return;
    }
    fetchFrom(lost, Direction::Backward, 1, spare_);
    standOn(spare_, false);
    eof_ = true;
}

void Table::settle() const {
    if (unread_ && active())
        const_cast<Table*>(this)->standOnFirst(1); // a walk from here widens its window as it goes
}

void Table::standOnFirst(int rows) {
    windowSize_ = rows;
    fetchEnd(Direction::Forward, windowSize_, spare_);
    standOn(spare_, false);
    bof_ = true;
    if (!window_.empty())
        setPosition(0);
}

void Table::first() {
    requireActive();
    checkBrowseMode();
    standOnFirst();
    changed(TableChange::RowMoved);
}

void Table::last() {
    requireActive();
    checkBrowseMode();
    windowSize_ = 16;
    fetchEnd(Direction::Backward, windowSize_, spare_);
    std::reverse(spare_.begin(), spare_.end());
    standOn(spare_, true);
    eof_ = true;
    if (!window_.empty() && countKnown())
        setPosition(count_ - 1);
    changed(TableChange::RowMoved);
}

void Table::next() {
    requireActive();
    checkBrowseMode();
    if (step(Direction::Forward))
        changed(TableChange::RowMoved);
}

void Table::prior() {
    requireActive();
    checkBrowseMode();
    if (step(Direction::Backward))
        changed(TableChange::RowMoved);
}

bool Table::step(Direction direction) {
    settle();
    const bool forward = direction == Direction::Forward;
    bool& pastTheEnd = forward ? eof_ : bof_;
    if (window_.empty()) {
        pastTheEnd = true;
        return false;
    }
    // The position moves with the row, still as of the stamp it was known at.
    std::int64_t position = position_;
    DataFile::Stamp known = positionStamp_;
    if (forward ? current_ + 1 < window_.size() : current_ > 0) {
        current_ = forward ? current_ + 1 : current_ - 1;
    } else {
        windowSize_ = std::min(windowSize_ * 2, largestWindow);
        fetchFrom(window_[current_], direction, windowSize_, spare_);
        if (spare_.empty()) {
            pastTheEnd = true;
            return false;
        }
        if (!forward)
            std::reverse(spare_.begin(), spare_.end());
        standOn(spare_, !forward);
    }
    eof_ = bof_ = false;
    if (position >= 0) {
        position_ = forward ? position + 1 : position - 1;
        positionStamp_ = known;
    }
    return true;
}

void Table::stepBy(int rows) {
    for (; rows > 0 && !eof_; --rows)
        step(Direction::Forward);
    for (; rows < 0 && !bof_; ++rows)
        step(Direction::Backward);
}

void Table::moveBy(int rows) {
    requireActive();
    checkBrowseMode();
    stepBy(rows);
    changed(TableChange::RowMoved);
}

std::int64_t Table::recordCount() {
    requireActive();
    if (countKnown())
        return count_;
    auto& count = statement(keyOf(CountRows), [&] {
        std::vector<std::string> conditions;
        if (master_)
            conditions.push_back(filterSql());
        return "SELECT count(*) FROM " + sqlite::quoted(def_.name) + whereSql(conditions);
    });
    bindFilter(count);
    sqlite::ResetOnExit reset(count);
    count_ = count.step() ? count.columnInt(0) : 0;
    countStamp_ = file_->lastStamp();
    return count_;
}

bool Table::positionKnown() const { return position_ >= 0 && file_ && positionStamp_ == file_->stamp(); }

void Table::setPosition(std::int64_t position) {
    position_ = position;
    positionStamp_ = file_->lastStamp();
}

bool Table::countKnown() const { return count_ >= 0 && file_ && countStamp_ == file_->stamp(); }

void Table::forgetPlaces() {
    position_ = -1;
    count_ = -1;
    lastReadPosition_ = -1;
}

std::int64_t Table::recNo() {
    requireActive();
    settle();
    if (window_.empty())
        return -1;
    if (!positionKnown())
        setPosition(countBefore(window_[current_]));
    return position_;
}

void Table::moveToRecNo(std::int64_t position) {
    requireActive();
    checkBrowseMode();
    settle();
    std::int64_t count = recordCount();
    if (count == 0) {
        standOnFirst();
        changed(TableChange::RowMoved);
        return;
    }
    position = std::clamp<std::int64_t>(position, 0, count - 1);
    // Near rows are a few steps through the rows read ahead; far ones one look-up by position.
    constexpr std::int64_t nearRows = 64;
    if (positionKnown() && std::abs(position - position_) <= nearRows) {
        stepBy(static_cast<int>(position - position_));
    } else {
        std::int64_t rowid = rowidAt(position, count);
        if (!fetchByRowid(rowid, spare_)) {
            standOnFirst();
            changed(TableChange::DataChanged);
            return;
        }
        windowSize_ = 16;
        fetchFrom(spare_.front(), Direction::Forward, windowSize_ - 1, scratch_);
        for (Row& row : scratch_)
            spare_.push_back(std::move(row));
        standOn(spare_, false);
        eof_ = bof_ = false;
        setPosition(position);
    }
    changed(TableChange::RowMoved);
}

void Table::readRows(std::int64_t position, int count,
                     const std::function<void(std::int64_t position, const std::vector<Value>& values)>& row) {
    requireActive();
    settle();
    if (position < 0) {
        count += static_cast<int>(std::max<std::int64_t>(position, -count));
        position = 0;
    }
    std::int64_t total = recordCount();
    if (count <= 0 || position >= total)
        return;
    count = static_cast<int>(std::min<std::int64_t>(count, total - position));
    auto hand = [&](std::int64_t at, const Row& read) {
        bool pending = (state_ == TableState::Edit) && read.rowid == buffer_.rowid;
        row(at, pending ? buffer_.values : read.values);
    };
    std::int64_t at = position;
    std::optional<Row> last;
    // From the rows read ahead, as far as they go.
    if (positionKnown()) {
        std::int64_t windowStart = position_ - static_cast<std::int64_t>(current_);
        std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(window_.size());
        if (at >= windowStart && at < windowEnd) {
            for (; at < windowEnd && at < position + count; ++at)
                hand(at, window_[static_cast<size_t>(at - windowStart)]);
            last = window_[static_cast<size_t>(at - 1 - windowStart)];
        }
    }
    if (!last && lastReadPosition_ == at - 1 && lastReadStamp_ == file_->stamp())
        last = lastRead_; // a page after the page read before
    if (!last) {
        if (!fetchByRowid(rowidAt(at, total), scratch_))
            return;
        hand(at++, scratch_.front());
        last = std::move(scratch_.front());
    }
    if (at < position + count) {
        fetchFrom(*last, Direction::Forward, static_cast<int>(position + count - at), scratch_);
        for (const Row& read : scratch_)
            hand(at++, read);
        if (!scratch_.empty())
            last = scratch_.back();
    }
    lastRead_ = std::move(*last);
    lastReadPosition_ = at - 1;
    lastReadStamp_ = file_->lastStamp();
}

Bookmark Table::bookmark() const {
    settle();
    if (!active() || window_.empty())
        return {};
    return {window_[current_].rowid};
}

bool Table::gotoBookmark(const Bookmark& bookmark) {
    requireActive();
    checkBrowseMode();
    if (!bookmark || !fetchByRowid(bookmark.rowid, spare_))
        return false;
    windowSize_ = 16;
    standOn(spare_, false);
    changed(TableChange::RowMoved);
    return true;
}

void Table::refresh() {
    requireActive();
    checkBrowseMode();
    settle();
    forgetPlaces();
    if (window_.empty()) {
        standOnFirst();
        changed(TableChange::DataChanged);
        return;
    }
    Row current = window_[current_];
    windowSize_ = 16;
    if (fetchByRowid(current.rowid, spare_))
        standOn(spare_, false);
    else
        standAfterLoss(current);
    changed(TableChange::DataChanged);
}

// ---------------------------------------------------------------- finding

void Table::setKey() {
    requireActive();
    checkBrowseMode();
    key_.values.assign(def_.fields.size(), Value{});
    keyAssigned_.assign(def_.fields.size(), false);
    state_ = TableState::SetKey;
}

bool Table::gotoKey() {
    if (state_ != TableState::SetKey)
        throw Error("Table " + def_.name + ": gotoKey needs setKey first");
    state_ = TableState::Browse;
    size_t keyLength = 0;
    while (keyLength < segments_.size() && keyAssigned_[static_cast<size_t>(segments_[keyLength])])
        ++keyLength;
    for (size_t i = 0; i < def_.fields.size(); ++i)
        if (keyAssigned_[i] && std::find(segments_.begin(), segments_.begin() + static_cast<long>(keyLength),
                                         static_cast<int>(i)) == segments_.begin() + static_cast<long>(keyLength))
            throw Error("Table " + def_.name + ": field " + def_.fields[i].name +
                        " is not a leading segment of index " + indexName());
    if (keyLength == 0)
        throw Error("Table " + def_.name + ": no key value was set for index " + indexName());
    std::uint64_t nullMask = 0;
    for (size_t j = 0; j < keyLength; ++j)
        if (isNull(key_.values[static_cast<size_t>(segments_[j])]))
            nullMask |= std::uint64_t{1} << j;
    auto& select = statement(keyOf(SelectKey, keyLength, nullMask), [&] {
        std::vector<std::string> conditions;
        if (master_)
            conditions.push_back(filterSql());
        for (size_t j = 0; j < keyLength; ++j)
            conditions.push_back(segmentSql(static_cast<int>(j)) + ((nullMask >> j) & 1 ? " IS NULL" : " = ?"));
        return selectSql() + whereSql(conditions) + orderSql(Direction::Forward) + " LIMIT 1";
    });
    int parameter = bindFilter(select);
    for (size_t j = 0; j < keyLength; ++j)
        if (!((nullMask >> j) & 1))
            bindValue(select, parameter++, key_.values[static_cast<size_t>(segments_[j])]);
    size_t used = 0;
    fetch(select, 1, spare_, used);
    spare_.resize(used);
    if (used == 0)
        return false;
    windowSize_ = 16;
    standOn(spare_, false);
    changed(TableChange::RowMoved);
    return true;
}

bool Table::gotoNearest() {
    if (state_ != TableState::SetKey)
        throw Error("Table " + def_.name + ": gotoNearest needs setKey first");
    state_ = TableState::Browse;
    // The rows that follow a row holding the key and sorting before every real row of that key.
    Row from{std::numeric_limits<std::int64_t>::min(), key_.values};
    if (master_ && !segments_.empty())
        from.values[static_cast<size_t>(segments_.front())] = appliedMasterValue_;
    fetchFrom(from, Direction::Forward, 1, spare_);
    if (spare_.empty())
        return false;
    windowSize_ = 16;
    standOn(spare_, false);
    changed(TableChange::RowMoved);
    return true;
}

bool Table::locate(std::string_view fieldName, std::string_view value) {
    requireActive();
    checkBrowseMode();
    auto position = def_.fieldIndex(fieldName);
    if (!position)
        throw Error("Table " + def_.name + " has no field " + std::string(fieldName));
    const FieldDef& field = def_.fields[static_cast<size_t>(*position)];
    Value wanted;
    if (field.type == FieldType::String) {
        if (value.find('\0') != std::string_view::npos)
            throw Error("Field " + field.name + ": the text holds a zero byte, which a field cannot store");
        if (!value.empty())
            wanted = std::string(value); // whole, not cut: a longer value matches no row
    } else {
        wanted = convert::fromText(field, value);
    }
    bool empty = isNull(wanted);
    auto& select = statement(keyOf(SelectLocate, static_cast<std::uint64_t>(*position), empty), [&] {
        std::vector<std::string> conditions;
        if (master_)
            conditions.push_back(filterSql());
        std::string column = sqlite::quoted(field.name);
        if (empty)
            conditions.push_back(column + " IS NULL");
        else if (field.type == FieldType::String)
            conditions.push_back(column + " = ? COLLATE NOCASE");
        else
            conditions.push_back(column + " = ?");
        return selectSql() + whereSql(conditions) + orderSql(Direction::Forward) + " LIMIT 1";
    });
    int parameter = bindFilter(select);
    if (!empty)
        bindValue(select, parameter, wanted);
    size_t used = 0;
    fetch(select, 1, spare_, used);
    spare_.resize(used);
    if (used == 0)
        return false;
    windowSize_ = 16;
    standOn(spare_, false);
    changed(TableChange::RowMoved);
    return true;
}

// ---------------------------------------------------------------- reading every row at once

void Table::scan(const std::vector<Field*>& fields, const std::function<void(const std::vector<Value>&)>& row) {
    requireActive();
    checkBrowseMode();
    if (fields.empty())
        throw Error("Table " + def_.name + ": a scan needs at least one field");
    std::string sql = "SELECT ";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (&fields[i]->table() != this)
            throw Error("Table " + def_.name + ": field " + fields[i]->name() + " belongs to another table");
        sql += (i ? ", " : "") + sqlite::quoted(fields[i]->name());
    }
    std::vector<std::string> conditions;
    if (master_)
        conditions.push_back(filterSql());
    sql += " FROM " + sqlite::quoted(def_.name) + whereSql(conditions) + orderSql(Direction::Forward);
    std::optional<sqlite::Statement> select;
    try {
        select.emplace(file_->connection(), sql);
    } catch (const Error& error) {
        throw Error("Table " + def_.name + ": " + error.what());
    }
    bindFilter(*select);
    std::vector<Value> values(fields.size());
    sqlite::ResetOnExit reset(*select);
    while (select->step()) {
        for (size_t i = 0; i < fields.size(); ++i)
            readValue(*select, static_cast<int>(i), fields[i]->def(), values[i]);
        row(values);
    }
}

// ---------------------------------------------------------------- changing

const Value& Table::currentValue(int position) const {
    auto index = static_cast<size_t>(position);
    switch (state_) {
    case TableState::Edit:
    case TableState::Insert:
        return buffer_.values[index];
    case TableState::SetKey:
        return key_.values[index];
    case TableState::Browse:
        settle();
        return window_.empty() ? nullValue : window_[current_].values[index];
    case TableState::Inactive:
        break;
    }
    return nullValue;
}

void Table::assign(int position, Value value) {
    auto index = static_cast<size_t>(position);
    if (state_ == TableState::SetKey) {
        key_.values[index] = std::move(value);
        keyAssigned_[index] = true;
        return;
    }
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        throw Error("Table " + def_.name + " is not being edited: field " + def_.fields[index].name +
                    " cannot take a value");
    Field& field = *fields_[index];
    Value previous = std::exchange(buffer_.values[index], std::move(value));
    if (field.onValidate) {
        try {
            field.onValidate(field);
        } catch (...) {
            if (state_ == TableState::Edit || state_ == TableState::Insert)
                buffer_.values[index] = std::move(previous);
            throw;
        }
    }
    modified_[index] = true;
    if (field.onChange)
        field.onChange(field);
    changed(TableChange::RowChanged);
}

bool Table::modified() const {
    return (state_ == TableState::Edit || state_ == TableState::Insert) &&
           std::find(modified_.begin(), modified_.end(), true) != modified_.end();
}

void Table::checkBrowseMode() {
    if (state_ == TableState::Edit || state_ == TableState::Insert) {
        if (modified())
            post();
        else
            cancel();
    } else if (state_ == TableState::SetKey) {
        state_ = TableState::Browse;
    }
}

void Table::append() {
    requireActive();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this); // a SilentAbort here leaves the dataset in browse state, as it was
    buffer_ = Row{0, std::vector<Value>(def_.fields.size())};
    for (size_t i = 0; i < def_.fields.size(); ++i)
        if (def_.fields[i].required)
            buffer_.values[i] = defaultValue(def_.fields[i]);
    modified_.assign(def_.fields.size(), false);
    if (master_ && !segments_.empty())
        buffer_.values[static_cast<size_t>(segments_.front())] = appliedMasterValue_;
    state_ = TableState::Insert;
    changed(TableChange::DataChanged);
}

void Table::edit() {
    requireActive();
    if (state_ == TableState::Edit || state_ == TableState::Insert)
        return;
    checkBrowseMode();
    settle();
    if (window_.empty()) {
        append();
        return;
    }
    // The row was read at readVersion_; only a change to the file since makes reading it again worthwhile.
    if (file_->connection().dataVersion() != readVersion_) {
        if (!fetchByRowid(window_[current_].rowid, spare_)) {
            Row lost = window_[current_];
            standAfterLoss(lost);
            changed(TableChange::DataChanged);
            throw Error("Table " + def_.name + ": the row was deleted by another user");
        }
        std::swap(window_[current_], spare_.front());
    }
    buffer_ = window_[current_];
    modified_.assign(def_.fields.size(), false);
    state_ = TableState::Edit;
    changed(TableChange::RowChanged);
}

[[noreturn]] void Table::failDataOperation(const Error& error, const char* what) const {
    throw Error("Table " + def_.name + ": " + what + ": " + error.what());
}

void Table::post() {
    requireActive();
    if (state_ == TableState::SetKey) {
        state_ = TableState::Browse;
        return;
    }
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        return;
    for (size_t i = 0; i < def_.fields.size(); ++i)
        if (def_.fields[i].required && isNull(buffer_.values[i]))
            throw Error("Field " + def_.fields[i].name + " of table " + def_.name + " must have a value");
    sqlite3* db = file_->connection().handle();
    const bool inserting = state_ == TableState::Insert;
    // An update that leaves every segment of the order as it was keeps the row where it stands, with
    // the rows read ahead around it and the positions and count known before.
    bool keepsPlace = !inserting && !window_.empty() && window_[current_].rowid == buffer_.rowid;
    for (int segment : segments_)
        if (modified_[static_cast<size_t>(segment)])
            keepsPlace = false;
    const bool rowsCurrent = file_->connection().dataVersion() == readVersion_;
    const DataFile::Stamp before = file_->lastStamp();
    const bool positionWasKnown = position_ >= 0 && positionStamp_ == before;
    const bool countWasKnown = count_ >= 0 && countStamp_ == before;
    if (inserting) {
        auto& insert = statement(keyOf(InsertRow), [&] {
            std::string columns, parameters;
            for (size_t i = 0; i < def_.fields.size(); ++i) {
                columns += (i ? ", " : "") + sqlite::quoted(def_.fields[i].name);
                parameters += i ? ", ?" : "?";
            }
            return "INSERT INTO " + sqlite::quoted(def_.name) + " (" + columns + ") VALUES (" + parameters + ")";
        });
        for (size_t i = 0; i < def_.fields.size(); ++i)
            bindValue(insert, static_cast<int>(i) + 1, buffer_.values[i]);
        try {
            insert.run();
        } catch (const Error& error) {
            failDataOperation(error, "the new row is not saved");
        }
        buffer_.rowid = sqlite3_last_insert_rowid(db);
    } else if (modified()) {
        std::string shape(def_.fields.size(), '0');
        for (size_t i = 0; i < def_.fields.size(); ++i)
            if (modified_[i])
                shape[i] = '1';
        auto& slot = updates_[shape];
        if (!slot) {
            std::string sql = "UPDATE " + sqlite::quoted(def_.name) + " SET ";
            bool firstColumn = true;
            for (size_t i = 0; i < def_.fields.size(); ++i)
                if (modified_[i]) {
                    sql += (firstColumn ? "" : ", ") + sqlite::quoted(def_.fields[i].name) + " = ?";
                    firstColumn = false;
                }
            slot = file_->takeStatement(sql + " WHERE rowid = ?");
        }
        int parameter = 1;
        for (size_t i = 0; i < def_.fields.size(); ++i)
            if (modified_[i])
                bindValue(*slot, parameter++, buffer_.values[i]);
        slot->bind(parameter, buffer_.rowid);
        try {
            slot->run();
        } catch (const Error& error) {
            failDataOperation(error, "the change is not saved");
        }
        if (sqlite3_changes(db) == 0)
            throw Error("Table " + def_.name + ": the row was deleted by another user; the change is not saved");
    }
    if (keepsPlace) {
        std::swap(window_[current_], buffer_);
        if (file_->onlyOwnRowSince(before)) {
            if (rowsCurrent)
                readVersion_ = file_->connection().dataVersion();
            if (positionWasKnown)
                setPosition(position_);
            if (countWasKnown)
                countStamp_ = file_->lastStamp();
        }
    } else {
        spare_.resize(1);
        std::swap(spare_.front(), buffer_);
        windowSize_ = 16;
        standOn(spare_, false);
    }
    buffer_ = {};
    state_ = TableState::Browse;
    changed(keepsPlace ? TableChange::RowChanged : TableChange::DataChanged);
    if (afterPost)
        afterPost(*this);
}

void Table::cancel() {
    if (state_ == TableState::SetKey) {
        state_ = TableState::Browse;
        return;
    }
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        return;
    bool inserting = state_ == TableState::Insert;
    buffer_ = {};
    state_ = TableState::Browse;
    changed(inserting ? TableChange::DataChanged : TableChange::RowChanged);
}

void Table::deleteRow() {
    requireActive();
    if (state_ == TableState::Insert) {
        cancel();
        return;
    }
    if (state_ != TableState::Browse) {
        buffer_ = {};
        state_ = TableState::Browse;
    }
    settle();
    if (window_.empty())
        throw Error("Table " + def_.name + " is empty: there is no row to delete");
    if (beforeDelete)
        beforeDelete(*this);
    if (window_.empty())
        return;
    Row victim = window_[current_];
    auto& erase = statement(keyOf(DeleteRow),
                            [&] { return "DELETE FROM " + sqlite::quoted(def_.name) + " WHERE rowid = ?"; });
    erase.bind(1, victim.rowid);
    try {
        erase.run();
    } catch (const Error& error) {
        failDataOperation(error, "the row is not deleted");
    }
    standAfterLoss(victim);
    changed(TableChange::DataChanged);
}

Field& Table::field(std::string_view name) {
    auto position = def_.fieldIndex(name);
    if (!position)
        throw Error("Table " + def_.name + " has no field " + std::string(name));
    return *fields_[static_cast<size_t>(*position)];
}

// ---------------------------------------------------------------- observers

void Table::addObserver(TableObserver& observer) { observers_.push_back(&observer); }

void Table::removeObserver(TableObserver& observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

void Table::enableControls() {
    if (controlsDisabled_ > 0 && --controlsDisabled_ == 0)
        changed(TableChange::DataChanged);
}

void Table::changed(TableChange change) {
    // Details follow their master even while its controls are disabled: a run that moves the
    // master must never read stale detail rows.
    for (Table* detail : details_)
        detail->followMaster();
    if (controlsDisabled_ > 0)
        return;
    auto observers = observers_; // an observer may remove itself
    for (TableObserver* observer : observers)
        observer->tableChanged(*this, change);
}

} // namespace pond::db
