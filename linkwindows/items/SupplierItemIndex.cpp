/*
 * Builds an in-memory lookup from catalog number, with or without supplier, to item code. build
 * scans the supplier table once, keeps the rows whose catalog number hash is wanted, copies their
 * texts into one pool and enters the rows in two hash tables. bySupplier and byCatalogNumber hash
 * their arguments the same way and probe those tables through find. Hashing and comparing both
 * ignore letter case and must go on agreeing, or a key that is present would be missed.
 */
#include "linkwindows/items/SupplierItemIndex.h"

#include "platform/core/Errors.h"
#include "platform/core/Text.h"

#include <algorithm>

namespace pond::links {

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Texts equal without regard to case have equal hashes: the hash is of the folded text.
std::uint64_t hashFolded(std::uint64_t hash, std::string_view text)
{
    for (char c : lowerCase(text))
        hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    return hash;
}

// The extra multiplication is the hash step for the zero byte: xor with 0 changes nothing, so only
// the product is left.
std::uint64_t pairHash(std::string_view supplier, std::string_view catalogNumber)
{
    // The zero byte keeps "AB"+"C" apart from "A"+"BC": neither text can hold one.
    return hashFolded(hashFolded(kFnvOffset, supplier) * kFnvPrime, catalogNumber);
}


std::string textOf(const db::Value& value)
{
    // Null and non-text values become an empty text, so a kept row without an item code is still a
    // hit, with an empty string and not nullopt.
    const std::string* text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

} // namespace

std::uint64_t catalogNumberHash(std::string_view catalogNumber) { return hashFolded(kFnvOffset, catalogNumber); }

std::uint32_t SupplierItemIndex::add(std::string_view text)
{
    // Offsets are 32 bits wide; the 1 counts the closing zero, by which text() finds the end.
    if (pool_.size() + text.size() + 1 > UINT32_MAX)
        throw Error("Too many supplier items for one auto-reconcile");
    auto offset = static_cast<std::uint32_t>(pool_.size());
    pool_.append(text);
    pool_.push_back('\0');
    return offset;
}

void SupplierItemIndex::build(db::Table& suppliers, const std::vector<std::uint64_t>& wanted)
{
    pool_.clear();
    rows_.clear();
    if (!wanted.empty()) {
        std::vector<db::Field*> fields{&suppliers.field("suppliersitemcode"), &suppliers.field("supplier"),
                                       &suppliers.field("itemcode")};
        suppliers.scan(fields, [&](const std::vector<db::Value>& values) {
            const std::string* catalogNumber = std::get_if<std::string>(&values[0]);
            // A hash shared by two numbers can keep a row too many, which does not change a result
            // because find compares the texts themselves.
            if (!catalogNumber || !std::binary_search(wanted.begin(), wanted.end(), catalogNumberHash(*catalogNumber)))
                return;
            Row row;
            row.catalogNumber = add(*catalogNumber);
            row.supplier = add(textOf(values[1]));
            row.itemcode = add(textOf(values[2]));
            rows_.push_back(row);
        });
    }
    std::size_t slots = 16;
    // The size stays a power of two, so that size - 1 works as a mask, and at most half the slots
    // fill, so every probe meets a free slot and ends. 8 rows fit in 16 slots; 9 rows need 32.
    while (slots < rows_.size() * 2)
        slots *= 2;
    bySupplier_.assign(slots, 0);
    byCatalogNumber_.assign(slots, 0);
    for (std::uint32_t i = 0; i < rows_.size(); ++i) {
        std::string_view catalogNumber = text(rows_[i].catalogNumber);
        place(bySupplier_, pairHash(text(rows_[i].supplier), catalogNumber), i, true);
        place(byCatalogNumber_, catalogNumberHash(catalogNumber), i, false);
    }
}

void SupplierItemIndex::place(std::vector<std::uint32_t>& slots, std::uint64_t hash, std::uint32_t row, bool withSupplier)
{
    const std::size_t mask = slots.size() - 1;
    // With 16 slots a hash of 31 starts at slot 15 and, if another key holds that, goes on at slot
    // 0.
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        if (slots[at] == 0) {
            slots[at] = row + 1;
            return;
        }
        const Row& held = rows_[slots[at] - 1];
        if (equalsIgnoringCase(text(held.catalogNumber), text(rows_[row].catalogNumber)) &&
            (!withSupplier || equalsIgnoringCase(text(held.supplier), text(rows_[row].supplier))))
            return; // an earlier row has the key
    }
}

std::optional<std::string> SupplierItemIndex::find(const std::vector<std::uint32_t>& slots, std::uint64_t hash,
                                                   std::string_view supplier, std::string_view catalogNumber,
                                                   bool withSupplier) const
{
    // Before the first build there are no slots: the mask would wrap round and the loop would read
    // past the end.
    if (slots.empty())
        return std::nullopt;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask; slots[at] != 0; at = (at + 1) & mask) {
        const Row& held = rows_[slots[at] - 1];
        if (equalsIgnoringCase(text(held.catalogNumber), catalogNumber) &&
            (!withSupplier || equalsIgnoringCase(text(held.supplier), supplier)))
            return std::string(text(held.itemcode));
    }
    return std::nullopt;
}

std::optional<std::string> SupplierItemIndex::bySupplier(std::string_view supplier, std::string_view catalogNumber) const
{
    return find(bySupplier_, pairHash(supplier, catalogNumber), supplier, catalogNumber, true);
}

std::optional<std::string> SupplierItemIndex::byCatalogNumber(std::string_view catalogNumber) const
{
    return find(byCatalogNumber_, catalogNumberHash(catalogNumber), {}, catalogNumber, false);
}

} // namespace pond::links
