#pragma once
// A host vendor list in memory (a vendor copy) as a grid's rows: read-only, its current row shared
// both ways with the copy's.
#include "data/VendorCopy.h"
#include "platform/ui/grid/GridModel.h"

namespace pond::links {

class VendorListModel : public ui::grid::GridModel, private data::ClientDataSetListener {
public:
    explicit VendorListModel(data::TClientDataSet& vendors);
    ~VendorListModel() override;

    std::vector<std::string> fieldNames() const override { return {"VENDOR", "VNAME"}; }
    std::int64_t rowCount() override { return static_cast<std::int64_t>(vendors_.recordCount()); }
    std::int64_t currentRow() override { return vendors_.recNo(); }
    void moveTo(std::int64_t row) override { vendors_.moveTo(row); }
    void readRows(std::int64_t firstRow, int count, const std::vector<int>& fields, ui::grid::RowTexts& texts) override;
    void refresh() override {}

    // While set, the grid reads nothing: a run searches the list without repainting it.
    void setSuspended(bool suspended);
    bool suspended() const override { return suspended_; }

private:
    void clientDataSetChanged(bool rowsChanged) override;

    data::TClientDataSet& vendors_;
    bool suspended_ = false;
};

} // namespace pond::links
