/*
 * Copies two columns of a table into memory and offers them as a sortable list with a current row.
 * TDataSetProvider::fetch reads the table, and TClientDataSet keeps the result twice: fetched_ in
 * the order read, and rows_ in the order shown. Opening or choosing an order rebuilds rows_
 * through sort and then notifies the listeners, so they see the finished state. Moves go through
 * moveTo, which notifies only when the row really changes.
 */
#include "data/VendorCopy.h"

#include "platform/core/Errors.h"
#include "platform/core/Text.h"
#include "platform/db/Dictionary.h"

#include <algorithm>
#include <optional>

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
    // The values arrive in the order of the column list, so values[0] belongs to VENDOR and
    // values[1] to VNAME.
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
    // The fetch comes before the state changes, so when it raises, active_ stays false and the
    // previous rows are kept.
    fetched_ = provider_.fetch();
    active_ = true;
    current_ = -1;
    sort();
    current_ = rows_.empty() ? -1 : 0;
    notify(true);
}

// The chosen order survives closing, so the next open sorts by it again.
void TClientDataSet::close()
{
    fetched_.clear();
    rows_.clear();
    active_ = false;
    current_ = -1;
    notify(true);
}

void TClientDataSet::setIndexFieldNames(std::string_view fieldNames)
{
    // The name is checked before it is stored, so a refused order leaves the present one in force.
    // An order set while the copy is closed takes effect at the next open.
    if (!fieldNames.empty() && !db::equalsIgnoringCase(fieldNames, "VENDOR") && !db::equalsIgnoringCase(fieldNames, "VNAME"))
        throw Error("The vendor list cannot be ordered by " + std::string(fieldNames));
    indexFieldNames_ = std::string(fieldNames);
    sort();
    notify(true);
}

void TClientDataSet::moveTo(std::int64_t row)
{
    std::int64_t last = static_cast<std::int64_t>(rows_.size()) - 1;
    // The empty case is split off because clamp needs its upper bound to be no lower than its
    // lower one, and last is -1 here.
    std::int64_t target = rows_.empty() ? -1 : std::clamp<std::int64_t>(row, 0, last);
    if (target == current_)
        return;
    current_ = target;
    notify(false);
}

const std::string& TClientDataSet::fieldValue(const Row& row, std::string_view fieldName) const
{
    if (db::equalsIgnoringCase(fieldName, "VENDOR"))
        return row.VENDOR;
    if (db::equalsIgnoringCase(fieldName, "VNAME"))
        return row.VNAME;
    throw Error("The vendor list has no field " + std::string(fieldName));
}

bool TClientDataSet::locatePrefix(std::string_view fieldName, std::string_view prefix)
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        const std::string& value = fieldValue(rows_[i], fieldName);
        // The length test keeps a shorter value from matching; an empty prefix matches the first
        // row.
        if (value.size() >= prefix.size() && db::equalsIgnoringCase(std::string_view(value).substr(0, prefix.size()), prefix)) {
            moveTo(static_cast<std::int64_t>(i));
            return true;
        }
    }
    return false;
}

// The list keeps an address and owns nothing, so a listener must be removed before it is
// destroyed.
void TClientDataSet::addListener(ClientDataSetListener& listener) { listeners_.push_back(&listener); }

void TClientDataSet::removeListener(ClientDataSetListener& listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

void TClientDataSet::notify(bool rowsChanged)
{
    // Looping over a copy lets a listener add or remove itself during the call without
    // invalidating the iteration.
    for (ClientDataSetListener* listener : std::vector<ClientDataSetListener*>(listeners_))
        listener->clientDataSetChanged(rowsChanged);
}

// Takes the standing row by value, since rows_ is about to be replaced. With B, A fetched and B
// current at 0, sorting by VENDOR gives A, B and current_ becomes 1.
void TClientDataSet::sort()
{
    // The copy stays on the vendor it stood on (ties of equal rows: the first of them).
    std::optional<Row> standing;
    if (current_ >= 0 && static_cast<size_t>(current_) < rows_.size())
        standing = rows_[static_cast<size_t>(current_)];
    // Starting again from fetched_ makes ties fall back to fetch order, not to the order of the
    // previous sort.
    rows_ = fetched_;
    if (!indexFieldNames_.empty())
        sortRows();
    current_ = rows_.empty() ? -1 : 0;
    if (standing) {
        auto found = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) {
            return row.VENDOR == standing->VENDOR && row.VNAME == standing->VNAME;
        });
        if (found != rows_.end())
            current_ = found - rows_.begin();
    }
}

void TClientDataSet::sortRows()
{
    bool byCode = db::equalsIgnoringCase(indexFieldNames_, "VENDOR");
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
        return byCode ? lessIgnoringCase(a.VENDOR, b.VENDOR) : lessIgnoringCase(a.VNAME, b.VNAME);
    });
}

} // namespace pond::data
