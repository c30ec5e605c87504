/*
 * Reads the link, host and selection tables into plain in-memory inputs and passes them to
 * suggestItems and suggestVendors, which do the matching. Both runs take the same path: open the
 * tables, build look-up maps from the selection or vendor link rows, then scan the link rows and
 * split them. A row that already has a host code blocks that code and serves as evidence about its
 * manufacturer, while a row with a blank code becomes a candidate for suggestions. The maps and
 * their look-ups must fold codes alike, or rows that belong together miss each other. The rejected
 * pairs kept here are handed on to the engine unchanged.
 */
#include "linkwindows/suggest/LinkSuggestions.h"

#include "data/Supplier.h"
#include "linkwindows/items/ItemRuns.h"
#include "platform/core/Errors.h"
#include "platform/core/Text.h"

#include <memory>
#include <unordered_map>

namespace pond::links {

namespace {

// The newline keeps the two codes apart: without it "AB" with "C" and "A" with "BC" would give the
// same key. Storing and looking up both go through this function, so a change here applies to
// both.
std::string rejectionKey(std::string_view catalogCode, std::string_view suggestedCode)
{
    return lowerCase(data::hostKey(catalogCode)) + '\n' + lowerCase(data::hostKey(suggestedCode));
}

} // namespace

void SuggestionRejections::reject(SuggestionKind kind, std::string_view catalogCode, std::string_view suggestedCode)
{
    // The set holds a pair once, so rejecting it again changes nothing.
    pairs_.emplace(static_cast<int>(kind), rejectionKey(catalogCode, suggestedCode));
}

bool SuggestionRejections::rejected(SuggestionKind kind, std::string_view catalogCode,
                                    std::string_view suggestedCode) const
{
    // The kind is part of the key, so a pair rejected for items can still be suggested for
    // vendors.
    return pairs_.count({static_cast<int>(kind), rejectionKey(catalogCode, suggestedCode)}) != 0;
}

namespace {

std::string text(const db::Value& value)
{
    // A value that holds no string, such as a null or a number, reads as empty text, which the
    // callers' blank() tests then treat as missing.
    const std::string* string = std::get_if<std::string>(&value);
    return string ? *string : std::string();
}

std::string folded(std::string_view code) { return lowerCase(data::hostKey(data::trimmed(code))); }

bool blank(std::string_view code) { return data::trimmed(code).empty(); }

db::Table& opened(const std::unique_ptr<db::Table>& table)
{
    // The pointer is tested before it is used, so a missing table raises an Error. A table opened
    // here is left open after the run.
    if (!table)
        throw Error("The add-on's data files are not open");
    if (!table->active())
        table->open();
    return *table;
}

// Each value's first text for a key, from the rows of `table`: (key field, value field).
std::unordered_map<std::string, std::string> firstValues(db::Table& table, std::string_view keyField,
                                                         std::string_view valueField,
                                                         std::string (*keyOf)(std::string_view))
{
    std::unordered_map<std::string, std::string> values;
    table.scan({&table.field(keyField), &table.field(valueField)}, [&](const std::vector<db::Value>& row) {
        // Blank values are skipped before emplace, which keeps the first entry of a key. Rows (A,
        // "") and (A, "V1") and (A, "V2") therefore give V1: an early row without a value doesn't
        // hide a later one that has it.
        const std::string value = text(row[1]);
        if (!blank(value))
            values.emplace(keyOf(text(row[0])), value);
    });
    return values;
}

// Folded like the keys made from altven1 and from Manufacturer::code, so a full UPC can be looked
// up by its manufacturer.
std::string manufacturerOf(std::string_view upc) { return folded(getVenitemcode(upc)); }

} // namespace

SuggestionRun suggestItemLinks(data::TDMKATLEX& dm, const SuggestionRejections& rejections, RunFeedback& feedback,
                               const SuggestionOptions& options)
{
    // The tables are opened before the first scan, so one that can't be opened ends the run before
    // any rows are read.
    db::Table& links = opened(dm.katlex);
    db::Table& items = opened(dm.items);
    db::Table& suppliers = opened(dm.venitm);
    db::Table& vendorLinks = opened(dm.katlexvendors);
    db::Table& selection = opened(dm.TRImport);

    ItemSuggestionInput input;
    {
        // One read of the host's files for the whole run, which leaves the host free to write them.
        db::LongRun reading(dm.PTSDATA, db::LongRun::Reading);
        items.scan({&items.field("itemcode"), &items.field("itemdescription"), &items.field("class"),
                    &items.field("defaultpouom")},
                   [&](const std::vector<db::Value>& row) {
                       input.items.push_back({text(row[0]), text(row[1]), text(row[2]), text(row[3])});
                   });
        suppliers.scan({&suppliers.field("itemcode"), &suppliers.field("supplier"),
                        &suppliers.field("suppliersitemcode")},
                       [&](const std::vector<db::Value>& row) {
                           input.suppliers.push_back({text(row[0]), text(row[1]), text(row[2])});
                       });
        // The host read ends here, before the link files are scanned and before the matching
        // starts.
        reading.finish();
    }
    // The manufacturer's host vendor as the auto-reconcile finds it, by the UPC's first six characters.
    const auto hostVendors = firstValues(vendorLinks, "altven1", "TSvendor", &folded);
    const auto units = firstValues(selection, "UPC", "UOM", &folded);
    links.scan({&links.field("itemcode"), &links.field("katlexcode"), &links.field("altcode1"),
                &links.field("altcode3")},
               [&](const std::vector<db::Value>& row) {
                   const std::string itemcode = text(row[0]), upc = text(row[1]);
                   // A linked row is evidence and not a question: its item code may not be
                   // suggested again, and the item counts towards its manufacturer's classes and
                   // vendors.
                   if (!blank(itemcode)) {
                       input.linkedItemCodes.push_back(itemcode);
                       input.linkedByManufacturer.emplace_back(getVenitemcode(upc), itemcode);
                       return;
                   }
                   CatalogItem item{upc, text(row[2]), text(row[3]), {}, {}};
                   // The unit is looked up by the whole UPC, the vendor below by its manufacturer
                   // part: "123456-78901" finds its vendor under "123456". What isn't found stays
                   // empty.
                   if (auto unit = units.find(folded(upc)); unit != units.end())
                       item.unit = unit->second;
                   if (auto vendor = hostVendors.find(manufacturerOf(upc)); vendor != hostVendors.end())
                       item.hostVendor = data::Formatsupplier(vendor->second);
                   input.catalog.push_back(std::move(item));
               });
    return suggestItems(input, rejections, feedback, options);
}

SuggestionRun suggestVendorLinks(data::TDMKATLEX& dm, const std::vector<data::TClientDataSet::Row>& vendors,
                                 const SuggestionRejections& rejections, RunFeedback& feedback,
                                 const SuggestionOptions& options)
{
    db::Table& vendorLinks = opened(dm.katlexvendors);
    db::Table& links = opened(dm.katlex);
    db::Table& selection = opened(dm.TRImport);
    db::Table& suppliers = opened(dm.venitm);

    VendorSuggestionInput input;
    input.vendors.reserve(vendors.size());
    for (const data::TClientDataSet::Row& vendor : vendors)
        input.vendors.push_back({vendor.VENDOR, vendor.VNAME});
    // Many selection rows share one manufacturer key, and the first with a name that isn't blank
    // supplies it.
    const auto fullNames = firstValues(selection, "UPC", "MfrName", &manufacturerOf);
    vendorLinks.scan({&vendorLinks.field("TSvendor"), &vendorLinks.field("katlexven"), &vendorLinks.field("altven1")},
                     [&](const std::vector<db::Value>& row) {
                         const std::string vendor = text(row[0]);
                         // A manufacturer that already has a host vendor only blocks that vendor
                         // for the others.
                         if (!blank(vendor)) {
                             input.linkedVendorCodes.push_back(vendor);
                             return;
                         }
                         Manufacturer manufacturer{text(row[2]), text(row[1]), {}};
                         if (auto name = fullNames.find(folded(manufacturer.code)); name != fullNames.end())
                             manufacturer.fullName = name->second;
                         input.manufacturers.push_back(std::move(manufacturer));
                     });

    // The vendors each manufacturer's linked items are bought from: the supplier rows of those items only.
    std::unordered_map<std::string, size_t> rowOfItem;
    links.scan({&links.field("itemcode"), &links.field("katlexcode")}, [&](const std::vector<db::Value>& row) {
        const std::string itemcode = text(row[0]);
        if (blank(itemcode))
            return;
        // The size before the push is the index of the entry about to be added, so these two
        // statements must stay in this order.
        rowOfItem.emplace(folded(itemcode), input.linkedItems.size());
        input.linkedItems.push_back({getVenitemcode(text(row[1])), {}});
    });
    // Without linked items no supplier row could count, so the host's files aren't read at all.
    if (!rowOfItem.empty()) {
        db::LongRun reading(dm.PTSDATA, db::LongRun::Reading);
        suppliers.scan({&suppliers.field("itemcode"), &suppliers.field("supplier")},
                       [&](const std::vector<db::Value>& row) {
                           // Supplier rows of items that no link row holds are passed over. An
                           // item bought from several vendors collects one entry per supplier row,
                           // repeats included.
                           if (auto linked = rowOfItem.find(folded(text(row[0]))); linked != rowOfItem.end())
                               input.linkedItems[linked->second].vendors.push_back(text(row[1]));
                       });
        reading.finish();
    }
    return suggestVendors(input, rejections, feedback, options);
}

} // namespace pond::links
