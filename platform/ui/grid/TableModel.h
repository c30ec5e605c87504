#pragma once
// The grid model of a dataset: positions are the dataset's own row numbers, the current row is the
// dataset's current row (both ways), and edits go through the dataset's edit and post, so its
// field and dataset events (the link file rules) run and their errors reach the user.
#include "platform/db/Table.h"
#include "platform/ui/grid/GridModel.h"

namespace pond::ui::grid {

class TableModel : public GridModel, private db::TableObserver {
public:
    explicit TableModel(db::Table& table);
    ~TableModel() override;

    db::Table& table() const { return table_; }

    std::vector<std::string> fieldNames() const override;
    std::int64_t rowCount() override;
    std::int64_t currentRow() override;
    void moveTo(std::int64_t row) override;
    void first() override;
    void last() override;
    void moveBy(int rows) override;
    bool atFirst() override;
    bool atLast() override;
    void readRows(std::int64_t firstRow, int count, const std::vector<int>& fields, RowTexts& texts) override;
    void refresh() override;

    bool canModify() const override { return true; }
    bool editing() const override;
    void edit() override;
    void setText(int field, std::string_view text) override;
    void post() override;
    void cancel() override;
    void deleteCurrent() override;
    bool suspended() const override { return table_.controlsDisabled(); }

private:
    void tableChanged(db::Table& table, db::TableChange change) override;

    db::Table& table_;
};

} // namespace pond::ui::grid
