#include "data/VendorCopy.h"

#include "platform/core/Errors.h"
#include "platform/core/Text.h"
#include "platform/db/Dictionary.h"

#include <algorithm>

namespace pond::data {

std::vector<TDataSetProvider::Row> TDataSetProvider::fetch() const
{
    if (!DataSet)
        throw Error("The vendor provider has no dataset");
    db::Table& vendors = *DataSet;
    vendors.open();
    db::Field& code = vendors.field("VENDOR");
    db::Field& name = vendors.field("VNAME");
    // Only the two columns the copy keeps are read; the vendor master has 125.
    std::vector<Row> rows;
    vendors.scan({&code, &name}, [&](const std::vector<db::Value>& values) {
        Row& row = rows.emplace_back();
        row.VENDOR = db::convert::toText(code.def(), values[0]);
        row.VNAME = db::convert::toText(name.def(), values[1]);
    });
    vendors.first();
    return rows;
}

TClientDataSet::TClientDataSet(std::string providerName, const TDataSetProvider& provider)
    : ProviderName(std::move(providerName)), provider_(provider)
{
}

void TClientDataSet::open()
{
    if (active_)
        return;
    fetched_ = provider_.fetch();
    active_ = true;
    sort();
}

void TClientDataSet::close()
{
    fetched_.clear();
    rows_.clear();
    active_ = false;
}

void TClientDataSet::setIndexFieldNames(std::string_view fieldNames)
{
    if (!fieldNames.empty() && !db::equalsIgnoringCase(fieldNames, "VENDOR") && !db::equalsIgnoringCase(fieldNames, "VNAME"))
        throw Error("The vendor list cannot be ordered by " + std::string(fieldNames));
    indexFieldNames_ = std::string(fieldNames);
    sort();
}

void TClientDataSet::sort()
{
    rows_ = fetched_;
    if (indexFieldNames_.empty())
        return;
    bool byCode = db::equalsIgnoringCase(indexFieldNames_, "VENDOR");
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
        return byCode ? lessIgnoringCase(a.VENDOR, b.VENDOR) : lessIgnoringCase(a.VNAME, b.VNAME);
    });
}

} // namespace pond::data
