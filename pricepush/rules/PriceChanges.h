#pragma once
// What the push would change for one catalog price line, decided by look-ups alone. The run applies
// exactly such a decision, and the preview lists it, so what the preview shows is what the run writes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pond::pricepush {

// Why a change deserves a second look. A line carries the flags of all its changes.
enum ChangeFlag : std::uint16_t {
    BeyondThreshold = 1 << 0, // the price moves further than the chosen per cent, up or down
    UnitMismatch = 1 << 1,    // the catalog prices per E/C/M, the host item is bought per another unit
    NotConverting = 1 << 2,   // the chosen price text is no number: the field is left as it is
    ItemCreated = 1 << 3,     // the host item does not exist and would be created
    SupplierCreated = 1 << 4, // the vendor's supplier row does not exist and would be created
    NoItemLink = 1 << 5,      // the catalog item has no item link, or one to an empty code: nothing changes
    NoVendorLink = 1 << 6,    // the manufacturer has no vendor link to a vendor the host holds
    NegativePrice = 1 << 7,   // the chosen price is below zero
};
inline constexpr std::uint16_t kAllFlags = 0xFF;

// The flags' texts, each in a few words, in bit order; a set of flags is joined with "; ".
const std::vector<std::string>& flagNames();
std::string flagText(std::uint16_t flags);

enum class ChangeTable : std::uint8_t { None, Items, Suppliers };
const char* tableName(ChangeTable table); // "", "itmmastr", "icsuppitms"
// The names a user reads for a host table and a host field the push writes ("Item master", "Most
// recent cost"); a name without one is shown as stored.
std::string plainTableName(ChangeTable table);
std::string plainFieldName(std::string_view storedField);

// One field of one host row. A number field carries values; a text field (an item code, a supplier's
// item code) carries texts. `writes` is false for a row that only says why nothing changes.
struct FieldChange {
    ChangeTable table = ChangeTable::None;
    const char* field = ""; // a stored field name; empty on a row that only says why nothing changes
    std::optional<double> oldValue, newValue;
    std::string oldText, newText;
    std::uint16_t flags = 0;
    bool writes = true;
    bool isText = false;

    // The change in per cent of the old value; none without two numbers or from 0.
    std::optional<double> percent() const;
    // Whether the field holds something else once the run has written it: a field of a row the run
    // creates always does, one that would get the value it holds does not, and is not written.
    bool changes() const;
};

// The decision for one price line.
struct LineChanges {
    std::string catalogCode; // Mfr + "-" + Itm
    std::string itemcode;    // the linked host item as stored; empty without a link
    bool linked = false;

    bool createItem = false;
    std::string itemClass, poUnit; // of an item to create

    std::optional<double> cost; // the cost to write; none when no cost is chosen or it is no number

    // NoLink: the manufacturer has no vendor link (or one to blanks); UnknownVendor: the vendor it
    // links to is not in the vendor link file's look-up. Neither writes a vendor price.
    enum class VendorStep { None, NoLink, UnknownVendor, Edit, Append };
    VendorStep vendor = VendorStep::None;
    std::optional<double> vendorPrice; // none when the text is no number

    // Which of the fields the run writes would hold another value afterwards; one that would not
    // is left as it is.
    bool costChanges = false, vendorPriceChanges = false, supplierCodeChanges = false;

    std::vector<FieldChange> changes; // in the order the run writes them

    std::uint16_t flags() const;
    // Whether the line changes any field at all.
    bool changesAnything() const;
};

} // namespace pond::pricepush
