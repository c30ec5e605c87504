/*
 * Feeds a vendor copy's rows to a grid and passes the copy's changes on as grid notices, except
 * while suspended. The constructor and destructor pair the listener's registration, so the copy
 * must outlive the model.
 */
#include "linkwindows/vendors/VendorListModel.h"

#include <algorithm>

namespace pond::links {

VendorListModel::VendorListModel(data::TClientDataSet& vendors) : vendors_(vendors) { vendors_.addListener(*this); }

VendorListModel::~VendorListModel() { vendors_.removeListener(*this); }

void VendorListModel::readRows(std::int64_t firstRow, int count, const std::vector<int>& fields,
                               ui::grid::RowTexts& texts)
{
    texts.clear();
    const auto& rows = vendors_.rows();
    // Rows outside the list are left out: firstRow -2 with count 5 gives rows 0 to 2.
    for (std::int64_t row = std::max<std::int64_t>(firstRow, 0);
         row < firstRow + count && row < static_cast<std::int64_t>(rows.size()); ++row) {
        const data::TClientDataSet::Row& vendor = rows[static_cast<size_t>(row)];
        std::vector<std::string>& line = texts.emplace_back();
        for (int field : fields)
            line.push_back(field == 0 ? vendor.VENDOR : field == 1 ? vendor.VNAME : std::string());
    }
}

void VendorListModel::setSuspended(bool suspended)
{
    if (suspended_ == suspended)
        return;
    suspended_ = suspended;
    // Changes during the suspension sent no notice, so one full DataChanged stands for them.
    if (!suspended_)
        notify(ui::grid::ModelChange::DataChanged);
}

void VendorListModel::clientDataSetChanged(bool rowsChanged)
{
    if (!suspended_)
        notify(rowsChanged ? ui::grid::ModelChange::DataChanged : ui::grid::ModelChange::RowMoved);
}

} // namespace pond::links
