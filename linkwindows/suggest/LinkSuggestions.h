#pragma once
// Ranked link suggestions: for every catalog row that no link holds yet, the host items (or, for
// manufacturers, the host vendors) it most likely stands for, best first, each with a confidence
// between 0 and 1 and its evidence in words. Suggesting writes nothing: the caller accepts a
// suggestion by writing its code through the link file's own rules, and passes back the pairs the
// user rejected so they are not suggested again.
//
// Each run reads the host's files once into indexes (hash maps, sorted keys, an inverted index of
// description words with a cap on each word's list), so a catalog row is matched by look-ups and
// never by a walk of the host's rows; memory grows with the host's size and the number of
// suggestions, never with the product of catalog and host.
#include "data/DataModule.h"
#include "data/VendorCopy.h"
#include "linkwindows/common/RunFeedback.h"

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pond::links {

enum class SuggestionKind {
    Item,   // a catalog item (item link row) against host items
    Vendor, // a manufacturer (vendor link row) against host vendors
};

// One host candidate for a catalog row.
struct LinkSuggestion {
    std::string code;        // the host item code, or the host vendor code in its stored form
    std::string description; // the host item's description, or the host vendor's name
    double confidence = 0;   // 0..1; at 0.95 and above a suggestion is meant to be accepted unseen
    std::string evidence;    // why, in words, strongest reason first
};

// The suggestions of one catalog row, best first; a run lists only rows with at least one.
struct CatalogRowSuggestions {
    // Items: the link row's katlexcode (the UPC the item link window shows); vendors: the
    // manufacturer code altven1.
    std::string catalogCode;
    // Items: the catalog number altcode1; vendors: the manufacturer's name katlexven.
    std::string catalogNumber;
    // Items: the link row's description altcode3; vendors: empty.
    std::string catalogDescription;
    std::vector<LinkSuggestion> suggestions;
};

// The pairs the user turned down: a catalog code with a host code never suggested for it again.
// Codes compare as the link file compares them: trailing blanks and letter case ignored.
class SuggestionRejections {
public:
    void reject(SuggestionKind kind, std::string_view catalogCode, std::string_view suggestedCode);
    bool rejected(SuggestionKind kind, std::string_view catalogCode, std::string_view suggestedCode) const;
    bool empty() const { return pairs_.empty(); }

private:
    std::set<std::pair<int, std::string>> pairs_; // (kind, folded catalog code + '\n' + folded host code)
};

struct SuggestionOptions {
    std::size_t perRow = 3;       // the most suggestions a row gets
    double lowestConfidence = 0.3; // weaker candidates are left out
    // Asked before each catalog row; true ends the run there, keeping the rows done (stopped is set).
    std::function<bool()> stopRequested;
};

struct SuggestionRun {
    std::vector<CatalogRowSuggestions> rows; // in the link file's order
    bool stopped = false;                    // stopRequested ended the run before its last row
};

// The item suggestions for every unlinked row of the item link file (`katlex`, blank itemcode), in
// the order of `katlex` (its order is kept). Reads the host item master (`items`), the supplier
// items (`venitm`), the vendor link file (`katlexvendors`, for each manufacturer's host vendor) and
// the selection table (`TRImport`, for each catalog row's unit) once, in one read of the host's
// files. Host items another link row already holds are not suggested (one host item code stands
// for one catalog item). `feedback` counts the catalog rows. Raises what the datasets raise.
SuggestionRun suggestItemLinks(data::TDMKATLEX& dm, const SuggestionRejections& rejections, RunFeedback& feedback,
                               const SuggestionOptions& options = {});

// The vendor suggestions for every vendor link row without a host vendor (`katlexvendors`, blank
// TSvendor), in its current order. `vendors` is the host vendor list (code and name, as the vendor
// link window holds it). Host vendors another manufacturer is linked to already are not suggested
// (the link file refuses them outside the auto-reconcile).
SuggestionRun suggestVendorLinks(data::TDMKATLEX& dm, const std::vector<data::TClientDataSet::Row>& vendors,
                                 const SuggestionRejections& rejections, RunFeedback& feedback,
                                 const SuggestionOptions& options = {});

// ---- The engine over rows held in memory: what the two runs above read, for tests and benchmarks.

struct HostItem {
    std::string itemcode, description, itemClass, poUnit; // poUnit: itmmastr.defaultpouom
};
struct HostSupplierItem {
    std::string itemcode, supplier, suppliersItemCode; // supplier in the host's stored form
};
struct CatalogItem {
    std::string katlexcode;    // the UPC: manufacturer code, dash, item code
    std::string catalogNumber; // altcode1
    std::string description;   // altcode3
    std::string unit;          // the selection row's UOM: E (each), C (hundred), M (thousand), or empty
    std::string hostVendor;    // the host vendor linked to the row's manufacturer, stored form; empty if none
};
struct ItemSuggestionInput {
    std::vector<HostItem> items;
    std::vector<HostSupplierItem> suppliers;
    std::vector<CatalogItem> catalog;        // the unlinked rows, in the order suggested
    std::vector<std::string> linkedItemCodes; // host item codes other link rows hold: never suggested
    // The host items the linked rows of each manufacturer stand for: (manufacturer code, item code);
    // their classes and vendors count as the manufacturer's.
    std::vector<std::pair<std::string, std::string>> linkedByManufacturer;
};

struct HostVendor {
    std::string code, name; // code in the stored form
};
struct Manufacturer {
    std::string code;     // altven1
    std::string name;     // katlexven: the name cut to the link file's 10 characters
    std::string fullName; // the selection's MfrName for the manufacturer's UPCs, when a selection row has it
};
// One linked catalog row of a manufacturer: the host vendors with a supplier row for its host item.
struct LinkedItemVendors {
    std::string manufacturer; // the manufacturer code, characters 1 to 6 of the row's UPC
    std::vector<std::string> vendors;
};
struct VendorSuggestionInput {
    std::vector<HostVendor> vendors;
    std::vector<Manufacturer> manufacturers;    // the unlinked rows, in the order suggested
    std::vector<std::string> linkedVendorCodes; // host vendors other manufacturers hold: never suggested
    std::vector<LinkedItemVendors> linkedItems;
};

SuggestionRun suggestItems(const ItemSuggestionInput& input, const SuggestionRejections& rejections,
                           RunFeedback& feedback, const SuggestionOptions& options = {});
SuggestionRun suggestVendors(const VendorSuggestionInput& input, const SuggestionRejections& rejections,
                             RunFeedback& feedback, const SuggestionOptions& options = {});

} // namespace pond::links
