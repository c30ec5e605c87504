#pragma once
// The in-memory copy of the host's vendor list that the vendor lookup sorts and searches: a
// provider reads the vendor master's dataset once, and the client dataset keeps the two columns,
// with a current row that its users share, as a dataset's.
#include "platform/db/Table.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pond::data {

class TDataSetProvider {
public:
    struct Row {
        std::string VENDOR, VNAME;
    };
    TDataSetProvider() = default;
    virtual ~TDataSetProvider() = default;
    TDataSetProvider(const TDataSetProvider&) = delete;
    TDataSetProvider& operator=(const TDataSetProvider&) = delete;

    db::Table* DataSet = nullptr;
    // Every row of the dataset, in its order; the dataset is left on its first row.
    virtual std::vector<Row> fetch() const;
};

// Told when the copy's current row moves (rowsChanged false) or its rows or order change (true).
class ClientDataSetListener {
public:
    virtual void clientDataSetChanged(bool rowsChanged) = 0;

protected:
    ~ClientDataSetListener() = default;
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

    // Takes a snapshot through the provider and stands on its first row; raises what the provider
    // raises and stays closed then.
    void open();
    void close();
    bool active() const { return active_; }

    // "VENDOR" or "VNAME" sorts the rows by that column, case ignored, ties in fetch order; empty
    // puts back the fetch order. Raises pond::Error for any other name. The copy stands on the
    // vendor it stood on before.
    void setIndexFieldNames(std::string_view fieldNames);
    const std::string& indexFieldNames() const { return indexFieldNames_; }

    const std::vector<Row>& rows() const { return rows_; }
    size_t recordCount() const { return rows_.size(); }

    // --- the current row: -1 while the copy is empty
    std::int64_t recNo() const { return current_; }
    const Row* current() const { return current_ < 0 ? nullptr : &rows_[static_cast<size_t>(current_)]; }
    void moveTo(std::int64_t row); // clamped to the rows there are
    void first() { moveTo(0); }
    void last() { moveTo(static_cast<std::int64_t>(rows_.size()) - 1); }
    void moveBy(std::int64_t rows) { moveTo(current_ + rows); }
    // "VENDOR" or "VNAME", case ignored; raises pond::Error for any other name.
    const std::string& fieldValue(const Row& row, std::string_view fieldName) const;
    // Moves to the first row, in the current order, whose field begins with `prefix`, case ignored;
    // false, and the copy stays, when there is none.
    bool locatePrefix(std::string_view fieldName, std::string_view prefix);

    void addListener(ClientDataSetListener& listener);
    void removeListener(ClientDataSetListener& listener);

private:
    void sort();
    void sortRows();
    void notify(bool rowsChanged);

    const TDataSetProvider& provider_;
    std::vector<Row> fetched_;
    std::vector<Row> rows_;
    std::string indexFieldNames_;
    bool active_ = false;
    std::int64_t current_ = -1;
    std::vector<ClientDataSetListener*> listeners_;
};

} // namespace pond::data
