#pragma once
// A dataset over one table: a current row that everything using the dataset shares, an order
// (one of the table's indexes), exact key look-up, locate, and editing through a record buffer
// with dataset and field events.
//
//     Table links(database, "KATLEX");
//     links.setIndexFieldNames("katlexcode");
//     links.open();
//     links.setKey();
//     links.field("katlexcode").setString(upc);
//     if (!links.gotoKey()) {
//         links.append();
//         links.field("katlexcode").setString(upc);
//         links.post();
//     }
//
// Rows are read in windows along the order and kept until the dataset moves past them, so a walk
// shows rows others posted meanwhile only after refresh(); look-ups always read the file.
#include "platform/core/Errors.h"
#include "platform/db/Backend.h"
#include "platform/db/Database.h"
#include "platform/db/FieldValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pond::db {

class Table;

enum class TableState { Inactive, Browse, Edit, Insert, SetKey };

class Field {
public:
    const std::string& name() const { return def_.name; }
    const FieldDef& def() const { return def_; }
    Table& table() const { return table_; }

    bool isNull() const;
    std::string asString() const;
    double asFloat() const;
    std::int64_t asInteger() const;
    bool asBoolean() const;
    std::optional<Date> asDate() const;
    std::optional<Time> asTime() const;
    const Value& value() const;

    // Assignments need the dataset in edit, insert or set-key state. Empty text makes the field null;
    // text longer than a string field is cut to its size.
    void setString(std::string_view text);
    void setFloat(double number);
    void setInteger(std::int64_t number);
    void setBoolean(bool flag);
    void setDate(const Date& date);
    void setTime(const Time& time);
    void clear();

    // Runs with the text handed to setString while a row is edited or inserted, before it is cut to
    // the field's size; throwing refuses it and the field keeps its value.
    std::function<void(Field&, std::string_view text)> onText;
    // Runs with the new value in place; throwing refuses it and the old value comes back.
    std::function<void(Field&)> onValidate;
    // Runs after a value has been taken.
    std::function<void(Field&)> onChange;

    Field(Table& table, const FieldDef& def, int position) : table_(table), def_(def), position_(position) {}
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

private:
    Table& table_;
    FieldDef def_;
    int position_;
};

enum class TableChange {
    RowMoved,    // another row became the current one; the rows are as they were
    RowChanged,  // the current row's values or its edit state changed
    DataChanged, // rows came, went, were read again or reordered (also after enableControls)
};

// Hears every change of a dataset's current row or data, except while its controls are disabled.
class TableObserver {
public:
    virtual void tableChanged(Table& table, TableChange change) = 0;

protected:
    ~TableObserver() = default;
};

// Stands for one row of a table for as long as the row exists, whatever the order.
struct Bookmark {
    std::int64_t rowid = 0; // 0: none
    explicit operator bool() const { return rowid != 0; }
};

