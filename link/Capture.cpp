#include "link/Capture.h"

#include "platform/core/Errors.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace pond::link {

namespace {

db::Table& required(const std::unique_ptr<db::Table>& dataset)
{
    if (!dataset)
        throw Error("The link files cannot be filled: the private data store is not connected.");
    return *dataset;
}

void openIfClosed(db::Table& dataset)
{
    if (!dataset.active())
        dataset.open();
}

// A text value read in place.
std::string_view textOf(const db::Value& value)
{
    const std::string* text = std::get_if<std::string>(&value);
    return text ? std::string_view(*text) : std::string_view();
}

// Exact look-up of `value` on the dataset's current order, whose first segment is `key`.
bool holds(db::Table& dataset, db::Field& key, std::string_view value)
{
    dataset.setKey();
    key.setString(value);
    return dataset.gotoKey();
}

// Appends a row with `values` posted; a row that cannot be posted is dropped.
void appendRow(db::Table& dataset, std::initializer_list<std::pair<db::Field*, std::string_view>> values)
{
    dataset.append();
    try {
        for (const auto& [field, value] : values)
            field->setString(value);
        dataset.post();
    } catch (...) {
        dataset.cancel();
        throw;
    }
}

// The keys a link file holds, read in one pass, as hashes of a coarser form of each (letter case
// folded, trailing blanks dropped): keys the store could count as equal hash alike whatever its
// comparison, so a key whose hash is missing is certainly missing from the file and needs no look-up
// of its own. A key whose hash is there is looked up as before. Eight bytes a row.
class KeysHeld {
public:
    void read(db::Table& dataset, db::Field& key)
    {
        hashes_.clear();
        dataset.scan({&key}, [&](const std::vector<db::Value>& row) { hashes_.push_back(hashOf(textOf(row[0]))); });
        std::sort(hashes_.begin(), hashes_.end());
    }
    bool mayHold(std::string_view key) const { return std::binary_search(hashes_.begin(), hashes_.end(), hashOf(key)); }

private:
    static std::uint64_t hashOf(std::string_view key)
    {
        while (!key.empty() && key.back() == ' ')
            key.remove_suffix(1);
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (char c : lowerCase(key))
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return hash;
    }

    std::vector<std::uint64_t> hashes_;
};

// A copied value's length that cuts nothing but what its field cuts.
constexpr int kWholeValue = std::numeric_limits<int>::max();
// The manufacturer code's length at the start of a UPC (getVenitemcode).
constexpr int kManufacturerCode = 6;

bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

} // namespace

Capture::Capture(data::TDMKATLEX& dm, MessagePump processMessages)
    : dm_(dm), processMessages_(std::move(processMessages))
{
}

void Capture::run()
{
    SaveItems();
    AddVendor();
}

void Capture::walkSelection(std::initializer_list<db::Table*> written, std::initializer_list<const char*> columns,
                            const std::function<bool(const db::LongRun&)>& started,
                            const std::function<void(const std::vector<db::Value>&)>& add)
{
    // The link files' insert guards let the capture's rows in for the walk.
    ScopedValue adding(data::addok, true);
    db::Table& trimport = required(dm_.TRImport);
    // Grids over the datasets the walk moves repaint once, when it ends.
    std::vector<std::unique_ptr<db::ControlsDisabled>> quiet;
    quiet.push_back(std::make_unique<db::ControlsDisabled>(trimport));
    for (db::Table* dataset : written)
        if (dataset)
            quiet.push_back(std::make_unique<db::ControlsDisabled>(*dataset));
    // One transaction for the walk, committed also when an error ends it, on purpose: the rows
    // added stay.
    db::LongRun run(dm_.ptrdata);
    run.commitAlsoOnError([&] {
        openIfClosed(trimport);
        trimport.setIndexFieldNames("UPC");
        std::vector<db::Field*> fields;
        for (const char* name : columns)
            fields.push_back(&trimport.field(name));
        if (started(run))
            return;
        // Only the columns the walk needs, read in one pass along the UPC index. The walk writes to
        // the link files only, never to TRImport, so the rows it reads hold still.
        trimport.scan(fields, add);
        trimport.last(); // where a walk to the end leaves the selection
    });
}

