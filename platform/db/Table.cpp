/*
 * Implements a table as a dataset with one current row, kept in a window of rows read ahead in the
 * order of the chosen index. Fields read and assign through the table, whose state decides whether
 * they meet the current row, the edit buffer or the search key. Moves, searches and order switches
 * first leave edit mode, posting a modified record and dropping an untouched one, then replace the
 * window through a cursor borrowed from the store. Change stamps from the store tell whether a
 * remembered position, count or row still holds. After a change, detail tables are brought in line
 * with their master before observers are told.
 */
#include "platform/db/Table.h"

#include "platform/core/Errors.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace pond::db {

namespace {

// currentValue returns a reference, so the null it gives for a closed or empty table has to
// outlive the call.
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


constexpr size_t largestSegmentCount = 32; // keeps the null pattern of a key within a backend's cache key

} // namespace

// ---------------------------------------------------------------- Field

const Value& Field::value() const { return table_.currentValue(position_); }
// The getters below go through value(), so the same call gives the pending value during an edit,
// the search value after setKey and the stored one while browsing.
bool Field::isNull() const { return db::isNull(value()); }
std::string Field::asString() const { return convert::toText(def_, value()); }
double Field::asFloat() const { return convert::toFloat(def_, value()); }
std::int64_t Field::asInteger() const { return convert::toInteger(def_, value()); }
bool Field::asBoolean() const { return convert::toBoolean(def_, value()); }
std::optional<Date> Field::asDate() const { return convert::toDate(def_, value()); }
std::optional<Time> Field::asTime() const { return convert::toTime(def_, value()); }

// onText gets the text as given, before fromText cuts or refuses it, and only during an edit or
// insert. A search key is set without it. The conversion runs before assign, so text it refuses
// leaves the record as it was.
void Field::setString(std::string_view text) {
    if (onText && (table_.state() == TableState::Edit || table_.state() == TableState::Insert))
        onText(*this, text);
    table_.assign(position_, convert::fromText(def_, text));
}
void Field::setFloat(double number) { table_.assign(position_, convert::fromFloat(def_, number)); }
void Field::setInteger(std::int64_t number) { table_.assign(position_, convert::fromInteger(def_, number)); }
void Field::setBoolean(bool flag) { table_.assign(position_, convert::fromBoolean(def_, flag)); }
void Field::setDate(const Date& date) { table_.assign(position_, convert::fromDate(def_, date)); }
void Field::setTime(const Time& time) { table_.assign(position_, convert::fromTime(def_, time)); }
void Field::clear() { table_.assign(position_, Value{}); }

// ---------------------------------------------------------------- opening and order

Table::Table(Database& database, std::string tableName)
    : Table(database, database.dictionary().table(tableName)) {}

// The table keeps its own copy of the declaration, and order_ points into that copy's indexes, so
// the index list must not change while the table lives. The first declared index is the starting
// order; a table without indexes starts with none.
Table::Table(Database& database, TableDef declared)
    : database_(database), tableName_(declared.name), def_(std::move(declared)) {
    for (size_t i = 0; i < def_.fields.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, def_.fields[i], static_cast<int>(i)));
    for (const IndexDef& index : def_.indexes)
        if (index.segments.size() > largestSegmentCount)
            throw Error("Table " + def_.name + ": index " + index.name + " has more than 32 segments");
    useOrder(def_.indexes.empty() ? nullptr : &def_.indexes.front());
}

// Closing comes before the unlinking: setMaster on a closed table only breaks the link and reads
// no rows.
Table::~Table() {
    observers_.clear(); // they may be gone already; a closing table has nothing to show them
    close();
    setMaster(nullptr);
    for (Table* detail : details_) {
        detail->master_ = nullptr;
        // The detail's cursor was taken for filtered reading; without a master the next one must
        // be taken unfiltered.
        detail->releaseStatements();
    }
}