class Table {
public:
    // The fields exist from construction on, so events can be set before the table is opened.
    Table(Database& database, std::string tableName);
    // A table as `declared` says, for a database whose dictionary cannot be read (yet) or does not
    // declare it: opening connects the database and fails as that does.
    Table(Database& database, TableDef declared);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // --- opening and order
    void open();  // connects the database when needed and stands on the first row
    void close(); // an unposted edit is cancelled
    bool active() const { return state_ != TableState::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    const std::string& tableName() const { return tableName_; }

    // The order of the first index whose leading segments are these fields ("altven1" or
    // "katlexven;altven1"); empty for the table's default order, its first index.
    void setIndexFieldNames(std::string_view fieldNames);
    void setIndexName(std::string_view indexName);
    std::string indexName() const;

    // Shows only the rows whose first segment of the current order equals `masterField` of the
    // master's current row, and gives appended rows that value. nullptr ends the link.
    void setMaster(Table* master, std::string_view masterField = {});

    // --- moving; a move posts a pending edit first
    void first();
    void last();
    void next();  // past the last row: eof() turns true and the row stays
    void prior(); // before the first row: bof() turns true and the row stays
    void moveBy(int rows);
    bool eof() const {
        settle();
        return eof_;
    }
    bool bof() const {
        settle();
        return bof_;
    }
    bool isEmpty() const {
        settle();
        return window_.empty() && state_ != TableState::Insert;
    }
    // Counted once and kept until anything writes to the file.
    std::int64_t recordCount();
    // The position of the current row in the current order, from 0; -1 when the dataset is empty.
    // Known without a query after moves from a known position; counted otherwise.
    std::int64_t recNo();
    // Stands on the row at `position` of the current order (clamped to the rows there are), without
    // stepping through the rows before it.
    void moveToRecNo(std::int64_t position);
    // Hands `row` the position and the values of `count` rows from `position` in the current order,
    // without moving the dataset; fewer at the end. The current row shows its pending edit.
    void readRows(std::int64_t position, int count,
                  const std::function<void(std::int64_t position, const std::vector<Value>& values)>& row);
    Bookmark bookmark() const; // of the current row; none when the dataset is empty
    bool gotoBookmark(const Bookmark& bookmark); // false, and the dataset stays, when the row is gone
    // Reads the current row again and forgets the rows read ahead; a row deleted meanwhile gives
    // way to the one after it.
    void refresh();

    // --- finding; both leave the dataset on the row found, or where it was
    void setKey();   // field assignments now fill the key of the current order
    bool gotoKey();  // exact look-up of the key set since setKey()
    // The first row, in the current order, at or after the key set since setKey(); segments left
    // unset count as empty, which sorts first. False, the dataset staying, when no row follows.
    bool gotoNearest();
    // The first row, in the current order, whose field equals the whole value, case ignored.
    bool locate(std::string_view fieldName, std::string_view value);

    // --- the fields a run uses
    // Walks and look-ups then copy only these fields (and the segments of the order) from the file:
    // a look-up that needs no more than the order's segments is answered by the index alone. Any
    // other field still shows its value: asking for it reads the row whole. Writes are not limited
    // by it. Empty: every field, as before the first call. A pending edit is posted first.
    void useFields(const std::vector<Field*>& fields);
    const std::vector<Field*>& fieldsUsed() const { return fieldsUsed_; }

    // --- reading every row at once
    // Hands `row` the values of `fields`, in that order, of every row the dataset shows, in its
    // order, read from the file in one statement: a copy of many rows that needs few of the fields.
    // A pending edit is posted first, as by a move; the dataset stays where it stands. With
    // ScanOrder::Any the rows come in whichever order the file reads fastest.
    void scan(const std::vector<Field*>& fields, const std::function<void(const std::vector<Value>&)>& row,
              ScanOrder order = ScanOrder::Dataset);

    // --- adding rows by statements of many rows
    // A field `to` of this table filled from `from` of the source, cut to `length` characters (at
    // least 1) and to its own size.
    struct CopiedValue {
        Field* from;
        Field* to;
        int length;
    };
    // Adds, in statements of many rows each, the rows a walk of `source` in the order of `sourceKey` would add that
    // looks each row's value for the field this dataset's order leads with up here (gotoKey) and, when
    // it finds none, appends a row of `values` (that field among them) and posts it: the rows it added
    // count for the rows after them, and rows whose key is empty are left out. The new rows are empty
    // but for `values` and come in the walk's order. Returns how many were added; when it throws, the
    // rows of the source rows before some row stay, as a walk stopped there leaves them, and a walk
    // of look-ups and posts, or this again, adds the rest. It runs none of the events (beforeInsert, afterPost, the fields' own): a caller
    // whose events would do more walks itself. Nothing is added, and nothing is returned, when the
    // store cannot: the tables on different stores, `sourceKey` not the only segment of a unique
    // index of `source` that compares case, a value not text, or a backend without such a statement.
    // Pending edits of both are posted first; this dataset then stands where it stood.
    std::optional<std::int64_t> addMissingFrom(Table& source, Field& sourceKey, const std::vector<CopiedValue>& values);

    // --- changing
    // Runs beforeInsert first; a SilentAbort thrown there leaves the dataset as it was. The new row's
    // required numbers and logicals start at zero and false, unmodified.
    void append();
    void edit();   // on an empty dataset, an insert
    void post();   // refused while a required field is empty (text, date, time); the edit then stays open
    void cancel();
    void deleteRow(); // runs beforeDelete; then stands on the following row (or the new last one, with eof())
    TableState state() const { return state_; }
    bool modified() const;

    Field& field(std::string_view name);
    const std::vector<std::unique_ptr<Field>>& fields() const { return fields_; }

    // Runs on opening, once the database is connected; throwing refuses the opening.
    std::function<void(Table&)> beforeOpen;
    std::function<void(Table&)> beforeInsert;
    std::function<void(Table&)> afterPost;
    std::function<void(Table&)> beforeDelete;

    // --- observers such as grids
    void addObserver(TableObserver& observer);
    void removeObserver(TableObserver& observer);
    // Observers hear nothing until the matching enableControls, which tells them once.
    void disableControls() { ++controlsDisabled_; }
    void enableControls();
    bool controlsDisabled() const { return controlsDisabled_ > 0; }

private:
    friend class Field;
    using Row = StoredRow;
    using Direction = ReadDirection;

    const Value& currentValue(int position) const;
    // Whether walks and look-ups read the field at `position` (see useFields).
    bool readsField(size_t position) const;
    // The value at `position` of a row read along the order, the row read whole first when it
    // lacks that field.
    const Value& heldValue(Row& row, size_t position);
    // Fills the fields a partial row lacks from the file, leaving those marked in `kept` (an edit's
    // own values) as they are; a row gone meanwhile keeps them empty.
    void readWhole(Row& row, const std::vector<bool>* kept);
    void assign(int position, Value value);
    void requireActive() const;
    void checkBrowseMode();
    void useOrder(const IndexDef* order);
    // Makes `order` the current one and shows the rows again in it; nothing when it is already.
    void switchOrder(const IndexDef* order);
    // The cursor of the current order and master, taken from the store when first needed and
    // given back on closing or when the order changes; it reads within the master's value.
    Cursor& cursor();
    // The fetches fill `rows` from its start, reusing the memory of the rows it held before.
    void fetchFrom(const Row& from, Direction direction, int limit, std::vector<Row>& rows);
    void fetchEnd(Direction direction, int limit, std::vector<Row>& rows);
    bool fetchByRowid(std::int64_t rowid, std::vector<Row>& rows);
    std::int64_t countBefore(const Row& row);
    std::int64_t rowidAt(std::int64_t position, std::int64_t count);
    void standOn(std::vector<Row>& rows, bool fromEnd); // takes the rows, leaving the old window
    void standOnFirst(int rows = 16);
    // An opened dataset, and a detail whose master moved to another value, reads its first row only
    // when something needs it: a cursor opened for one look-up (a rule's) then reads only the row it
    // looks up, and a run walking the master reads no detail rows it does not look at.
    void settle() const;
    bool step(Direction direction); // next() or prior(), telling no one; false when it did not move
    void stepBy(int rows);
    void standAfterLoss(const Row& lost);
    void releaseStatements(); // the cursor back to the store, for the next dataset that needs it
    void emptyBuffer();
    void followMaster();
    Value masterValue() const;
    void changed(TableChange change);
    // Positions and the count hold while the file's stamp does not move.
    bool positionKnown() const;
    void setPosition(std::int64_t position);
    bool countKnown() const;
    void forgetPlaces();
    [[noreturn]] void failDataOperation(const Error& error, const char* what) const;

    Database& database_;
    std::string tableName_;
    TableDef def_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::shared_ptr<Store> store_;
    std::weak_ptr<Store> lastStore_;     // of the last opening: a cursor opened again finds it at once
    TableState state_ = TableState::Inactive;

    const IndexDef* order_ = nullptr;   // nullptr: row order
    std::string requestedFieldNames_;
    std::string requestedIndexName_;
    std::vector<int> segments_;         // field positions of the order

    std::unique_ptr<Cursor> cursor_;
    std::optional<CursorShape> cursorShape_; // the shape cursor_ was taken in
    Value cursorFilter_;                // the master value the cursor was last given
    std::vector<Field*> fieldsUsed_;    // empty: every field
    std::vector<bool> used_;            // by position, as fieldsUsed_; empty: every field
    std::unique_ptr<Cursor> wholeCursor_; // reads rows whole by row id, when a run asks for a field it did not name
    Row whole_;                         // its row

    std::int64_t position_ = -1;        // of window_[current_], while positionStamp_ holds
    ChangeStamp positionStamp_;
    std::int64_t count_ = -1;           // while countStamp_ holds
    ChangeStamp countStamp_;
    std::vector<Row> scratch_;          // rows read by position for others, apart from the window
    Row lastRead_;                      // the last of them, to go on from
    std::int64_t lastReadPosition_ = -1;
    ChangeStamp lastReadStamp_;

    std::vector<Row> window_;           // rows read along the order, the current one among them
    std::vector<Row> spare_;            // the window before, kept for its memory
    mutable bool unread_ = false;       // opened, the first row not read yet
    size_t current_ = 0;
    // A walk reads ahead in a window that starts small, for the look-ups that read one row, and
    // doubles as the walk goes on, up to the largest: on Windows as many rows as fit in
    // kWindowBytes, within bounds. Outside a run each window read is a transaction of its own, and
    // beginning one there (its locks, the look for a journal left behind) costs about as much as
    // reading a thousand rows, so a walk that names few fields takes its rows in fewer, longer
    // windows. Elsewhere the largest window is the fewest.
    static constexpr int kFirstWindow = 16;
    static constexpr int kFewestInLargestWindow = 1024;
    static constexpr int kMostInLargestWindow = 16384;
    static constexpr size_t kWindowBytes = size_t{2} << 20;
    // Sizes largestWindow_ for the fields the walks now read.
    void sizeLargestWindow();
    int largestWindow_ = kFewestInLargestWindow;
    int windowSize_ = kFirstWindow;
    bool eof_ = true;
    bool bof_ = true;
    ChangeStamp readStamp_;             // of the store when window_ was read

    Row buffer_;                        // the row being edited or inserted
    std::vector<bool> modified_;
    Row key_;                           // the key being set
    std::vector<bool> keyAssigned_;
    std::vector<Value> lookupKey_;      // the values of the key's segments, in their order

    Table* master_ = nullptr;
    int masterFieldPosition_ = -1;
    std::vector<Table*> details_;
    Value appliedMasterValue_;

    std::vector<TableObserver*> observers_;
    int controlsDisabled_ = 0;
};

// The fields a run uses (Table::useFields) for a scope; the dataset reads those it read before again
// at its end, also when an error ends it. An edit still open then is left open, never posted by the
// scope's end: the dataset keeps the run's fields until its next scope (any other is still read
// when asked for).
class FieldsUsed {
public:
    FieldsUsed(Table& table, const std::vector<Field*>& fields) : table_(table), before_(table.fieldsUsed()) {
        table_.useFields(fields);
    }
    ~FieldsUsed() {
        if (table_.state() == TableState::Edit || table_.state() == TableState::Insert)
            return;
        try {
            table_.useFields(before_);
        } catch (...) {
        }
    }
    FieldsUsed(const FieldsUsed&) = delete;
    FieldsUsed& operator=(const FieldsUsed&) = delete;

private:
    Table& table_;
    std::vector<Field*> before_;
};

// Disables a dataset's controls for a scope, and enables them again also when an error ends it.
class ControlsDisabled {
public:
    explicit ControlsDisabled(Table& table) : table_(table) { table_.disableControls(); }
    ~ControlsDisabled() { table_.enableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    Table& table_;
};

} // namespace pond::db