void Capture::SaveItems()
{
    if (processMessages_)
        processMessages_();
    db::Table& katlex = required(dm_.katlex);
    openIfClosed(katlex);
    katlex.setIndexFieldNames("katlexcode");
    // The UPCs the link file holds when the walk starts: a UPC not among them is added without a
    // look-up. Rows the walk adds need no entry: TRImport's UPCs are unique, and the walk in UPC order
    // would meet a repeated one right after it, which the last UPC added catches.
    KeysHeld held;
    std::string lastAdded;
    bool added = false;
    // TRImportlu, the catalog rows of the current item link, follows every move of katlex.
    walkSelection(
        {&katlex, dm_.TRImportlu.get()}, {"UPC", "CatNum", "Desc"},
        [&](const db::LongRun& run) {
            if (addedAtOnce(run, katlex,
                            {{"UPC", "katlexcode", kWholeValue}, {"CatNum", "altcode1", kWholeValue}, {"Desc", "altcode3", 30}}))
                return true;
            held.read(katlex, katlex.field("katlexcode"));
            return false;
        },
        [&](const std::vector<db::Value>& row) {
            const std::string_view upc = textOf(row[0]), catalogNumber = textOf(row[1]);
            const std::string_view description = textOf(row[2]).substr(0, 30);
            if (held.mayHold(upc) || (added && upc == lastAdded)) {
                TryAddItem(upc, catalogNumber, description);
                return;
            }
            addItem(upc, catalogNumber, description);
            lastAdded = upc;
            added = true;
        });
    if (processMessages_)
        processMessages_();
}

bool Capture::addedAtOnce(const db::LongRun& run, db::Table& linkFile, const std::vector<CopiedColumn>& columns)
{
    db::Table& trimport = *dm_.TRImport;
    // Statements of many rows add what the walk's posts would, and only while the link file's rules
    // are the data module's own: the insert guard lets the rows in for the walk, and the rule that removes an
    // all-empty row removes none, since every row holds its UPC or the manufacturer code taken from
    // it. A row of TRImport without a UPC is left to the posts.
    std::vector<const char*> written;
    for (const CopiedColumn& column : columns)
        written.push_back(column.linkField);
    if (!dm_.linkRulesAreOwn(linkFile, written))
        return false;
    db::Field& upc = trimport.field("UPC");
    trimport.setKey();
    upc.clear();
    if (trimport.gotoKey())
        return false;
    std::vector<db::Table::CopiedValue> values;
    for (const CopiedColumn& column : columns)
        values.push_back({&trimport.field(column.selectionField), &linkFile.field(column.linkField), column.length});
    try {
        if (!linkFile.addMissingFrom(trimport, upc, values))
            return false;
    } catch (const Error&) {
        // What stayed is what a walk stopped at some row leaves. When the store undid the whole run,
        // so would the posts; otherwise they find what stayed, add the rows up to the one that fails
        // and stop there with its error.
        if (run.undone())
            throw;
        return false;
    }
    // Where the walk leaves the link file: on the link of the last row, which it found or added.
    trimport.last();
    if (!trimport.isEmpty())
        holds(linkFile, linkFile.field(columns.front().linkField), trimport.field(columns.front().selectionField).asString());
    return true;
}

void Capture::TryAddItem(std::string_view upc, std::string_view venitem, std::string_view desc)
{
    db::Table& katlex = required(dm_.katlex);
    db::Field& katlexcode = katlex.field("katlexcode");
    if (holds(katlex, katlexcode, upc))
        return;
    addItem(upc, venitem, desc);
}

void Capture::addItem(std::string_view upc, std::string_view venitem, std::string_view desc)
{
    db::Table& katlex = required(dm_.katlex);
    appendRow(katlex,
              {{&katlex.field("katlexcode"), upc}, {&katlex.field("altcode1"), venitem}, {&katlex.field("altcode3"), desc}});
}

void Capture::AddVendor()
{
    db::Table& katlexvendors = required(dm_.katlexvendors);
    openIfClosed(katlexvendors);
    katlexvendors.setIndexFieldNames("katlexven");
    // The rows of one maker follow each other: once its name is looked up (or added), the vendor
    // link file holds it, and the rows after it with the same name need no look-up. A blank name is
    // always looked up: its row may be one that all-empty fields remove again.
    std::string lastMaker;
    walkSelection(
        {&katlexvendors}, {"UPC", "MfrName"},
        [&](const db::LongRun& run) {
            return addedAtOnce(run, katlexvendors,
                               {{"MfrName", "katlexven", kWholeValue}, {"UPC", "altven1", kManufacturerCode}});
        },
        [&](const std::vector<db::Value>& row) {
            const std::string_view maker = textOf(row[1]);
            if (!lastMaker.empty() && maker == lastMaker)
                return;
            TryAddVendor(maker, getVenitemcode(textOf(row[0])));
            lastMaker = blank(maker) ? std::string() : std::string(maker);
        });
}

void Capture::TryAddVendor(std::string_view ven, std::string_view mfrno)
{
    db::Table& katlexvendors = required(dm_.katlexvendors);
    db::Field& katlexven = katlexvendors.field("katlexven");
    if (holds(katlexvendors, katlexven, ven))
        return;
    appendRow(katlexvendors, {{&katlexven, ven}, {&katlexvendors.field("altven1"), mfrno}});
}

} // namespace pond::link