// Reads no rows of its own: the table is marked unread, and settle fetches the first row when
// something asks for it. Opening an open table does nothing.
void Table::open() {
    if (active())
        return;
    database_.connect();
    if (beforeOpen)
        beforeOpen(*this);
    // While the store is open in this process its data file cannot have gone from the folder.
    auto store = lastStore_.lock();
    // lastStore_ does not keep the store alive. It only spares the look-up when the store is still
    // open and the database still uses it.
    if (!store || !database_.uses(*store))
        store = database_.storeOf(def_, true);
    // Checked before the table takes the store or changes state, so a layout that does not fit
    // leaves it closed.
    store->checkLayout(def_);
    store_ = std::move(store);
    lastStore_ = store_;
    state_ = TableState::Browse;
    database_.attach(*this);
    // From here the table is attached and active. If reading the master or telling an observer
    // fails, close undoes both before the error goes on.
    try {
        // The detail's filter value has to be in place before its first row is read.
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

// A pending edit is dropped, not posted. Callers that want it saved must post first.
void Table::close() {
    if (!active())
        return;
    // Has to come before store_ is let go, because the cursors are given back to that store.
    releaseStatements();
    store_.reset();
    unread_ = false;
    window_.clear();
    buffer_ = {};
    state_ = TableState::Inactive;
    eof_ = bof_ = true;
    database_.detach(*this);
    forgetPlaces();
    // The state is already Inactive here, so details that follow this table find no master row and
    // take a null link value.
    changed(TableChange::DataChanged);
}

void Table::requireActive() const {
    if (!active())
        throw Error("Table " + def_.name + " is not open");
}

// Changes the order without reading anything; an open table must be refreshed afterwards. The
// cursors were taken for the old order and the remembered places were counted in it, so both go.
// The window size is worked out again because the order's segments count as fields read.
void Table::useOrder(const IndexDef* order) {
    order_ = order;
    segments_ = order ? order->segments : std::vector<int>{};
    sizeLargestWindow();
    releaseStatements();
    forgetPlaces();
}

// Chooses the first declared index whose leading segments are the given fields, in that order and
// without regard to case. An index on CustNo, Day, Line is found by "custno; day" but not by
// "day". Empty text chooses the first declared index, or no order when there is none.
void Table::setIndexFieldNames(std::string_view fieldNames) {
    std::vector<std::string> names;
    size_t start = 0;
    // For "Name; City", ten characters long, the first pass takes 0 to 4 and the second 5 to 10,
    // trimmed to "City"; start is then 11 and the loop ends. Empty text and a closing semicolon
    // give an empty name, which is skipped.
    while (start <= fieldNames.size()) {
        size_t end = std::min(fieldNames.find(';', start), fieldNames.size());
        std::string name(fieldNames.substr(start, end - start));
        // For a name of blanks find_first_not_of gives npos, so this erases it whole, and the next
        // line gets npos + 1, which is 0, on an already empty string.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    const IndexDef* found = names.empty() && !def_.indexes.empty() ? &def_.indexes.front() : nullptr;
    for (const IndexDef& index : def_.indexes) {
        // The first match stays, so declaration order decides between indexes that begin alike.
        // The length test also keeps the loop below within the index's segments.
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

// Empty text means the first declared index, as in setIndexFieldNames. An unknown name is refused
// before the order is touched.
void Table::setIndexName(std::string_view indexName) {
    const IndexDef* found = indexName.empty() ? (def_.indexes.empty() ? nullptr : &def_.indexes.front())
                                              : def_.findIndex(indexName);
    if (!found && !indexName.empty())
        throw Error("Table " + def_.name + " has no index named " + std::string(indexName));
    switchOrder(found);
}

// Choosing the order already in use returns at once and leaves a pending edit open.
void Table::switchOrder(const IndexDef* order) {
    if (order == order_)
        return;
    // A pending edit is posted while the old order still holds, since post uses the segments to
    // decide whether the row keeps its place.
    checkBrowseMode();
    useOrder(order);
    if (active()) {
        // The link to a master runs through the first segment of the order, so a new order may tie
        // another field to it. The refresh then reads the current row again by its rowid, so the
        // table stays on it if it can.
        appliedMasterValue_ = masterValue();
        refresh();
    }
}

std::string Table::indexName() const { return order_ ? order_->name : std::string(); }

// Links this table to the current row of a master, matching masterField to the first segment of
// this table's order. A null master only breaks the link. The old link is dropped before the new
// one is checked.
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
        // Reads the first rows straight away, unlike followMaster, which leaves them until they
        // are asked for.
        standOnFirst();
        changed(TableChange::DataChanged);
    }
}

// Takes the value from the master's stored row, not from its edit buffer, so details do not move
// while the master's key is being typed; they follow once it is posted. The result is null when
// there is no master, no order, or no master row to stand on.
Value Table::masterValue() const {
    // An unread master reads its first row here, as its window would otherwise look empty.
    if (master_)
        master_->settle();
    if (!master_ || segments_.empty() || !master_->active() || master_->window_.empty())
        return {};
    const Value& value = master_->heldValue(master_->window_[master_->current_], static_cast<size_t>(masterFieldPosition_));
    const FieldDef& own = def_.fields[static_cast<size_t>(segments_.front())];
    try {
        // The two fields may differ in type, so the value passes through text: a Word 7 becomes
        // "7" and then the Integer 7 that this field stores.
        return convert::fromText(own, convert::toText(master_->def_.fields[static_cast<size_t>(masterFieldPosition_)], value));
    } catch (const Error&) {
        return {}; // a master value this field cannot hold matches no row
    }
}

// Called when the master has changed in some way. If the link value is the same, the detail keeps
// its row, its window and even a pending edit.
void Table::followMaster() {
    if (!active())
        return;
    Value value = masterValue();
    if (value == appliedMasterValue_)
        return;
    // Before the new value is taken on, so a pending row is posted while the old master value
    // still applies.
    checkBrowseMode();
    appliedMasterValue_ = std::move(value);
    forgetPlaces();
    // Its first row is read when something asks for it: a run that walks the master reads no detail
    // rows unless it looks at them.
    window_.clear();
    unread_ = true;
    changed(TableChange::DataChanged);
}

// ---------------------------------------------------------------- the cursor

Cursor& Table::cursor() {
    // A cursor is taken on first use and kept until releaseStatements. The store must be open by
    // then.
    if (!cursor_) {
        // Kept while the order, the master link and the fields read stay: a dataset opened and
        // closed per row (a rule's look-up) copies its declaration once, not per row.
        const int order = order_ ? static_cast<int>(order_ - def_.indexes.data()) : -1;
        // The order is compared by its position among the declared indexes, -1 standing for none.
        // The declaration itself is not compared, as it stays the same after construction.
        if (!cursorShape_ || cursorShape_->order != order || cursorShape_->filtered != (master_ != nullptr) ||
            cursorShape_->fields != used_)
            cursorShape_ = CursorShape{def_, order, master_ != nullptr, used_};
        try {
            cursor_ = store_->takeCursor(*cursorShape_);
        } catch (const Error& error) {
            // The table's name is added, but the kind is passed on so that callers can still tell
            // errors apart.
            throw Error("Table " + def_.name + ": " + error.what(), error.kind());
        }
        // Gives the cursor a known filter, null, so that the comparison below tells correctly
        // whether it has to change.
        cursorFilter_ = {};
        if (master_)
            cursor_->setFilter(cursorFilter_);
    }
    // followMaster only notes the new value. The cursor receives it here, at the next read, so a
    // master that moves many rows costs the detail one filter change.
    if (master_ && cursorFilter_ != appliedMasterValue_) {
        cursorFilter_ = appliedMasterValue_;
        cursor_->setFilter(cursorFilter_);
    }
    return *cursor_;
}

// Must run whenever the order, the master link or the choice of fields changes, since the cursors
// were taken for the old ones. They go back to the store for later use while it is held, and are
// destroyed otherwise.
void Table::releaseStatements() {
    if (store_ && cursor_)
        store_->giveBack(std::move(cursor_));
    if (store_ && wholeCursor_)
        store_->giveBack(std::move(wholeCursor_));
    cursor_.reset();
    wholeCursor_.reset();
}

// ---------------------------------------------------------------- the fields used

void Table::useFields(const std::vector<Field*>& fields) {
    // An empty vector stands for all fields, both here and in used_, so an empty list goes back to
    // reading the whole row.
    std::vector<bool> used;
    if (!fields.empty()) {
        used.assign(def_.fields.size(), false);
        for (Field* field : fields) {
            // Checked while filling a local vector, so a wrong field leaves the earlier choice in
            // force.
            if (&field->table() != this)
                throw Error("Table " + def_.name + ": field " + field->name() + " belongs to another table");
            used[static_cast<size_t>(*def_.fieldIndex(field->name()))] = true;
        }
    }
    if (used == used_)
        return;
    // post tells the fields an edit never read by used_, so it must run before the choice changes.
    checkBrowseMode();
    // True only if a field not read before is wanted now. Going from A and B to B alone needs no
    // new read; going to B and C does, and so does going to all fields. When all fields were read
    // before, nothing can be missing.
    const bool readsMore = !used_.empty() && (used.empty() || [&] {
        for (size_t i = 0; i < used.size(); ++i)
            if (used[i] && !used_[i])
                return true;
        return false;
    }());
    fieldsUsed_ = fields;
    used_ = std::move(used);
    sizeLargestWindow();
    releaseStatements();
    lastReadPosition_ = -1; // read with the fields used before
    // Rows read before lack fields that are now taken as read: the current row is read again,
    // where it stands, under the new choice.
    if (!active() || unread_ || window_.empty() || !readsMore)
        return;
    // standOn resets both flags and the position, but the row stays where it is, so they are saved
    // here and put back afterwards.
    const bool eof = eof_, bof = bof_;
    const std::int64_t position = positionKnown() ? position_ : -1;
    Row current = window_[current_];
    windowSize_ = kFirstWindow;
    // Another program may have deleted the row meanwhile; then the table moves to a neighbour and
    // its observers have to hear of it.
    if (!fetchByRowid(current.rowid, spare_)) {
        standAfterLoss(current);
        changed(TableChange::DataChanged);
        return;
    }
    standOn(spare_, false);
    eof_ = eof;
    bof_ = bof;
    if (position >= 0)
        setPosition(position);
}

// The segments of the order count as read whatever useFields chose, because a row's segment values
// are what fetchFrom continues from.
bool Table::readsField(size_t position) const {
    return used_.empty() || used_[position] ||
           std::find(segments_.begin(), segments_.end(), static_cast<int>(position)) != segments_.end();
}

// Depends on the fields read and on the order's segments, so it has to run again when either
// changes.
void Table::sizeLargestWindow() {
#ifdef _WIN32
    // What one row of a window holds: a value for every field, and the text of the string fields
    // read that are too long to live inside their value.
    const size_t textInPlace = std::string().capacity();
    size_t rowBytes = sizeof(Row) + def_.fields.size() * sizeof(Value);
    for (size_t i = 0; i < def_.fields.size(); ++i) {
        const FieldDef& field = def_.fields[i];
        // A string of size 50 that is read adds 50 + 1 + 16 = 67 bytes where pointers take 8.
        // Shorter strings that fit inside the string object are already counted in sizeof(Value).
        if (field.type == FieldType::String && static_cast<size_t>(field.size) > textInPlace && readsField(i))
            rowBytes += static_cast<size_t>(field.size) + 1 + 2 * sizeof(void*); // and the heap's own words
    }
    // Wide rows give a small window and narrow ones a large one, within the two limits. The
    // divisor cannot be zero, as it starts from sizeof(Row).
    const size_t rows = kWindowBytes / rowBytes;
    largestWindow_ = static_cast<int>(std::clamp<size_t>(rows, kFewestInLargestWindow, kMostInLargestWindow));
#else
    // Beginning a transaction costs little here, and a window past this size only spills the
    // processor's caches between reading its rows and walking them.
    largestWindow_ = kFewestInLargestWindow;
#endif
}

// A field outside the chosen ones is fetched when first asked for. That read completes the row, so
// further unread fields of the same row cost nothing more.
const Value& Table::heldValue(Row& row, size_t position) {
    if (row.partial && !readsField(position))
        readWhole(row, nullptr);
    return row.values[position];
}

// Fills in only the fields that were not read. Those already read keep the values the user has
// seen, and those marked in kept keep what the edit assigned. A null kept protects nothing
// further.
void Table::readWhole(Row& row, const std::vector<bool>* kept) {
    if (!wholeCursor_) {
        try {
            // Its own cursor, with all fields, no order and no filter, so the main cursor keeps
            // its narrower shape.
            wholeCursor_ = store_->takeCursor(CursorShape{def_, -1, false, {}});
        } catch (const Error& error) {
            throw Error("Table " + def_.name + ": " + error.what());
        }
    }
    const bool found = wholeCursor_->readRow(row.rowid, whole_);
    for (size_t i = 0; found && i < def_.fields.size(); ++i)
        if (!readsField(i) && !(kept && (*kept)[i]))
            std::swap(row.values[i], whole_.values[i]);
    // Set even when the row was not found, so a deleted row is not looked up again for each field.
    row.partial = false;
}

void Table::fetchEnd(Direction direction, int limit, std::vector<Row>& rows) {
    cursor().readEnd(direction, limit, rows);
}

void Table::fetchFrom(const Row& from, Direction direction, int limit, std::vector<Row>& rows) {
    cursor().readFrom(from, direction, limit, rows);
}

std::int64_t Table::countBefore(const Row& row) { return cursor().countBefore(row); }

std::int64_t Table::rowidAt(std::int64_t position, std::int64_t count) { return cursor().rowAt(position, count); }

// On success rows holds exactly the one row, otherwise it is empty. Callers go by the result or by
// the empty vector.
bool Table::fetchByRowid(std::int64_t rowid, std::vector<Row>& rows) {
    rows.resize(1);
    if (cursor().readRow(rowid, rows.front()))
        return true;
    rows.clear();
    return false;
}

// ---------------------------------------------------------------- moving

void Table::standOn(std::vector<Row>& rows, bool fromEnd) {
    // Swapping keeps the old window's memory for the next read. Afterwards the caller's vector
    // holds the old rows, so it must not be used as the new ones.
    std::swap(window_, rows);
    unread_ = false;
    current_ = fromEnd && !window_.empty() ? window_.size() - 1 : 0;
    // edit compares this stamp with the store's to decide whether the row has to be read again.
    readStamp_ = store_->lastStamp();
    // A starting value only: callers that know better set eof_, bof_ and the position after this
    // call, as anything set before it is lost.
    eof_ = bof_ = window_.empty();
    position_ = -1;
}

// Stands on the row after the lost one, or on the one before it with eof_ set, or on nothing. With
// rows 1, 2 and 3, losing 2 leads to 3, and losing 3 leads to 2 at the end.
void Table::standAfterLoss(const Row& lost) {
    windowSize_ = kFirstWindow;
    // The lost row no longer exists, but its key values and rowid still mark a place in the order
    // to read on from.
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
    // Const because callers only ask for a value. The deferred read changes what is held in
    // memory, not what the table shows.
    if (unread_ && active())
        const_cast<Table*>(this)->standOnFirst(1); // a walk from here widens its window as it goes
}

// The size given is where the doubling in step begins: after 1 row the next reads ask for 2, 4 and
// 8, up to largestWindow_. A look at a single row thus stays cheap.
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
    windowSize_ = kFirstWindow;
    fetchEnd(Direction::Backward, windowSize_, spare_);
    // The rows come from the end backwards, while the window is kept in forward order with the
    // last row as the current one.
    std::reverse(spare_.begin(), spare_.end());
    standOn(spare_, true);
    eof_ = true;
    // The position is set only if the count is known already; last does not count the table for
    // it.
    if (!window_.empty() && countKnown())
        setPosition(count_ - 1);
    changed(TableChange::RowMoved);
}

void Table::next() {
    requireActive();
    checkBrowseMode();
    // Running into the end sets eof_ but moves nothing, so no one is told. Callers that loop have
    // to test the flag.
    if (step(Direction::Forward))
        changed(TableChange::RowMoved);
}

void Table::prior() {
    requireActive();
    checkBrowseMode();
    if (step(Direction::Backward))
        changed(TableChange::RowMoved);
}

// Moves one row and returns whether it did. At an end the current row stays and only eof_ or bof_
// is set, so the end shows one step after the last row was reached. Telling observers is left to
// the caller.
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
    // Saved because standOn forgets the position when a new window is read.
    ChangeStamp known = positionStamp_;
    if (forward ? current_ + 1 < window_.size() : current_ > 0) {
        current_ = forward ? current_ + 1 : current_ - 1;
    } else {
        // Long walks need fewer and fewer reads, while a few steps do not fetch many rows.
        windowSize_ = std::min(windowSize_ * 2, largestWindow_);
        // Reads on from the current row rather than by position, so rows added or removed
        // elsewhere do not shift the walk.
        fetchFrom(window_[current_], direction, windowSize_, spare_);
        if (spare_.empty()) {
            pastTheEnd = true;
            return false;
        }
        if (!forward)
            std::reverse(spare_.begin(), spare_.end());
        // Going forward the new current row is the first of the window, going backward the last,
        // which is the row next to the one just left.
        standOn(spare_, !forward);
    }
    eof_ = bof_ = false;
    if (position >= 0) {
        position_ = forward ? position + 1 : position - 1;
        // Keeping the old stamp means that a write in between still makes the position unknown,
        // although the number was carried along.
        positionStamp_ = known;
    }
    return true;
}

void Table::stepBy(int rows) {
    settle(); // a dataset not read yet stands on its first row, neither before nor past the ends
    // Ends early at the end of the table, because the step that cannot move sets the flag tested
    // here.
    for (; rows > 0 && !eof_; --rows)
        step(Direction::Forward);
    for (; rows < 0 && !bof_; ++rows)
        step(Direction::Backward);
}

void Table::moveBy(int rows) {
    requireActive();
    checkBrowseMode();
    stepBy(rows);
    // Observers hear once for the whole distance, not once per row.
    changed(TableChange::RowMoved);
}

std::int64_t Table::recordCount() {
    requireActive();
    if (countKnown())
        return count_;
    count_ = cursor().count();
    // The count holds until the store's stamp differs from this one; a write or a forgotten place
    // makes the next call count again.
    countStamp_ = store_->lastStamp();
    return count_;
}

bool Table::positionKnown() const { return position_ >= 0 && store_ && positionStamp_ == store_->stamp(); }

void Table::setPosition(std::int64_t position) {
    position_ = position;
    positionStamp_ = store_->lastStamp();
}

bool Table::countKnown() const { return count_ >= 0 && store_ && countStamp_ == store_->stamp(); }

// For changes the stamps do not show, such as another order or master value: the file is the same,
// but the numbers mean other rows.
void Table::forgetPlaces() {
    position_ = -1;
    count_ = -1;
    lastReadPosition_ = -1;
}

// Counts from 0, so the third row gives 2, and an empty table gives -1. An unknown position costs
// a count of the rows before this one, after which it is remembered.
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
    // Out of range goes to the nearest end: with 10 rows, 15 becomes 9 and -3 becomes 0.
    position = std::clamp<std::int64_t>(position, 0, count - 1);
    // Near rows are a few steps through the rows read ahead; far ones one look-up by position.
    constexpr std::int64_t nearRows = 64;
    // From row 100, row 130 is reached by 30 steps, while row 500 is looked up.
    if (positionKnown() && std::abs(position - position_) <= nearRows) {
        stepBy(static_cast<int>(position - position_));
    } else {
        std::int64_t rowid = rowidAt(position, count);
        // The row may be deleted between finding its rowid and reading it; the table then starts
        // again from the first row.
        if (!fetchByRowid(rowid, spare_)) {
            standOnFirst();
            changed(TableChange::DataChanged);
            return;
        }
        windowSize_ = kFirstWindow;
        // One fewer than the window size, as the target row itself takes the first place.
        fetchFrom(spare_.front(), Direction::Forward, windowSize_ - 1, scratch_);
        for (Row& row : scratch_)
            spare_.push_back(std::move(row));
        standOn(spare_, false);
        eof_ = bof_ = false;
        setPosition(position);
    }
    changed(TableChange::RowMoved);
}

