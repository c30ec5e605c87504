#pragma once
// The in-memory copy of the host's vendor list that the vendor lookup sorts and searches: a
// provider reads the vendor master's dataset once, and the client dataset keeps the two columns.
#include "platform/db/Table.h"

#include <string>
#include <string_view>
#include <vector>

namespace pond::data {

class TDataSetProvider {
public:
    struct Row {
        std::string VENDOR, VNAME;
    };
    db::Table* DataSet = nullptr;
    // Every row of the dataset, in its order; the dataset is left on its first row.
    std::vector<Row> fetch() const;
};

class TClientDataSet {
public:
    struct PersistentField {
        std::string FieldName;
        int Size;
        std::string DisplayLabel;
        int DisplayWidth;
    };
    using Row = TDataSetProvider::Row;

    TClientDataSet(std::string providerName, const TDataSetProvider& provider);

    const std::string ProviderName;
    const std::vector<PersistentField> Fields{{"VENDOR", 10, "VENDOR", 10}, {"VNAME", 30, "NAME", 30}};

    // Takes a snapshot through the provider; raises what the provider raises and stays closed then.
    void open();
    void close();
    bool active() const { return active_; }

    // "VENDOR" or "VNAME" sorts the rows by that column, case ignored, ties in fetch order; empty
    // puts back the fetch order. Raises pond::Error for any other name.
    void setIndexFieldNames(std::string_view fieldNames);
    const std::string& indexFieldNames() const { return indexFieldNames_; }

    const std::vector<Row>& rows() const { return rows_; }
    size_t recordCount() const { return rows_.size(); }

private:
    void sort();

    const TDataSetProvider& provider_;
    std::vector<Row> fetched_;
    std::vector<Row> rows_;
    std::string indexFieldNames_;
    bool active_ = false;
};

} // namespace pond::data
