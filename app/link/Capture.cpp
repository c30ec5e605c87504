#include "app/link/Capture.h"

#include "platform/core/Errors.h"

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

// Appends a row with `values` posted; a row that cannot be posted is dropped.
void appendRow(db::Table& dataset, std::initializer_list<std::pair<const char*, std::string_view>> values)
{
    dataset.append();
    try {
        for (const auto& [name, value] : values)
            dataset.field(name).setString(value);
        dataset.post();
    } catch (...) {
        dataset.cancel();
        throw;
    }
}

// Exact look-up of `value` on the dataset's current order, whose first segment is `keyField`.
bool holds(db::Table& dataset, const char* keyField, std::string_view value)
{
    dataset.setKey();
    dataset.field(keyField).setString(value);
    return dataset.gotoKey();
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

void Capture::walkSelection(const std::function<void(db::Table&)>& add)
{
    AddingLinkRows adding;
    db::Table& trimport = required(dm_.TRImport);
    // One transaction for the walk, committed also when an error ends it: the rows added stay.
    db::LongRun run(dm_.ptrdata);
    openIfClosed(trimport);
    trimport.setIndexFieldNames("UPC");
    for (trimport.first(); !trimport.eof(); trimport.next())
        add(trimport);
    run.finish();
}

void Capture::SaveItems()
{
    if (processMessages_)
        processMessages_();
    db::Table& katlex = required(dm_.katlex);
    openIfClosed(katlex);
    katlex.setIndexFieldNames("katlexcode");
    walkSelection([this](db::Table& trimport) {
        TryAddItem(trimport.field("UPC").asString(), trimport.field("CatNum").asString(),
                   trimport.field("Desc").asString().substr(0, 30));
    });
    if (processMessages_)
        processMessages_();
}

void Capture::TryAddItem(std::string_view upc, std::string_view venitem, std::string_view desc)
{
    db::Table& katlex = required(dm_.katlex);
    if (holds(katlex, "katlexcode", upc))
        return;
    appendRow(katlex, {{"katlexcode", upc}, {"altcode1", venitem}, {"altcode3", desc}});
}

void Capture::AddVendor()
{
    db::Table& katlexvendors = required(dm_.katlexvendors);
    openIfClosed(katlexvendors);
    katlexvendors.setIndexFieldNames("katlexven");
    walkSelection([this](db::Table& trimport) {
        TryAddVendor(trimport.field("MfrName").asString(), getVenitemcode(trimport.field("UPC").asString()));
    });
}

void Capture::TryAddVendor(std::string_view ven, std::string_view mfrno)
{
    db::Table& katlexvendors = required(dm_.katlexvendors);
    if (holds(katlexvendors, "katlexven", ven))
        return;
    appendRow(katlexvendors, {{"katlexven", ven}, {"altven1", mfrno}});
}

} // namespace pond::link
