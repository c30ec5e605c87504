#pragma once
// The supplier items an item auto-reconcile looks catalog numbers up in, read from the host's file
// once per run: the host's table has no index on the supplier's own item code and is not ours to
// give one, and a search of it per link row would read it whole each time.
#include "platform/db/Table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pond::links {

// A 64-bit hash of a catalog number, the same for every letter case of it (the system's one
// letter-case rule), for the set of the numbers a run asks for.
std::uint64_t catalogNumberHash(std::string_view catalogNumber);

class SupplierItemIndex {
public:
    // Reads every row of `suppliers` (fields itemcode, supplier, suppliersitemcode) in the dataset's
    // order whose catalog number's hash is in `wanted` (sorted); an empty `wanted` keeps none.
    void build(db::Table& suppliers, const std::vector<std::uint64_t>& wanted);

    // The item code of the first row, in the dataset's order, whose supplier and catalog number equal
    // these, both whole and without regard to case.
    std::optional<std::string> bySupplier(std::string_view supplier, std::string_view catalogNumber) const;
    // The same for the catalog number alone, whatever the supplier.
    std::optional<std::string> byCatalogNumber(std::string_view catalogNumber) const;

    std::size_t size() const { return rows_.size(); }

private:
    struct Row {
        std::uint32_t catalogNumber, supplier, itemcode; // offsets into pool_, each text ended by a zero
    };
    std::string_view text(std::uint32_t offset) const { return std::string_view(pool_.data() + offset); }
    std::uint32_t add(std::string_view text);
    // Open addressing over row numbers + 1 (0: free); the first row of a key keeps its slot.
    void place(std::vector<std::uint32_t>& slots, std::uint64_t hash, std::uint32_t row, bool withSupplier);
    std::optional<std::string> find(const std::vector<std::uint32_t>& slots, std::uint64_t hash,
                                    std::string_view supplier, std::string_view catalogNumber, bool withSupplier) const;

    std::string pool_;
    std::vector<Row> rows_;
    std::vector<std::uint32_t> bySupplier_, byCatalogNumber_;
};

} // namespace pond::links
