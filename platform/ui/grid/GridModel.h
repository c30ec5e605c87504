#pragma once
// What a data grid shows and edits, apart from any database: rows in an order, fields by index, one
// current row that the grid and everyone else share, and editing of that row. A dataset, an
// in-memory list or a test fixture implements it; the grid keeps no rows beyond those on screen.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pond::ui::grid {

enum class ModelChange {
    RowMoved,    // another row became the current one; the rows themselves are as they were
    RowChanged,  // the current row's values or its edit state changed
    DataChanged, // rows came, went, were read again or reordered: everything shown may be stale
};

class ModelListener {
public:
    virtual void modelChanged(ModelChange change) = 0;

protected:
    ~ModelListener() = default;
};

// Texts of a block of rows: texts[i][j] is field fields[j] of row firstRow + i.
using RowTexts = std::vector<std::vector<std::string>>;

class GridModel {
public:
    GridModel() = default;
    virtual ~GridModel() = default;
    GridModel(const GridModel&) = delete;
    GridModel& operator=(const GridModel&) = delete;

    // --- shape
    virtual std::vector<std::string> fieldNames() const = 0; // in record order
    int fieldIndex(std::string_view name) const;              // case ignored; -1 when there is none

    // --- rows; positions count from 0 in the current order
    virtual std::int64_t rowCount() = 0;
    virtual std::int64_t currentRow() = 0; // -1 when there are no rows
    // Moves make the row current; a pending edit is posted first (its error stops the move).
    virtual void moveTo(std::int64_t row) = 0;
    virtual void first() { moveTo(0); }
    virtual void last() { moveTo(rowCount() - 1); }
    virtual void moveBy(int rows);
    virtual bool atFirst();  // the current row is the first one, or there are none
    virtual bool atLast();
    // Reads rows [firstRow, firstRow + count) without moving the current row; fewer at the end. The
    // current row shows its pending edit. Raises on a failed read.
    virtual void readRows(std::int64_t firstRow, int count, const std::vector<int>& fields, RowTexts& texts) = 0;
    virtual void refresh() = 0;

    // --- the current row; the default model is read-only
    virtual bool canModify() const { return false; }
    virtual bool editing() const { return false; }
    virtual void edit();                                    // into edit state (nothing when already)
    virtual void setText(int field, std::string_view text); // in edit state; raises the rule's error
    virtual void post() {}                                  // writes a pending edit
    virtual void cancel() {}
    virtual void deleteCurrent();
    // True while a run moves the data with repaint suspended: a grid then shows what it read before
    // and reads nothing.
    virtual bool suspended() const { return false; }

    // --- listeners: the grid, the navigator
    void addListener(ModelListener& listener);
    void removeListener(ModelListener& listener);

protected:
    void notify(ModelChange change);

private:
    std::vector<ModelListener*> listeners_;
};

} // namespace pond::ui::grid