// Hands a stretch of rows to the callback without moving the current row, cut to the rows that
// exist. The callback must not move this table or read rows through it, since the rows being
// handed out lie in window_ and scratch_.
void Table::readRows(std::int64_t position, int count,
                     const std::function<void(std::int64_t position, const std::vector<Value>& values)>& row) {
    requireActive();
    settle();
    if (position < 0) {
        // From -3 with 10 rows wanted, 7 are left, starting at 0. The lower bound of -count keeps
        // the result from going below zero and a far position from overflowing the int.
        count += static_cast<int>(std::max<std::int64_t>(position, -count));
        position = 0;
    }
    std::int64_t total = recordCount();
    if (count <= 0 || position >= total)
        return;
    count = static_cast<int>(std::min<std::int64_t>(count, total - position));
    auto hand = [&](std::int64_t at, Row& read) {
        // A row being edited is shown with its pending values, and completing it must not
        // overwrite the fields already assigned.
        bool pending = (state_ == TableState::Edit) && read.rowid == buffer_.rowid;
        Row& shown = pending ? buffer_ : read;
        if (shown.partial)
            readWhole(shown, pending ? &modified_ : nullptr);
        row(at, shown.values);
    };
    std::int64_t at = position;
    std::optional<Row> last;
    // From the rows read ahead, as far as they go.
    if (positionKnown()) {
        // With the current row at position 40 and index 5 in the window, the window starts at 35;
        // 20 rows then reach up to, but not including, 55.
        std::int64_t windowStart = position_ - static_cast<std::int64_t>(current_);
        std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(window_.size());
        if (at >= windowStart && at < windowEnd) {
            for (; at < windowEnd && at < position + count; ++at)
                hand(at, window_[static_cast<size_t>(at - windowStart)]);
            last = window_[static_cast<size_t>(at - 1 - windowStart)];
        }
    }
    if (!last && lastReadPosition_ == at - 1 && lastReadStamp_ == store_->stamp())
        last = lastRead_; // a page after the page read before
    if (!last) {
        if (!fetchByRowid(rowidAt(at, total), scratch_))
            return;
        hand(at++, scratch_.front());
        // Taken out of scratch_ because the next read fills that same vector while it reads on
        // from this row.
        last = std::move(scratch_.front());
    }
    if (at < position + count) {
        fetchFrom(*last, Direction::Forward, static_cast<int>(position + count - at), scratch_);
        for (Row& read : scratch_)
            hand(at++, read);
        if (!scratch_.empty())
            last = scratch_.back();
    }
    // Kept so that a reader asking for the following page can go on from this row without a
    // look-up by position.
    lastRead_ = std::move(*last);
    lastReadPosition_ = at - 1;
    lastReadStamp_ = store_->lastStamp();
}

