// The rules for one catalog price line: the item link, the host item, its cost, the vendor's price.
#include "pricepush/PricePush.h"

#include "data/Supplier.h"
#include "platform/core/Errors.h"

namespace pond::pricepush {

namespace {

// Columns 1 to 3 pick the numbered prices; any other index, 0 included, gives the list price.
const std::string& priceText(const TItmRec& record, int column)
{
    switch (column) {
    case 1: return record.Col_1_Price;
    case 2: return record.Col_2_Price;
    case 3: return record.Col_3_Price;
    default: return record.LPrice;
    }
}

// Maps the chosen cost method to its host field. Method 0 has none, because UpdateItem takes it as
// "leave the cost alone"; a number outside 1 to 5 raises.
const char* costField(int method)
{
    switch (method) {
    case 1: return "mostrecentcost";
    case 2: return "m1";
    case 3: return "m2";
    case 4: return "d1";
    case 5: return "d2";
    }
    throw Error("Unknown cost update method " + std::to_string(method));
}

bool blank(const std::string& text) { return data::trimmed(text).empty(); }

} // namespace

PricePush::PricePush(data::TDMKATLEX& dm, PushEnvironment environment) : dm_(dm), environment_(std::move(environment))
{
}

void PricePush::openDatasets()
{
    for (auto* table : {&dm_.katlex, &dm_.updateitems, &dm_.katlexvendorslu, &dm_.katlexvendors, &dm_.supplieritems,
                        &dm_.icclass}) {
        if (!*table)
            throw Error("The add-on's data files are not open");
        (*table)->open();
    }
}

// Empty when the text does not convert, so callers can tell an unreadable price from a price of
// zero. In UpdateMode a converted 1250 becomes 12.50; otherwise the value is returned as it was
// read.
std::optional<double> PricePush::chosenPrice(const TItmRec& record, int column) const
{
    std::optional<double> price = priceValue(priceText(record, column), environment_.decimalSeparator);
    if (price && UpdateMode)
        *price /= 100; // the trade file's prices are in hundredths
    return price;
}

std::string PricePush::today() const { return formatDate(environment_.today()); }

// Callers post the row first and log afterwards, so a failure here concerns a change already made.
// The flag records that the log was the cause, and the exception still goes on.
void PricePush::logLine(const std::string& line)
{
    // A change whose line cannot be written must not stay: the run rolls its batch back.
    try {
        environment_.log().AddLogfile(line);
    } catch (...) {
        logFailed_ = true;
        throw;
    }
}

// Builds the same record from the current TRImport row that the price rules take, so they need not
// know where a line came from. The UPC is split into its manufacturer and item parts, and Qty2 and
// Qty3 land in Q1 and Q2.
TItmRec PricePush::recordOfSelectionRow()
{
    db::Table& row = *dm_.TRImport;
    const char separator = environment_.decimalSeparator;
    // Prices become text with the same decimal separator that chosenPrice later parses them with.
    // A null field becomes empty text rather than a zero price.
    auto number = [&](const char* name) {
        db::Field& field = row.field(name);
        return field.isNull() ? std::string() : generalNumber(field.asFloat(), separator);
    };
    TItmRec record;
    const std::string upc = row.field("UPC").asString();
    record.Mfr = getVenitemcode(upc);
    record.Itm = getitemcode(upc);
    record.ComCode = row.field("ComCode").asString();
    record.Change = row.field("ChangeSymbo").asString();
    record.Vendor = row.field("Vendor").asString();
    record.Catalog = row.field("CatNum").asString();
    record.Desc = row.field("Desc").asString();
    record.Q1 = row.field("Qty2").asString();
    record.Q2 = row.field("Qty3").asString();
    record.Uom = row.field("UOM").asString();
    record.LPrice = number("ListPrice");
    record.Col_1_Price = number("Col1Price");
    record.Col_2_Price = number("Col2Price");
    record.Col_3_Price = number("Col3Price");
    record.PicRef = row.field("PicRef").asString();
    return record;
}

// Looks up the link by manufacturer and item joined with a hyphen, ignoring case. On success
// katlex stays on the link row, which FindACitem depends on for the host item code.
bool PricePush::retrievtitemcode(TItmRec record)
{
    db::Table& links = *dm_.katlex;
    links.open();
    links.setIndexFieldNames("katlexcode");
    if (!locateIgnoringCase(links, "katlexcode", record.Mfr + "-" + record.Itm))
        return false;
    // A code of blanks links to nothing, as an empty one does.
    return !blank(links.field("itemcode").asString());
}

// Leaves updateitems on the host item for the link row katlex stands on, adding the item when it
// does not exist. Call it after retrievtitemcode has returned true; UpdateItemcost and
// UpdateVendorITem then work on the row it leaves current.
void PricePush::FindACitem(TItmRec record)
{
    db::Table& items = *dm_.updateitems;
    const std::string itemcode = dm_.katlex->field("itemcode").asString();
    items.setIndexFieldNames("itemcode");
    items.setKey();
    items.field("itemcode").setString(itemcode);
    if (items.gotoKey())
        return;

    // The new item takes its class from the current icclass row. No cost is stored here: the
    // logged price is only text, shown as 0 when it cannot be read, and UpdateItem writes the cost
    // if a method is chosen.
    items.append();
    items.field("itemcode").setString(itemcode);
    items.field("itemdescription").setString(record.Desc);
    items.field("class").setString(dm_.icclass->field("class").asString());
    items.field("costingmethod").setInteger(1);
    // A unit read from a fixed-width column carries the column's padding.
    items.field("defaultpouom").setString(hostUnit(UpdateMode ? data::trimmed(record.Uom) : record.Uom));
    items.field("stockinguom").setString("EACH");
    items.post();
    logLine(items.field("itemcode").asString() + "  " + today() + "  New Price " +
            environment_.currency(chosenPrice(record, choices.ItemPrice).value_or(0)));
}

// Applies the two independent choices, cost and vendor price, to the current host item. Zero
// switches either one off, and an unreadable cost does not stop the vendor update.
void PricePush::UpdateItem(TItmRec record)
{
    if (choices.UpdateRG > 0) {
        // A price that is no number leaves the cost as it was: it must never wipe the host's cost.
        if (std::optional<double> cost = chosenPrice(record, choices.ItemPrice))
            UpdateItemcost(record, choices.UpdateRG, *cost);
        else
            ++notConverted_;
    }
    if (choices.RGVendor > 0)
        UpdateVendorITem(record, choices.RGVendor);
}

// Edits whichever updateitems row is current, so that row must already be the right item. Only the
// field of the chosen method and the date stamp change.
void PricePush::UpdateItemcost(TItmRec record, int method, double cost)
{
    db::Table& items = *dm_.updateitems;
    items.edit();
    items.field(costField(method)).setFloat(cost);
    items.field("datestamp").setDate(environment_.today());
    items.post();
    logLine(items.field("itemcode").asString() + "  " + today() + "  New Price for " + choices.costMethodText + " " +
            environment_.currency(cost));
}

// True only when the manufacturer has a row with a non-blank TSvendor. The cursor stays on that
// row, from which UpdateVendorITem reads the vendor code.
bool PricePush::VendorFound(const std::string& manufacturer)
{
    db::Table& vendors = *dm_.katlexvendors;
    vendors.setIndexFieldNames("altven1");
    vendors.setKey();
    vendors.field("altven1").setString(manufacturer);
    return vendors.gotoKey() && !blank(vendors.field("TSvendor").asString());
}

// Goes from manufacturer to vendor code to vendor row, then updates or adds that vendor's entry
// for the item. A manufacturer without a linked vendor is skipped silently, with no log line and
// no count.
void PricePush::UpdateVendorITem(TItmRec record, int priceIndex)
{
    if (!VendorFound(record.Mfr))
        return;
    db::Table& vendor = *dm_.katlexvendorslu;
    vendor.setIndexFieldNames("TSvendor");
    vendor.setKey();
    vendor.field("TSvendor").setString(dm_.katlexvendors->field("TSvendor").asString());
    // Without its row the supplier items would still show another vendor's rows.
    if (!vendor.gotoKey())
        return;

    db::Table& supplied = *dm_.supplieritems;
    const std::string itemcode = dm_.updateitems->field("itemcode").asString();
    // The vendor choice is shifted by one because 0 means no update: 1 gives column 0, the list
    // price, and 2 gives column 1.
    const std::optional<double> price = chosenPrice(record, priceIndex - 1);
    if (!price)
        ++notConverted_;
    // An unreadable price is counted, but the row is still written so that the catalog number
    // stays current. An existing row then keeps its earlier price, and that is the amount logged.
    db::Field& recent = supplied.field("mostrecentprice");
    if (locateIgnoringCase(supplied, "itemcode", itemcode)) {
        supplied.edit();
        if (price)
            recent.setFloat(*price);
        if (supplied.field("suppliersitemcode").asString() != record.Catalog)
            supplied.field("suppliersitemcode").setString(record.Catalog);
        supplied.post();
        logLine(itemcode + "  " + today() + "  New Price " + environment_.currency(recent.asFloat()));
    } else {
        supplied.append();
        supplied.field("itemcode").setString(itemcode);
        supplied.field("suppliersitemcode").setString(record.Catalog);
        if (price)
            recent.setFloat(*price);
        supplied.post();
        logLine(supplied.field("supplier").asString() + "    " + itemcode + "  New Vendor Price " +
                environment_.currency(recent.asFloat()));
    }
}

} // namespace pond::pricepush
