// The rules for one catalog price line: the item link, the host item, its cost, the vendor's price.
#include "pricepush/rules/PricePush.h"

#include "data/Supplier.h"
#include "link/Upc.h"
#include "platform/core/Errors.h"
#include "platform/db/FieldValue.h"
#include "pricepush/trade/TradeLine.h"

#include <cctype>
#include <cmath>
#include <vector>

namespace pond::pricepush {

namespace {

// Column numbers run from 0, the list price, to 3; a number outside 1 to 3 also gives the list
// price. decideCost passes choices.ItemPrice as it is, while decideVendor passes its 1-based index
// less one, so a priceIndex of 1 reads LPrice and 3 reads Col_2_Price.
const std::string& priceText(const TItmRec& record, int column)
{
    switch (column) {
    case 1: return record.Col_1_Price;
    case 2: return record.Col_2_Price;
    case 3: return record.Col_3_Price;
    default: return record.LPrice;
    }
}

// Methods count from 1, and their order must stay that of the names put into Fields::costs, since
// the callers index that vector with method - 1: method 3 is "m2" here and costs[2] there. Any
// number outside 1 to 5 throws, which also guards that index when this is called first.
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

// The catalog number as the supplier row takes it: a fixed-width column pads it with blanks, which
// would make it another number for every later look-up by it.
std::string catalogNumber(const TItmRec& record) { return std::string(data::hostKey(record.Catalog)); }

} // namespace

// The field pointers the rules use for each line, looked up by name once instead of per line. They
// are borrowed from the tables of the data module, so they must not be used after those tables are
// gone.
struct PricePush::Fields {
    explicit Fields(data::TDMKATLEX& dm)
    {
        // Checked before anything else because the look-ups below dereference these handles; a
        // table not yet made ends in a readable error instead of a null access.
        for (auto* table : {&dm.TRImport, &dm.katlex, &dm.updateitems, &dm.katlexvendors, &dm.katlexvendorslu,
                            &dm.supplieritems, &dm.icclass})
            if (!*table)
                throw Error("The add-on's data files are not open");
        db::Table& row = *dm.TRImport;
        // The order is a contract: recordOfSelectionRow reads these by position, from 0 for the
        // UPC to 9 for PicRef, and useRunFields takes the first one as the UPC. A new field
        // belongs at the end.
        selection = {&row.field("UPC"), &row.field("ComCode"), &row.field("ChangeSymbo"), &row.field("Vendor"),
                     &row.field("CatNum"), &row.field("Desc"), &row.field("Qty2"), &row.field("Qty3"),
                     &row.field("UOM"), &row.field("PicRef")};
        // Positions match the price columns of priceText: 0 is the list price, 1 to 3 are the
        // numbered columns.
        prices = {&row.field("ListPrice"), &row.field("Col1Price"), &row.field("Col2Price"), &row.field("Col3Price")};
        linkCode = &dm.katlex->field("katlexcode");
        linkItem = &dm.katlex->field("itemcode");
        db::Table& items = *dm.updateitems;
        itemcode = &items.field("itemcode");
        // Same order as the methods of costField, shifted by one; changing one without the other
        // would write a cost into the wrong host field.
        for (const char* name : {"mostrecentcost", "m1", "m2", "d1", "d2"})
            costs.push_back(&items.field(name));
        datestamp = &items.field("datestamp");
        maker = &dm.katlexvendors->field("altven1");
        makerVendor = &dm.katlexvendors->field("TSvendor");
        vendor = &dm.katlexvendorslu->field("TSvendor");
        db::Table& supplied = *dm.supplieritems;
        supplierItem = &supplied.field("itemcode");
        supplier = &supplied.field("supplier");
        suppliersitemcode = &supplied.field("suppliersitemcode");
        mostrecentprice = &supplied.field("mostrecentprice");
        itemClass = &dm.icclass->field("class");
        poUnit = &items.field("defaultpouom");
    }
    std::vector<db::Field*> selection, prices, costs;
    db::Field *linkCode, *linkItem, *itemcode, *datestamp, *maker, *makerVendor, *vendor, *supplierItem, *supplier,
        *suppliersitemcode, *mostrecentprice, *itemClass, *poUnit;
};

PricePush::PricePush(data::TDMKATLEX& dm, PushEnvironment environment) : dm_(dm), environment_(std::move(environment))
{
}

PricePush::~PricePush() = default;

// Built on first use rather than in the constructor, so a PricePush can exist before the data
// module has its tables. The first call throws when one of them is still missing, and a later call
// then tries again, as fields_ is still empty.
PricePush::Fields& PricePush::fields()
{
    if (!fields_)
        fields_ = std::make_unique<Fields>(dm_);
    return *fields_;
}

// Makes one FieldsUsed per table, naming the fields that the look-ups and price writes go through,
// and hands their ownership to the caller. A look-up or price write that starts to use another
// field of these tables needs it added here too.
std::vector<std::unique_ptr<db::FieldsUsed>> PricePush::useRunFields()
{
    const Fields& f = fields();
    std::vector<db::Field*> selection = f.selection;
    selection.insert(selection.end(), f.prices.begin(), f.prices.end());
    std::vector<db::Field*> items = f.costs;
    items.insert(items.end(), {f.itemcode, f.datestamp, f.poUnit});
    std::vector<std::unique_ptr<db::FieldsUsed>> scopes;
    auto use = [&](db::Table& table, const std::vector<db::Field*>& fields) {
        scopes.push_back(std::make_unique<db::FieldsUsed>(table, fields));
    };
    // An update run reads its lines from the trade file and only finds each catalog row by its UPC
    // to refresh its prices: the look-up is answered by the index alone.
    use(*dm_.TRImport, UpdateMode ? std::vector<db::Field*>{f.selection.front()} : selection);
    use(*dm_.katlex, {f.linkCode, f.linkItem});
    use(*dm_.updateitems, items);
    use(*dm_.katlexvendors, {f.maker, f.makerVendor});
    use(*dm_.katlexvendorslu, {f.vendor});
    use(*dm_.supplieritems, {f.supplierItem, f.supplier, f.suppliersitemcode, f.mostrecentprice});
    use(*dm_.icclass, {f.itemClass});
    return scopes;
}

// `known` keeps the index name the table reported after the last switch, not the field names asked
// for, as the two may differ. An empty `known`, or an index switched elsewhere since, sets the
// order again; otherwise the call costs one comparison. Each table and order needs its own `known`
// string.
void PricePush::orderBy(db::Table& table, std::string_view fieldNames, std::string& known)
{
    if (known.empty() || table.indexName() != known) {
        table.setIndexFieldNames(fieldNames);
        known = table.indexName();
    }
}

// Opens the look-up and host tables in turn; TRImport, which holds the selection, is not among
// them. A missing table throws when its turn comes, and the tables before it stay open.
void PricePush::openDatasets()
{
    for (auto* table : {&dm_.katlex, &dm_.updateitems, &dm_.katlexvendorslu, &dm_.katlexvendors, &dm_.supplieritems,
                        &dm_.icclass}) {
        if (!*table)
            throw Error("The add-on's data files are not open");
        (*table)->open();
    }
}

// Gives the price of one column as a number, or nothing when its text does not convert; callers
// must keep that apart from a price of zero. Outside update mode the text is a decimal number with
// the environment's separator. In update mode it counts hundredths, so a converted 1250 becomes
// 12.5.
std::optional<double> PricePush::chosenPrice(const TItmRec& record, int column) const
{
    const std::string& text = priceText(record, column);
    if (!UpdateMode)
        return priceValue(text, environment_.decimalSeparator);
    std::optional<double> price = tradeHundredths(text);
    if (price)
        *price /= 100;
    return price;
}

std::string PricePush::today() const
{
    // Every line names the day: its text is made again only when the day or the date format moves.
    const Date day = environment_.today();
    const std::string& format = shortDateFormat();
    if (!todayText_ || day != todayShown_ || format != todayFormat_) {
        todayText_ = formatDate(day, format);
        todayShown_ = day;
        todayFormat_ = format;
    }
    return *todayText_;
}

// Goes through recordChange so that a text line that cannot be written counts as a failed log just
// as a field record does.
void PricePush::logLine(const std::string& line)
{
    recordChange([&](ChangeLog& log) { log.AddLogfile(line); });
}

void PricePush::recordChange(const std::function<void(ChangeLog&)>& tell)
{
    // A change whose record cannot be written must not stay: the run rolls its batch back.
    try {
        tell(environment_.log());
    } catch (...) {
        // Set before the exception moves on, so whoever catches it can still tell a failed log
        // from a refused post. The callers log after posting, so by now the row has already been
        // changed.
        logFailed_ = true;
        throw;
    }
}

namespace {

// Reports each of `fields` whose value differs from the one it held before the post.
template <class Recorder>
void reportChanges(Recorder&& record, const std::vector<std::pair<db::Field*, db::Value>>& before)
{
    // Must run after the post: it reads the field as it stands now, so a value that ended up equal
    // to the old one leaves no record.
    for (const auto& [field, old] : before)
        if (field->value() != old)
            record(*field, old);
}

// The fields of a row just posted that are not empty, by name.
std::vector<std::pair<std::string, db::Value>> valuesOf(const db::Table& rows)
{
    std::vector<std::pair<std::string, db::Value>> values;
    for (const auto& field : rows.fields())
        if (!field->isNull())
            values.emplace_back(field->name(), field->value());
    return values;
}

} // namespace

// Turns the current TRImport row into the same text record that a trade line gives, so the
// decisions work on one shape for both sources. It moves no cursor; the caller must stand on the
// wanted row.
TItmRec PricePush::recordOfSelectionRow()
{
    const Fields& f = fields();
    const char separator = environment_.decimalSeparator;
    // Prices become text with the same separator that chosenPrice later parses them with. A null
    // price becomes empty text rather than "0", so it is not taken for a price of zero.
    auto number = [&](int column) {
        const db::Field& field = *f.prices[static_cast<size_t>(column)];
        return field.isNull() ? std::string() : generalNumber(field.asFloat(), separator);
    };
    auto text = [&](int column) { return f.selection[static_cast<size_t>(column)]->asString(); };
    TItmRec record;
    // The UPC is split into manufacturer and item parts, which retrievtitemcode and decide join
    // again with a dash to form the catalog code.
    const std::string upc = text(0);
    record.Mfr = link::getVenitemcode(upc);
    record.Itm = link::getitemcode(upc);
    record.ComCode = text(1);
    record.Change = text(2);
    record.Vendor = text(3);
    record.Catalog = text(4);
    record.Desc = text(5);
    record.Q1 = text(6);
    record.Q2 = text(7);
    record.Uom = text(8);
    record.LPrice = number(0);
    record.Col_1_Price = number(1);
    record.Col_2_Price = number(2);
    record.Col_3_Price = number(3);
    record.PicRef = text(9);
    return record;
}

// Besides answering, this leaves katlex on the row it found, and decideItem reads the host item
// code from that row. So it has to come first for each line, and its false means that row must not
// be used.
bool PricePush::retrievtitemcode(TItmRec record)
{
    db::Table& links = *dm_.katlex;
    links.open();
    orderBy(links, "katlexcode", linkOrder_);
    if (!locateIgnoringCase(links, *fields().linkCode, record.Mfr + "-" + record.Itm))
        return false;
    // A code of blanks links to nothing, as an empty one does.
    return !blank(fields().linkItem->asString());
}

// --- decisions: look-ups only

namespace {

// The text a field would store for `text`: cut to its size.
std::string storedText(const db::Field& field, const std::string& text)
{
    // Passing the text through the field's own conversions gives what a later read would return.
    // Comparing the raw text instead would show a change on every run for text longer than the
    // field.
    return db::convert::toText(field.def(), db::convert::fromText(field.def(), text));
}

// The number a field would store for `value`: decimals rounded to their scale.
double storedNumber(const db::Field& field, double value)
{
    // Keeps rounding from looking like a change: in a field with two decimals, a price of 4.999 is
    // compared as 5.00, so a host cost of 5.00 stays as it is.
    return db::convert::toFloat(field.def(), db::convert::fromFloat(field.def(), value));
}

// Keeps a null apart from a stored zero, which the comparisons with new and previewed values
// depend on.
std::optional<double> valueOf(const db::Field& field)
{
    return field.isNull() ? std::nullopt : std::optional<double>(field.asFloat());
}

// The host's PO units the catalog's pricing units stand for.
bool isScaleUnit(std::string_view unit) { return unit == "EACH" || unit == "HUNDRED" || unit == "THOUSAND"; }

} // namespace

// Works out what a line would change without writing; apply does the writes. The steps depend on
// their order: the link look-up places katlex, decideItem places updateitems and sets the item
// code, and the cost and vendor steps read both. Every result is reset first because the caller
// may pass a line that still holds an earlier record's results.
void PricePush::decide(const TItmRec& record, LineChanges& line)
{
    line.catalogCode = record.Mfr + "-" + record.Itm;
    line.itemcode.clear();
    line.linked = line.createItem = false;
    line.itemClass.clear();
    line.poUnit.clear();
    line.cost.reset();
    line.vendor = LineChanges::VendorStep::None;
    line.vendorPrice.reset();
    line.costChanges = line.vendorPriceChanges = line.supplierCodeChanges = false;
    line.changes.clear();
    if (!retrievtitemcode(record)) {
        // An unlinked line still gets one entry, carrying only the flag, so that the reason shows
        // up among its changes; writes is off as there is no field behind it.
        FieldChange none;
        none.flags = NoItemLink;
        none.writes = false;
        line.changes.push_back(std::move(none));
        return;
    }
    line.linked = true;
    decideItem(record, line);
    decideCost(record, line);
    decideVendor(record, choices.RGVendor, line);
}

// Looks for the host item that the current katlex row names. When found, updateitems stays on it,
// and the old cost and PO unit are read from there. When not, the line is marked for creation and
// the values of the new row are gathered, but nothing is appended yet.
void PricePush::decideItem(const TItmRec& record, LineChanges& line)
{
    db::Table& items = *dm_.updateitems;
    const Fields& f = fields();
    // Host item codes compare without their trailing blanks, as the host's fixed-width keys do.
    const std::string itemcode(data::hostKey(f.linkItem->asString()));
    // The order has to be in place before setKey, as the key search runs on the active index.
    orderBy(items, "itemcode", itemOrder_);
    items.setKey();
    f.itemcode->setString(itemcode);
    bool found = items.gotoKey();
    if (!found) {
        // A row stored with trailing blanks sorts right after the code without them.
        items.setKey();
        f.itemcode->setString(itemcode);
        // gotoNearest may also stop at a different, longer code, so the row counts only if its
        // code without padding is equal. Looking for "A100", a stored "A100  " is accepted and
        // "A1005" is not.
        found = items.gotoNearest() && data::hostKey(f.itemcode->asString()) == itemcode;
    }
    if (found) {
        // The code is taken as the host stores it, trailing blanks included, since the supplier
        // look-up and the preview comparison use this text.
        line.itemcode = f.itemcode->asString();
        return;
    }
    line.createItem = true;
    // Already cut to the field's size, so the preview shows the code the new row will hold.
    line.itemcode = storedText(*f.itemcode, itemcode);
    // The class is that of the row icclass stands on at this moment; nothing here searches for
    // one.
    line.itemClass = f.itemClass->asString();
    // A unit read from a fixed-width column carries the column's padding.
    line.poUnit = hostUnit(UpdateMode ? data::trimmed(record.Uom) : record.Uom);
    FieldChange created;
    created.table = ChangeTable::Items;
    created.field = "itemcode";
    created.isText = true;
    created.newText = line.itemcode;
    created.flags = ItemCreated;
    line.changes.push_back(std::move(created));
}

// Collects the warnings common to cost and vendor prices; it only flags and never stops a write.
// Being const it cannot call fields(), so it reads fields_ directly, and the caller must have
// called fields() before.
std::uint16_t PricePush::priceFlags(const TItmRec& record, const LineChanges& line, const FieldChange& change) const
{
    std::uint16_t flags = 0;
    // A new item takes its PO unit from this same record, so only an existing item can disagree
    // with the catalog.
    if (!line.createItem) {
        const std::string catalogUnit = hostUnit(data::trimmed(record.Uom));
        std::string hostPoUnit(data::trimmed(fields_->poUnit->asString()));
        for (char& c : hostPoUnit)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Only host units that the catalog can express are compared: a host "each" against a
        // catalog unit of HUNDRED is flagged, while a host "BOX" is left alone.
        if (!catalogUnit.empty() && isScaleUnit(hostPoUnit) && hostPoUnit != catalogUnit)
            flags |= UnitMismatch;
    }
    // Falls count like rises. The small slack keeps floating-point noise from flagging a change
    // that sits exactly on the limit: at a limit of 10, a computed 10.0000000001 passes and 10.01
    // is flagged. Without a percentage there is no flag.
    if (std::optional<double> percent = change.percent();
        percent && std::fabs(*percent) > choices.flagPercent + 1e-9)
        flags |= BeyondThreshold;
    return flags;
}

// Compares the chosen catalog price with the cost field picked by UpdateRG; zero or less means
// costs are not updated, and the line gets no cost entry. It needs updateitems on the item's row
// unless the item is still to be created, in which case there is no old value.
void PricePush::decideCost(const TItmRec& record, LineChanges& line)
{
    if (choices.UpdateRG <= 0)
        return;
    const Fields& f = fields();
    FieldChange change;
    change.table = ChangeTable::Items;
    change.field = costField(choices.UpdateRG); // refuses a method there is no field for
    const db::Field& field = *f.costs[static_cast<size_t>(choices.UpdateRG - 1)];
    if (!line.createItem)
        change.oldValue = valueOf(field);
    // A price that is no number leaves the cost as it was: it must never wipe the host's cost.
    line.cost = chosenPrice(record, choices.ItemPrice);
    if (line.cost) {
        // The entry holds the price as the field would round it, while line.cost keeps the full
        // number for the write. A negative price is still a number: it gets a flag, and writes is
        // left alone.
        change.newValue = storedNumber(field, *line.cost);
        if (*line.cost < 0)
            change.flags |= NegativePrice;
    } else {
        // Showing the old value as the new one makes the entry read as unchanged; line.cost stays
        // empty, which is how applyCost knows to count the line as not converted.
        change.newValue = change.oldValue;
        change.flags |= NotConverting;
        change.writes = false;
    }
    // Has to follow the new value, because the percentage is taken from the filled entry.
    change.flags |= priceFlags(record, line, change);
    line.costChanges = change.changes();
    line.changes.push_back(std::move(change));
}

// Follows a chain: manufacturer to its vendor link, vendor code to the vendor row, and from there
// the supplier items, searched for this line's item. A break in the first two links ends the
// decision; a missing supplier row means one is appended. priceIndex is 1-based, and zero or less
// turns the vendor part off.
void PricePush::decideVendor(const TItmRec& record, int priceIndex, LineChanges& line)
{
    if (priceIndex <= 0)
        return;
    const Fields& f = fields();
    FieldChange price;
    price.table = ChangeTable::Suppliers;
    price.field = "mostrecentprice";
    // Moves `price` away, so each use has to return at once.
    auto noLink = [&](LineChanges::VendorStep step) {
        line.vendor = step;
        price.flags = NoVendorLink;
        price.writes = false;
        line.changes.push_back(std::move(price));
    };
    if (!VendorFound(record.Mfr))
        return noLink(LineChanges::VendorStep::NoLink);
    db::Table& vendor = *dm_.katlexvendorslu;
    orderBy(vendor, "TSvendor", vendorOrder_);
    const std::string code = f.makerVendor->asString();
    // The supplier items follow the vendor; a look-up of the vendor they already show is not needed.
    if (vendor.state() != db::TableState::Browse || vendor.isEmpty() || f.vendor->asString() != code) {
        vendor.setKey();
        f.vendor->setString(code);
        // Without its row the supplier items would still show another vendor's rows.
        if (!vendor.gotoKey())
            return noLink(LineChanges::VendorStep::UnknownVendor);
    }

    db::Table& supplied = *dm_.supplieritems;
    // Zero is taken by "no vendor update", so the index is one above the column: 1 is the list
    // price, 4 is column 3.
    line.vendorPrice = chosenPrice(record, priceIndex - 1);
    const db::Field& recent = *f.mostrecentprice;
    // Trimmed and then cut as the field would store it, so that a number too long for the field
    // does not count as changed each time.
    const std::string catalog = storedText(*f.suppliersitemcode, catalogNumber(record));
    FieldChange number;
    number.table = ChangeTable::Suppliers;
    number.field = "suppliersitemcode";
    number.isText = true;
    number.newText = catalog;
    if (locateIgnoringCase(supplied, *f.supplierItem, line.itemcode)) {
        line.vendor = LineChanges::VendorStep::Edit;
        price.oldValue = valueOf(recent);
        // Without a usable price the old one stands in as the new one, so the entry shows no price
        // change, though the supplier code may still differ.
        price.newValue = line.vendorPrice ? std::optional<double>(storedNumber(recent, *line.vendorPrice)) : price.oldValue;
        number.oldText = f.suppliersitemcode->asString();
    } else {
        line.vendor = LineChanges::VendorStep::Append;
        // An unusable price does not stop the append: the row is still created with its item and
        // catalog number, and its price is left unset.
        if (line.vendorPrice)
            price.newValue = storedNumber(recent, *line.vendorPrice);
        price.flags |= SupplierCreated;
        number.flags |= SupplierCreated;
    }
    if (!line.vendorPrice) {
        price.flags |= NotConverting;
        price.writes = false;
    } else if (*line.vendorPrice < 0) {
        price.flags |= NegativePrice;
    }
    price.flags |= priceFlags(record, line, price);
    line.vendorPriceChanges = price.changes();
    // For an append no old text was set, so a blank catalog number may not count as a change; the
    // condition below adds the entry for an append regardless.
    line.supplierCodeChanges = number.oldText != number.newText;
    line.changes.push_back(std::move(price));
    if (line.supplierCodeChanges || line.vendor == LineChanges::VendorStep::Append)
        line.changes.push_back(std::move(number));
}

// --- a run of the lines kept in a preview

namespace {

// The result points into line.changes, so it holds only while that list is not altered; null means
// the decision made no such entry.
const FieldChange* changeOf(const LineChanges& line, ChangeTable table, std::string_view field)
{
    for (const FieldChange& change : line.changes)
        if (change.table == table && field == change.field)
            return &change;
    return nullptr;
}

// The item master's price field of a line: its one change of the items table that is no item code.
const FieldChange* costChangeOf(const LineChanges& line)
{
    for (const FieldChange& change : line.changes)
        if (change.table == ChangeTable::Items && std::string_view(change.field) != "itemcode")
            return &change;
    return nullptr;
}

} // namespace

// Keeps the host's side of a previewed line, its old values and the steps chosen, for
// holdMovedFields to compare with a fresh decision. A value without an entry stays empty; for the
// supplier code of an existing row, that means it already matched the catalog.
ShownLine ShownLine::of(const LineChanges& line)
{
    ShownLine shown;
    shown.linked = line.linked;
    shown.createItem = line.createItem;
    shown.itemcode = line.itemcode;
    shown.vendor = line.vendor;
    if (const FieldChange* cost = costChangeOf(line))
        shown.cost = cost->oldValue;
    if (const FieldChange* price = changeOf(line, ChangeTable::Suppliers, "mostrecentprice"))
        shown.vendorPrice = price->oldValue;
    if (const FieldChange* code = changeOf(line, ChangeTable::Suppliers, "suppliersitemcode"))
        shown.supplierCode = code->oldText;
    return shown;
}

// Names a line so that it can be matched again later. Outside update mode the catalog code is
// enough; in update mode the whole record is the key, so two trade lines share one only if all
// these parts agree.
std::string PricePush::lineKey(const TItmRec& record) const
{
    if (!UpdateMode)
        return record.Mfr + "-" + record.Itm;
    std::string key;
    // The separator after each part keeps neighbours apart: without it "AB" and "C" would give the
    // same key as "A" and "BC".
    for (const std::string* part : {&record.Mfr, &record.Itm, &record.ComCode, &record.Change, &record.Vendor,
                                    &record.Catalog, &record.Desc, &record.Q1, &record.Q2, &record.Uom, &record.LPrice,
                                    &record.Col_1_Price, &record.Col_2_Price, &record.Col_3_Price, &record.resale})
        key += *part + '\x1f';
    return key;
}

// Takes a line decided afresh and switches off the writes whose host values are no longer those
// shown in the preview, noting each in changedSincePreview_. What is left on is what apply then
// writes. The item is checked first, since another item makes all the other comparisons
// meaningless.
void PricePush::holdMovedFields(LineChanges& line, const ShownLine& shown)
{
    using Step = LineChanges::VendorStep;
    // The note names the item, or the catalog code when the line has no item code, as with a link
    // that has vanished.
    auto moved = [&](std::string_view field) {
        changedSincePreview_.push_back((line.itemcode.empty() ? line.catalogCode : std::string(data::trimmed(line.itemcode))) +
                                       ": " + plainFieldName(field));
    };
    // Worked out before any switch is cleared, so a line that would have written nothing is not
    // reported as held back.
    const bool wrote = line.createItem || line.costChanges || line.vendor == Step::Edit || line.vendor == Step::Append;
    if (line.linked != shown.linked || line.createItem != shown.createItem || line.itemcode != shown.itemcode) {
        // Another item than the one the preview showed, or one created or deleted since: none of it.
        if (wrote)
            moved("the item");
        line.createItem = line.costChanges = line.vendorPriceChanges = line.supplierCodeChanges = false;
        if (line.vendor == Step::Edit || line.vendor == Step::Append)
            line.vendor = Step::None;
        return;
    }
    // If the preview showed a cost of 10.00 and the host now has 11.00, the new cost is not
    // written over it. A cost that would not be written anyway needs no check.
    if (const FieldChange* cost = costChangeOf(line); cost && line.costChanges && cost->oldValue != shown.cost) {
        line.costChanges = false;
        moved(cost->field);
    }
    if (line.vendor != shown.vendor) {
        // A supplier row created or deleted since the preview, or a vendor link changed.
        if (line.vendor == Step::Edit || line.vendor == Step::Append) {
            moved("mostrecentprice");
            line.vendor = Step::None;
        }
        line.vendorPriceChanges = line.supplierCodeChanges = false;
        return;
    }
    // Only an edit has host values that could have moved; an append was shown as an append and is
    // still one.
    if (line.vendor != Step::Edit)
        return;
    if (const FieldChange* price = changeOf(line, ChangeTable::Suppliers, "mostrecentprice");
        price && line.vendorPriceChanges && price->oldValue != shown.vendorPrice) {
        line.vendorPriceChanges = false;
        moved(price->field);
    }
    // With no code shown, the preview found the host's code equal to the catalog's, so the new
    // text stands for it. If both were "X1" and the host now holds "X2", "X2" is compared with
    // "X1" and the code is held back.
    if (const FieldChange* code = changeOf(line, ChangeTable::Suppliers, "suppliersitemcode");
        code && line.supplierCodeChanges && code->oldText != shown.supplierCode.value_or(code->newText)) {
        line.supplierCodeChanges = false;
        moved(code->field);
    }
}

// --- the writes, as decided

void PricePush::apply(const TItmRec& record, const LineChanges& line)
{
    if (!line.linked)
        return;
    // The item goes first: applyCost edits the row updateitems stands on, which for a new item is
    // the one just posted, and the supplier row then refers to an item that exists.
    applyItem(record, line);
    applyCost(record, line);
    applyVendor(record, line);
}

// Decides and writes the item alone, from the link katlex stands on, so a successful
// retrievtitemcode has to come before it. It leaves updateitems on the found or new row, where
// UpdateItem carries on.
void PricePush::FindACitem(TItmRec record)
{
    LineChanges line;
    decideItem(record, line);
    applyItem(record, line);
}

// Creates the item row and no price: the cost is written afterwards by applyCost as an edit of
// this row. An item that already exists is left alone.
void PricePush::applyItem(const TItmRec& record, const LineChanges& line)
{
    if (!line.createItem)
        return;
    db::Table& items = *dm_.updateitems;
    const Fields& f = fields();
    items.append();
    f.itemcode->setString(line.itemcode);
    items.field("itemdescription").setString(record.Desc);
    items.field("class").setString(line.itemClass);
    items.field("costingmethod").setInteger(1);
    items.field("defaultpouom").setString(line.poUnit);
    items.field("stockinguom").setString("EACH");
    items.post();
    ++batchCounts_.itemsCreated;
    // Recorded after the post, so the log holds the values as the table kept them.
    recordChange([&](ChangeLog& log) { log.rowCreatedHolding({"itmmastr", f.itemcode->asString(), {}}, valuesOf(items)); });
    // A price that does not convert is logged as zero here; no zero is written to the item.
    logLine(f.itemcode->asString() + "  " + today() + "  New Price " +
            environment_.currency(chosenPrice(record, choices.ItemPrice).value_or(0)));
}

// Runs the cost and vendor steps, decisions and writes, for the item updateitems stands on. No
// link is looked up, so the line is marked as linked by hand.
void PricePush::UpdateItem(TItmRec record)
{
    LineChanges line;
    line.linked = true;
    line.itemcode = fields().itemcode->asString();
    decideCost(record, line);
    decideVendor(record, choices.RGVendor, line);
    applyCost(record, line);
    applyVendor(record, line);
}

// Counts an unusable price only when a cost update was asked for, and writes only if the stored
// value would differ.
void PricePush::applyCost(const TItmRec& record, const LineChanges& line)
{
    if (choices.UpdateRG <= 0)
        return;
    if (!line.cost)
        countNotConverted();
    else if (line.costChanges) // a cost that stays as it is is not written, nor its datestamp
        UpdateItemcost(record, choices.UpdateRG, *line.cost);
}

// Writes to the current updateitems row without searching for it, so the caller must have placed
// the cursor. The datestamp is set in the same post as the cost, and both are reported if they
// differ.
void PricePush::UpdateItemcost(TItmRec record, int method, double cost)
{
    db::Table& items = *dm_.updateitems;
    const Fields& f = fields();
    costField(method); // refuses a method there is no field for
    items.edit();
    db::Field& costField = *f.costs[static_cast<size_t>(method - 1)];
    // Copies taken before the new values are set; afterwards the fields no longer hold the old
    // ones.
    const std::vector<std::pair<db::Field*, db::Value>> before{{&costField, costField.value()},
                                                               {f.datestamp, f.datestamp->value()}};
    costField.setFloat(cost);
    f.datestamp->setDate(environment_.today());
    items.post();
    ++batchCounts_.costsWritten;
    recordChange([&](ChangeLog& log) {
        const HostRow row{"itmmastr", f.itemcode->asString(), {}};
        reportChanges([&](db::Field& field, const db::Value& old) { log.fieldChanged(row, field.name(), old, field.value()); },
                      before);
    });
    logLine(f.itemcode->asString() + "  " + today() + "  New Price for " + choices.costMethodText + " " +
            environment_.currency(cost));
}

// True only if the manufacturer has a row and that row names a vendor. It leaves katlexvendors on
// the row, from which decideVendor reads the vendor code.
bool PricePush::VendorFound(const std::string& manufacturer)
{
    db::Table& vendors = *dm_.katlexvendors;
    orderBy(vendors, "altven1", makerOrder_);
    // Catalog rows come in UPC order, so one manufacturer's items follow each other: the row its
    // last look-up found is still the one to stand on (nothing writes the vendor links in a run).
    if (manufacturer.empty() || manufacturer != foundMaker_ || vendors.state() != db::TableState::Browse ||
        vendors.isEmpty() || fields().maker->asString() != manufacturer) {
        // Cleared before the search, so that a miss or an exception cannot leave a remembered name
        // for a row the cursor has left. A manufacturer that is not found is therefore searched
        // again for its next item.
        foundMaker_.clear();
        vendors.setKey();
        fields().maker->setString(manufacturer);
        if (!vendors.gotoKey())
            return false;
        foundMaker_ = manufacturer;
    }
    return !blank(fields().makerVendor->asString());
}

// The vendor step alone for the item updateitems stands on, with the price index given by the
// caller instead of choices.RGVendor.
void PricePush::UpdateVendorITem(TItmRec record, int priceIndex)
{
    LineChanges line;
    line.linked = true;
    line.itemcode = fields().itemcode->asString();
    decideVendor(record, priceIndex, line);
    applyVendor(record, line);
}

void PricePush::applyVendor(const TItmRec& record, const LineChanges& line)
{
    using Step = LineChanges::VendorStep;
    // Only a manufacturer without a usable vendor link is counted; a vendor code without its own
    // row also writes nothing but is not part of this count.
    if (line.vendor == Step::NoLink)
        countMakerWithoutVendorLink(record.Mfr);
    if (line.vendor != Step::Edit && line.vendor != Step::Append)
        return;
    const Fields& f = fields();
    db::Table& supplied = *dm_.supplieritems;
    const std::optional<double>& price = line.vendorPrice;
    // Counted even though the row may still be written, for its catalog number or as a new row.
    if (!price)
        countNotConverted();
    // Counted once posted: a refused post leaves the count as the file is.
    auto countPrice = [&] {
        if (price && line.vendorPriceChanges)
            ++batchCounts_.vendorPricesWritten;
    };
    db::Field& recent = *f.mostrecentprice;
    if (line.vendor == Step::Edit) {
        // A supplier row that would keep every value it holds is not written.
        if (!line.vendorPriceChanges && !line.supplierCodeChanges)
            return;
        supplied.edit();
        const std::vector<std::pair<db::Field*, db::Value>> before{
            {&recent, recent.value()}, {f.suppliersitemcode, f.suppliersitemcode->value()}};
        // Each field has its own switch, so one held back since the preview keeps the host's value
        // while the other is still written.
        if (line.vendorPriceChanges)
            recent.setFloat(*price);
        if (line.supplierCodeChanges)
            f.suppliersitemcode->setString(catalogNumber(record));
        supplied.post();
        countPrice();
        recordChange([&](ChangeLog& log) {
            const HostRow row{"icsuppitms", f.supplierItem->asString(), f.supplier->asString()};
            reportChanges(
                [&](db::Field& field, const db::Value& old) { log.fieldChanged(row, field.name(), old, field.value()); },
                before);
        });
        logLine(line.itemcode + "  " + today() + "  New Price " + environment_.currency(recent.asFloat()));
    } else {
        supplied.append();
        f.supplierItem->setString(line.itemcode);
        f.suppliersitemcode->setString(catalogNumber(record));
        if (price)
            recent.setFloat(*price);
        supplied.post();
        countPrice();
        // A new row with a price can raise two counts, this one and the vendor prices written.
        ++batchCounts_.supplierRowsCreated;
        recordChange([&](ChangeLog& log) {
            log.rowCreatedHolding({"icsuppitms", f.supplierItem->asString(), f.supplier->asString()}, valuesOf(supplied));
        });
        logLine(f.supplier->asString() + "    " + line.itemcode + "  New Vendor Price " +
                environment_.currency(recent.asFloat()));
    }
}

} // namespace pond::pricepush