Bookmark Table::bookmark() const {
    settle();
    if (!active() || window_.empty())
        return {};
    // Only the rowid is kept, so a bookmark still finds its row after a switch of order.
    return {window_[current_].rowid};
}

bool Table::gotoBookmark(const Bookmark& bookmark) {
    requireActive();
    checkBrowseMode();
    // When the row is gone the window is untouched and the table stays where it was, though a
    // pending edit has been posted or dropped by then.
    if (!bookmark || !fetchByRowid(bookmark.rowid, spare_))
        return false;
    windowSize_ = kFirstWindow;
    standOn(spare_, false);
    changed(TableChange::RowMoved);
    return true;
}

void Table::refresh() {
    requireActive();
    checkBrowseMode();
    settle();
    // Rows before the current one may have come or gone, so position and count must be worked out
    // anew even if the row itself is still there.
    forgetPlaces();
    if (window_.empty()) {
        standOnFirst();
        changed(TableChange::DataChanged);
        return;
    }
    Row current = window_[current_];
    windowSize_ = kFirstWindow;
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
    // The key is kept apart from the window, so the current row is untouched while the key is
    // filled and after a search that fails.
    key_.values.assign(def_.fields.size(), Value{});
    keyAssigned_.assign(def_.fields.size(), false);
    state_ = TableState::SetKey;
}

