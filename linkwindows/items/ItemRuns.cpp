#include "linkwindows/items/ItemRuns.h"

#include "data/Supplier.h"
#include "link/Upc.h"
#include "linkwindows/items/SupplierItemIndex.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"

#include <algorithm>

namespace pond::links {

namespace {

bool blank(std::string_view text) { return data::trimmed(text).empty(); }

// For the steps that end a run also after an error: the run's own error is the one to show.
template <class Step>
void quietly(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

// The order of a dataset for the scope, given back at its end.
class OrderKept {
public:
    explicit OrderKept(db::Table& table) : table_(table), index_(table.indexName()) {}
    ~OrderKept() { quietly([&] { table_.setIndexName(index_); }); }
    OrderKept(const OrderKept&) = delete;
    OrderKept& operator=(const OrderKept&) = delete;

private:
    db::Table& table_;
    std::string index_;
};

// The catalog numbers of the unlinked rows, as the sorted hashes the supplier index keeps rows for:
// a set, read in the file's own order, which spares a read elsewhere in the file for every row.
std::vector<std::uint64_t> wantedCatalogNumbers(db::Table& links)
{
    std::vector<std::uint64_t> wanted;
    links.scan({&links.field("itemcode"), &links.field("altcode1")}, [&](const std::vector<db::Value>& values) {
        const std::string* code = std::get_if<std::string>(&values[0]);
        const std::string* catalogNumber = std::get_if<std::string>(&values[1]);
        if ((!code || blank(*code)) && catalogNumber && !blank(*catalogNumber))
            wanted.push_back(catalogNumberHash(*catalogNumber));
    }, db::ScanOrder::Any);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    return wanted;
}

void writeItemcode(db::Table& links, db::Field& itemcode, const std::string& code)
{
    links.edit();
    itemcode.setString(code);
    links.post();
}

} // namespace

void ItemLinkRuns::repaint() noexcept
{
    if (repaintGrids)
        quietly(repaintGrids);
}

void ItemLinkRuns::Update(std::string_view Ffield)
{
    db::Table& katlex = *dm_.katlex;
    db::Table& katlexlu = *dm_.katlexlu;
    katlexlu.open();
    FeedbackScope progress(feedback_, katlex.recordCount());
    {
        OrderKept order(katlex);
        auto ended = onScopeExit([&] {
            quietly([&] { katlex.enableControls(); });
            quietly([&] { katlex.first(); });
            repaint();
        });
        katlex.disableControls();

        const bool fullUpc = equalsIgnoringCase(Ffield, "upc");
        const bool upcItemCode = equalsIgnoringCase(Ffield, "katlexcode");
        db::Field& itemcode = katlex.field("itemcode");
        db::Field& source = katlex.field(fullUpc ? std::string_view("katlexcode") : Ffield);
        db::FieldsUsed used(katlex, {&itemcode, &source});
        // The rule of every write asks this look-up too, and trusts the miss that let the write go.
        data::ItemCodeLookup codes(dm_, katlexlu);

        // Committed also when a refused write ends the run, on purpose: the rows filled before stay.
        db::LongRun run(dm_.ptrdata);
        run.commitAlsoOnError([&] {
            for (katlex.first(); !katlex.eof(); katlex.next()) {
                progress.step();
                if (!blank(itemcode.asString()))
                    continue;
                std::string candidate = source.asString();
                if (upcItemCode)
                    candidate = link::getitemcode(candidate);
                if (codes.taken(candidate))
                    continue;
                // Look-ups read the file, so the rows that follow see this code without a refresh.
                writeItemcode(katlex, itemcode, candidate);
            }
        });
    }
    progress.done();
}

bool ItemLinkRuns::getvendor(std::string& ItemVen)
{
    db::Table& vendors = *dm_.katlexvendors;
    if (!vendors.active())
        vendors.open();
    vendors.setIndexFieldNames("altven1");
    vendors.setKey();
    vendors.field("altven1").setString(ItemVen);
    if (!vendors.gotoKey())
        return false;
    ItemVen = vendors.field("TSvendor").asString();
    return !ItemVen.empty();
}

void ItemLinkRuns::autoreconcile()
{
    AutoReconciling automatic;
    db::Table& katlex = *dm_.katlex;
    db::Table& items = *dm_.items;
    db::Table& venitm = *dm_.venitm;
    for (db::Table* table : {&katlex, &items, &venitm})
        if (!table->active())
            table->open();
    FeedbackScope progress(feedback_, katlex.recordCount());
    {
        auto ended = onScopeExit([&] {
            quietly([&] { items.enableControls(); });
            quietly([&] { katlex.enableControls(); });
            quietly([&] { items.first(); });
            repaint();
        });
        items.disableControls();
        katlex.disableControls();

        db::Field& itemcode = katlex.field("itemcode");
        db::Field& katlexcode = katlex.field("katlexcode");
        db::Field& altcode1 = katlex.field("altcode1");
        db::Field& hostItem = items.field("itemcode");
        // The host item is found by its code alone, through the index.
        db::FieldsUsed linkFields(katlex, {&itemcode, &katlexcode, &altcode1});
        db::FieldsUsed itemFields(items, {&hostItem});
        db::Table& vendors = *dm_.katlexvendors;
        db::FieldsUsed vendorFields(vendors, {&vendors.field("altven1"), &vendors.field("TSvendor")});
        // The rule of every write finds the code through the rule's look-up, open for the whole run.
        data::ItemCodeLookup codes(dm_, *dm_.katlexlu2);

        // The host's files are only read: one read transaction for the run's look-ups, which
        // leaves the host free to write them meanwhile.
        db::LongRun lookups(dm_.PTSDATA, db::LongRun::Reading);
        // Read when the first row needs them, once for the run.
        SupplierItemIndex suppliers;
        bool suppliersRead = false;
        auto supplierItems = [&]() -> const SupplierItemIndex& {
            if (!suppliersRead) {
                suppliers.build(venitm, wantedCatalogNumbers(katlex));
                suppliersRead = true;
            }
            return suppliers;
        };

        // The link rows come in UPC order, so one manufacturer's rows follow each other: its host
        // vendor is looked up once for them (nothing writes the vendor links during the run).
        std::string maker;
        std::optional<std::string> makersVendor; // as the supplier rows name it; none without a vendor link
        bool makerLooked = false;

        // Committed also when a refused write ends the run, on purpose: the rows filled before stay.
        // On a server the host's tables and the private store are one connection, whose commit the
        // outer run of look-ups holds: it too commits after an error, or the rows would go with it.
        db::LongRun run(dm_.ptrdata);
        lookups.commitAlsoOnError([&] {
            run.commitAlsoOnError([&] {
                for (katlex.first(); !katlex.eof(); katlex.next()) {
                    progress.step();
                    if (!blank(itemcode.asString()))
                        continue;
                    const std::string upc = katlexcode.asString();

                    items.setKey();
                    hostItem.setString(link::getitemcode(upc));
                    if (items.gotoKey()) {
                        writeItemcode(katlex, itemcode, hostItem.asString());
                        continue;
                    }

                    const std::string catalogNumber = altcode1.asString();
                    if (blank(catalogNumber))
                        continue;
                    std::optional<std::string> found;
                    if (std::string thisMaker = link::getVenitemcode(upc); !makerLooked || thisMaker != maker) {
                        maker = thisMaker;
                        makerLooked = true;
                        makersVendor.reset();
                        if (getvendor(thisMaker))
                            makersVendor = data::Formatsupplier(thisMaker);
                    }
                    if (makersVendor)
                        found = supplierItems().bySupplier(*makersVendor, catalogNumber);
                    if (!found)
                        found = supplierItems().byCatalogNumber(catalogNumber);
                    if (found)
                        writeItemcode(katlex, itemcode, *found);
                }
            });
        });
    }
    progress.done();
}

} // namespace pond::links
