#include "link/Capture.h"

#include "platform/core/Errors.h"

#include <memory>
#include <vector>

namespace pond::link {

namespace {

// addok for the length of a scope: the link files' insert guards let the capture's rows in.
class AddingLinkRows {
public:
    AddingLinkRows() { data::addok = true; }
    ~AddingLinkRows() { data::addok = false; }
    AddingLinkRows(const AddingLinkRows&) = delete;
    AddingLinkRows& operator=(const AddingLinkRows&) = delete;
};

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

} // namespace

std::string getVenitemcode(std::string_view upc) { return std::string(upc.substr(0, 6)); }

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
                            const std::function<void(const std::vector<db::Value>&)>& add)
{
    AddingLinkRows adding;
    db::Table& trimport = required(dm_.TRImport);
    // Grids over the datasets the walk moves repaint once, when it ends.
    std::vector<std::unique_ptr<db::ControlsDisabled>> quiet;
    quiet.push_back(std::make_unique<db::ControlsDisabled>(trimport));
    for (db::Table* dataset : written)
        if (dataset)
            quiet.push_back(std::make_unique<db::ControlsDisabled>(*dataset));
    // One transaction for the walk, committed also when an error ends it: the rows added stay.
    db::LongRun run(dm_.ptrdata);
    openIfClosed(trimport);
    trimport.setIndexFieldNames("UPC");
    std::vector<db::Field*> fields;
    for (const char* name : columns)
        fields.push_back(&trimport.field(name));
    // Only the columns the walk needs, read in one pass along the UPC index. The walk writes to the
    // link files only, never to TRImport, so the rows it reads hold still.
    trimport.scan(fields, add);
    trimport.last(); // where a walk to the end leaves the selection
    run.finish();
}

void Capture::SaveItems()
{
    if (processMessages_)
        processMessages_();
    db::Table& katlex = required(dm_.katlex);
    openIfClosed(katlex);
    katlex.setIndexFieldNames("katlexcode");
    // TRImportlu, the catalog rows of the current item link, follows every move of katlex.
    walkSelection({&katlex, dm_.TRImportlu.get()}, {"UPC", "CatNum", "Desc"}, [&](const std::vector<db::Value>& row) {
        TryAddItem(textOf(row[0]), textOf(row[1]), textOf(row[2]).substr(0, 30));
    });
    if (processMessages_)
        processMessages_();
}

void Capture::TryAddItem(std::string_view upc, std::string_view venitem, std::string_view desc)
{
    db::Table& katlex = required(dm_.katlex);
    db::Field& katlexcode = katlex.field("katlexcode");
    if (holds(katlex, katlexcode, upc))
        return;
    appendRow(katlex, {{&katlexcode, upc}, {&katlex.field("altcode1"), venitem}, {&katlex.field("altcode3"), desc}});
}

void Capture::AddVendor()
{
    db::Table& katlexvendors = required(dm_.katlexvendors);
    openIfClosed(katlexvendors);
    katlexvendors.setIndexFieldNames("katlexven");
    walkSelection({&katlexvendors}, {"UPC", "MfrName"}, [&](const std::vector<db::Value>& row) {
        TryAddVendor(textOf(row[1]), getVenitemcode(textOf(row[0])));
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