// Finds a row equal to the assigned key fields, which must be the leading segments of the order.
// If none matches, it returns false and the current row stays.
bool Table::gotoKey() {
    if (state_ != TableState::SetKey)
        throw Error("Table " + def_.name + ": gotoKey needs setKey first");
    // Set before the checks, so a refused key also ends the key state and the next try begins with
    // setKey.
    state_ = TableState::Browse;
    size_t keyLength = 0;
    // With segments A, B and C and values for A and C, the length is 1. The loop below then
    // refuses C, since a gap would leave it out of the search.
    while (keyLength < segments_.size() && keyAssigned_[static_cast<size_t>(segments_[keyLength])])
        ++keyLength;
    for (size_t i = 0; i < def_.fields.size(); ++i)
        if (keyAssigned_[i] && std::find(segments_.begin(), segments_.begin() + static_cast<long>(keyLength),
                                         static_cast<int>(i)) == segments_.begin() + static_cast<long>(keyLength))
            throw Error("Table " + def_.name + ": field " + def_.fields[i].name +
                        " is not a leading segment of index " + indexName());
    if (keyLength == 0)
        throw Error("Table " + def_.name + ": no key value was set for index " + indexName());
    lookupKey_.resize(keyLength);
    for (size_t j = 0; j < keyLength; ++j) // the key is spent: a look-up needs setKey again
        lookupKey_[j] = std::move(key_.values[static_cast<size_t>(segments_[j])]);
    spare_.resize(1);
    if (!cursor().findKey(lookupKey_, spare_.front())) {
        spare_.clear();
        return false;
    }
    windowSize_ = kFirstWindow;
    standOn(spare_, false);
    changed(TableChange::RowMoved);
    return true;
}

