/*
 * Adapts a dataset to the grid's model: calls go on to the table, and the table's change events
 * come back through tableChanged to the model's listeners. It keeps no rows or position of its
 * own, so code that moves the table directly moves what the grid sees as current. A closed table
 * counts as having no rows: rowCount gives 0, currentRow gives -1, and moves do nothing.
 */
#include "platform/ui/grid/TableModel.h"

#include "platform/db/FieldValue.h"

#include <algorithm>

namespace pond::ui::grid {

// Observes the table from construction to destruction, so the table must outlive this object.
TableModel::TableModel(db::Table& table) : table_(table) { table_.addObserver(*this); }

TableModel::~TableModel() { table_.removeObserver(*this); }

// Keeps the order of table_.fields(), so an index found by fieldIndex fits both readRows and
// setText.
std::vector<std::string> TableModel::fieldNames() const {
    std::vector<std::string> names;
    for (const auto& field : table_.fields())
        names.push_back(field->name());
    return names;
}

std::int64_t TableModel::rowCount() { return table_.active() ? table_.recordCount() : 0; }

std::int64_t TableModel::currentRow() { return table_.active() ? table_.recNo() : -1; }

void TableModel::moveTo(std::int64_t row) {
    if (table_.active())
        table_.moveToRecNo(row);
}

void TableModel::first() {
    if (table_.active())
        table_.first();
}

void TableModel::last() {
    if (table_.active())
        table_.last();
}

void TableModel::moveBy(int rows) {
    if (table_.active())
        table_.moveBy(rows);
}

bool TableModel::atFirst() { return !table_.active() || table_.isEmpty() || table_.bof() || table_.recNo() == 0; }

bool TableModel::atLast() {
    return !table_.active() || table_.isEmpty() || table_.eof() || table_.recNo() >= table_.recordCount() - 1;
}

void TableModel::readRows(std::int64_t firstRow, int count, const std::vector<int>& fields, RowTexts& texts) {
    texts.clear();
    if (!table_.active())
        return;
    const auto& all = table_.fields();
    table_.readRows(firstRow, count, [&](std::int64_t, const std::vector<db::Value>& values) {
        std::vector<std::string>& row = texts.emplace_back();
        row.reserve(fields.size());
        // An index outside the record gives an empty text instead of being skipped, so the texts
        // stay matched to the requested fields: for fields {2, -1} a row gets two texts, the
        // second one empty.
        for (int field : fields)
            row.push_back(field >= 0 && static_cast<size_t>(field) < all.size()
                              ? db::convert::toText(all[static_cast<size_t>(field)]->def(), values[static_cast<size_t>(field)])
                              : std::string());
    });
}

void TableModel::refresh() {
    if (table_.active())
        table_.refresh();
}

bool TableModel::editing() const {
    return table_.state() == db::TableState::Edit || table_.state() == db::TableState::Insert;
}

void TableModel::edit() { table_.edit(); }

// Enters edit state first, so the caller need not call edit; at() throws for an index out of
// range, a negative one included.
void TableModel::setText(int field, std::string_view text) {
    table_.edit();
    table_.fields().at(static_cast<size_t>(field))->setString(text);
}

void TableModel::post() { table_.post(); }

void TableModel::cancel() { table_.cancel(); }

void TableModel::deleteCurrent() { table_.deleteRow(); }

void TableModel::tableChanged(db::Table&, db::TableChange change) {
    switch (change) {
    case db::TableChange::RowMoved:
        notify(ModelChange::RowMoved);
        break;
    case db::TableChange::RowChanged:
        notify(ModelChange::RowChanged);
        break;
    case db::TableChange::DataChanged:
        notify(ModelChange::DataChanged);
        break;
    }
}

} // namespace pond::ui::grid