// Moves to the first row at or after the key in the order. Segments without a value stay null in
// the key, and false means that no row follows, with the current row kept.
bool Table::gotoNearest() {
    if (state_ != TableState::SetKey)
        throw Error("Table " + def_.name + ": gotoNearest needs setKey first");
    state_ = TableState::Browse;
    // The rows that follow a row holding the key and sorting before every real row of that key.
    Row from{std::numeric_limits<std::int64_t>::min(), key_.values};
    // On a detail table the first segment belongs to the master, so its value replaces whatever
    // the key held there.
    if (master_ && !segments_.empty())
        from.values[static_cast<size_t>(segments_.front())] = appliedMasterValue_;
    fetchFrom(from, Direction::Forward, 1, spare_);
    if (spare_.empty())
        return false;
    windowSize_ = kFirstWindow;
    standOn(spare_, false);
    changed(TableChange::RowMoved);
    return true;
}

// Searches any field, indexed or not chosen as the order, and leaves the current row alone when
// nothing matches.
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
        // Empty text leaves wanted null, as an empty string field is searched for as null.
        if (!value.empty())
            wanted = std::string(value); // whole, not cut: a longer value matches no row
    } else {
        // Text that is not a valid value of the field's type throws here instead of reporting no
        // match.
        wanted = convert::fromText(field, value);
    }
    spare_.resize(1);
    if (!cursor().locate(*position, wanted, spare_.front())) {
        spare_.clear();
        return false;
    }
    windowSize_ = kFirstWindow;
    standOn(spare_, false);
    changed(TableChange::RowMoved);
    return true;
}

// ---------------------------------------------------------------- reading every row at once

void Table::scan(const std::vector<Field*>& fields, const std::function<void(const std::vector<Value>&)>& row,
                 ScanOrder order) {
    requireActive();
    // Posts a pending edit, so the scan meets the saved row. The window is not used, and the
    // current row stays where it is.
    checkBrowseMode();
    if (fields.empty())
        throw Error("Table " + def_.name + ": a scan needs at least one field");
    std::vector<int> positions;
    for (Field* field : fields) {
        if (&field->table() != this)
            throw Error("Table " + def_.name + ": field " + field->name() + " belongs to another table");
        positions.push_back(*def_.fieldIndex(field->name()));
    }
    cursor().scan(positions, row, order);
}

// ---------------------------------------------------------------- adding rows by statements of many rows

std::optional<std::int64_t> Table::addMissingFrom(Table& source, Field& sourceKey, const std::vector<CopiedValue>& values) {
    // Adds the source rows whose key this table lacks and returns how many. An empty result means
    // that the tables or fields do not suit this way of copying; fields of the wrong table are an
    // error instead.
    requireActive();
    source.requireActive();
    // Pending edits of both tables are settled first, because the statement works on stored rows
    // only.
    checkBrowseMode();
    source.checkBrowseMode();
    if (&sourceKey.table() != &source)
        throw Error("Table " + def_.name + ": field " + sourceKey.name() + " belongs to another table");
    // The key to compare is the first segment of this table's order, and the copy is made inside
    // one store, so both are required.
    if (!order_ || store_ != source.store_)
        return std::nullopt;
    const int sourceKeyAt = *source.def_.fieldIndex(sourceKey.name());
    const bool keyIsUnique = std::any_of(source.def_.indexes.begin(), source.def_.indexes.end(), [&](const IndexDef& index) {
        // The index must consist of the source key alone: under a unique index on A and B, A by
        // itself may repeat, and the same key could then be added twice.
        return index.unique && !index.ignoreCase && index.segments == std::vector<int>{sourceKeyAt};
    });
    if (!keyIsUnique)
        return std::nullopt;
    MissingRowsCopy copy{source.def_, def_, sourceKeyAt, order_->segments.front(), order_->ignoreCase, {}};
    bool keyCopied = false;
    for (const CopiedValue& value : values) {
        if (&value.from->table() != &source || &value.to->table() != this)
            throw Error("Table " + def_.name + ": a copied field belongs to another table");
        CopiedField field{*source.def_.fieldIndex(value.from->name()), *def_.fieldIndex(value.to->name()), value.length};
        if (source.def_.fields[static_cast<size_t>(field.from)].type != FieldType::String ||
            def_.fields[static_cast<size_t>(field.to)].type != FieldType::String || field.length < 1)
            return std::nullopt;
        keyCopied = keyCopied || field.to == copy.targetKey;
        copy.fields.push_back(field);
    }
    // The target's key has to be among the copied fields, or the new rows would not carry the key
    // by which they were judged missing.
    if (!keyCopied)
        return std::nullopt;
    std::optional<std::int64_t> added;
    try {
        added = store_->addMissingRows(copy);
    } catch (const Error& error) {
        // The pieces before the one that failed stay: the rows read ahead are read again, as far as
        // the store still answers, and the statement's error is the one told.
        try {
            refresh();
        } catch (const Error&) {
        }
        failDataOperation(error, "the new rows are not all saved");
    }
    if (added && *added > 0)
        refresh();
    return added;
}

// ---------------------------------------------------------------- changing

const Value& Table::currentValue(int position) const {
    auto index = static_cast<size_t>(position);
    switch (state_) {
    case TableState::Edit:
    case TableState::Insert:
        // A field the edit did not assign and the window did not read is fetched now, leaving the
        // assigned ones alone.
        if (buffer_.partial && !modified_[index] && !readsField(index))
            const_cast<Table*>(this)->readWhole(const_cast<Row&>(buffer_), &modified_);
        return buffer_.values[index];
    case TableState::SetKey:
        return key_.values[index];
    case TableState::Browse:
        settle();
        // The reference points into the window or the buffer, so it holds only until the table
        // moves or the edit ends.
        return window_.empty() ? nullValue : const_cast<Table*>(this)->heldValue(const_cast<Row&>(window_[current_]), index);
    case TableState::Inactive:
        break;
    }
    return nullValue;
}

void Table::assign(int position, Value value) {
    auto index = static_cast<size_t>(position);
    // A search value is only noted: no validation, no change handler and no word to observers, as
    // no record changes.
    if (state_ == TableState::SetKey) {
        key_.values[index] = std::move(value);
        keyAssigned_[index] = true;
        return;
    }
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        throw Error("Table " + def_.name + " is not being edited: field " + def_.fields[index].name +
                    " cannot take a value");
    Field& field = *fields_[index];
    // The new value goes in first so that onValidate can read it through the field. If the handler
    // throws, the previous value comes back.
    Value previous = std::exchange(buffer_.values[index], std::move(value));
    if (field.onValidate) {
        try {
            field.onValidate(field);
        } catch (...) {
            // The handler may itself have posted or cancelled, which empties the buffer; there is
            // then no place to put the old value back.
            if (state_ == TableState::Edit || state_ == TableState::Insert)
                buffer_.values[index] = std::move(previous);
            throw;
        }
    }
    // Marked only after validation, so a refused value does not make an untouched record count as
    // modified. Assigning an equal value does mark it.
    modified_[index] = true;
    if (field.onChange)
        field.onChange(field);
    changed(TableChange::RowChanged);
}

bool Table::modified() const {
    // The state is tested too because the marks of the last edit stay in modified_ after it has
    // ended.
    return (state_ == TableState::Edit || state_ == TableState::Insert) &&
           std::find(modified_.begin(), modified_.end(), true) != modified_.end();
}

// Run before anything that leaves the current row. A new row to which nothing was assigned is
// dropped, not saved. If post throws, the caller's move does not happen and the edit stays open.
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
    // Rowid 0 only fills the place until the insert returns the real one.
    buffer_ = Row{0, std::vector<Value>(def_.fields.size())};
    for (size_t i = 0; i < def_.fields.size(); ++i)
        if (def_.fields[i].required)
            buffer_.values[i] = defaultValue(def_.fields[i]);
    // Defaults and the master value below do not count as modifications, so a new row holding
    // nothing else is still dropped by checkBrowseMode.
    modified_.assign(def_.fields.size(), false);
    // Ties the new row to the master's current row, so it appears among the detail rows once
    // posted.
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
    // There is no row to edit in an empty table, so the edit becomes an insert.
    if (window_.empty()) {
        append();
        return;
    }
    // The row was read at readStamp_; only a write since (by any dataset, or a commit by another
    // program) makes reading it again worthwhile.
    if (store_->lastStamp() != readStamp_) {
        if (!fetchByRowid(window_[current_].rowid, spare_)) {
            Row lost = window_[current_];
            standAfterLoss(lost);
            changed(TableChange::DataChanged);
            throw Error("Table " + def_.name + ": the row was deleted by another user");
        }
        // Only the current row is renewed. readStamp_ stays as it was because the other rows of
        // the window may still be out of date.
        std::swap(window_[current_], spare_.front());
    }
    // A copy, so the window keeps the stored row and cancel has only to drop the buffer.
    buffer_ = window_[current_];
    modified_.assign(def_.fields.size(), false);
    state_ = TableState::Edit;
    changed(TableChange::RowChanged);
}

[[noreturn]] void Table::failDataOperation(const Error& error, const char* what) const {
    throw Error("Table " + def_.name + ": " + what + ": " + error.what(), error.kind());
}

// Writes the buffer and returns to browsing. If a required field is null or the store refuses, it
// throws with the state and buffer unchanged, so the user can correct the record or cancel.
// Outside an edit or insert nothing is written.
void Table::post() {
    requireActive();
    if (state_ == TableState::SetKey) {
        state_ = TableState::Browse;
        return;
    }
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        return;
    // A field the edit left alone and never read keeps what the file holds: it is not written.
    for (size_t i = 0; i < def_.fields.size(); ++i)
        if (def_.fields[i].required && isNull(buffer_.values[i]) &&
            !(buffer_.partial && !modified_[i] && !readsField(i)))
            throw Error("Field " + def_.fields[i].name + " of table " + def_.name + " must have a value");
    const bool inserting = state_ == TableState::Insert;
    // An update that leaves every segment of the order as it was keeps the row where it stands, with
    // the rows read ahead around it and the positions and count known before.
    bool keepsPlace = !inserting && !window_.empty() && window_[current_].rowid == buffer_.rowid;
    // Goes by assignment, not by comparison: a segment given the same value again also gives up
    // the place.
    for (int segment : segments_)
        if (modified_[static_cast<size_t>(segment)])
            keepsPlace = false;
    // These must be taken before the write, which moves the store's stamp on and would make valid
    // places look outdated.
    const bool rowsCurrent = store_->lastStamp() == readStamp_;
    const ChangeStamp before = store_->lastStamp();
    const bool positionWasKnown = position_ >= 0 && positionStamp_ == before;
    const bool countWasKnown = count_ >= 0 && countStamp_ == before;
    if (inserting) {
        try {
            buffer_.rowid = cursor().insert(buffer_.values);
        } catch (const Error& error) {
            failDataOperation(error, "the new row is not saved");
        }
    } else if (modified()) {
        bool updated = false;
        try {
            updated = cursor().update(buffer_.rowid, buffer_.values, modified_);
        } catch (const Error& error) {
            failDataOperation(error, "the change is not saved");
        }
        // No row with this rowid was there to update. The edit stays open with its values.
        if (!updated)
            throw Error("Table " + def_.name + ": the row was deleted by another user; the change is not saved");
    }
    if (keepsPlace) {
        std::swap(window_[current_], buffer_);
        // If this row's write is the only change since, what was known before still holds and is
        // carried to the new stamp. Otherwise the old stamps stay, and the position and count are
        // worked out again when next needed.
        if (store_->onlyOwnRowSince(before)) {
            if (rowsCurrent)
                readStamp_ = store_->lastStamp();
            if (positionWasKnown)
                setPosition(position_);
            if (countWasKnown)
                countStamp_ = store_->lastStamp();
        }
    } else {
        // A new row, or one that may have moved in the order, becomes a window of its own. Its
        // neighbours are read when a step asks for them.
        spare_.resize(1);
        std::swap(spare_.front(), buffer_);
        windowSize_ = kFirstWindow;
        standOn(spare_, false);
    }
    emptyBuffer();
    state_ = TableState::Browse;
    changed(keepsPlace ? TableChange::RowChanged : TableChange::DataChanged);
    // Runs last, when the table is browsing again and observers have been told, so the handler may
    // start another edit.
    if (afterPost)
        afterPost(*this);
}

void Table::emptyBuffer() {
    // The values go; their memory stays for the next edit's copy of its row, which then allocates
    // nothing in a run that edits row after row.
    buffer_.rowid = 0;
    // clear destroys the values but keeps the vector's capacity, which the next copy of a row
    // reuses.
    buffer_.values.clear();
    buffer_.partial = false;
}

void Table::cancel() {
    if (state_ == TableState::SetKey) {
        state_ = TableState::Browse;
        return;
    }
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        return;
    bool inserting = state_ == TableState::Insert;
    emptyBuffer();
    state_ = TableState::Browse;
    // Ending an insert brings back the row that was current before, so the whole view changes;
    // ending an edit affects one row.
    changed(inserting ? TableChange::DataChanged : TableChange::RowChanged);
}

// During an insert this only drops the unsaved row. During an edit the pending changes are thrown
// away, not posted, before the stored row is deleted.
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
    // The handler can stop the deletion by throwing. It may also move or close the table, so the
    // window is tested again after it.
    if (beforeDelete)
        beforeDelete(*this);
    if (window_.empty())
        return;
    // Copied because standAfterLoss needs its key values to find the neighbour after the row is
    // gone from the file.
    Row victim = window_[current_];
    try {
        cursor().erase(victim.rowid);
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
    // Calls to disable may nest; only the last matching enable tells observers, once, for whatever
    // changed meanwhile. A surplus call does nothing.
    if (controlsDisabled_ > 0 && --controlsDisabled_ == 0)
        changed(TableChange::DataChanged);
}

// A detail whose link value changes calls this on itself, so a chain of details is up to date
// before the observers of the topmost table look at any of them.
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
