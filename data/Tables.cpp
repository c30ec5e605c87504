#include "data/Tables.h"

#include "data/VendorLayout.h"
#include "platform/core/Errors.h"

#include <initializer_list>

namespace pond::data {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;
using db::TableDef;

namespace {

// The values stand in the order name, type, size, scale, required; the helpers below leave size
// and scale at 0 for types that carry neither.
FieldDef text(const char* name, int size, bool required = false) { return {name, FieldType::String, size, 0, required}; }
FieldDef integer(const char* name) { return {name, FieldType::Integer, 0, 0, false}; }
FieldDef word(const char* name) { return {name, FieldType::Word, 0, 0, false}; }
FieldDef number(const char* name) { return {name, FieldType::Float, 0, 0, false}; }
// Size 15 and scale 4 appear in the dictionary as "decimal(15.4)", and requireLayout insists on
// both.
FieldDef money(const char* name) { return {name, FieldType::Decimal, 15, 4, false}; }
FieldDef logical(const char* name, bool required) { return {name, FieldType::Logical, 0, 0, required}; }
FieldDef date(const char* name) { return {name, FieldType::Date, 0, 0, false}; }

// An index as it is written in a declaration, with segments as field names. The name list refers
// to a temporary array that lasts no longer than the declare call it is passed to, so it must not
// be stored.
struct IndexDeclaration {
    const char* name;
    bool unique;
    bool ignoreCase;
    std::initializer_list<const char*> segments;
};

// Puts the fields into the table first, because the segment names are then looked up in the table
// itself. Fields can be reordered without touching the indexes, since the positions are worked out
// here.
TableDef declare(const char* name, const char* file, std::vector<FieldDef> fields, std::initializer_list<IndexDeclaration> indexes)
{
    TableDef table{name, file, std::move(fields), {}};
    for (const IndexDeclaration& declared : indexes) {
        IndexDef index{declared.name, {}, declared.unique, declared.ignoreCase};
        for (const char* segment : declared.segments) {
            auto position = table.fieldIndex(segment);
            // A misspelled segment raises on the first use of the table. The static is then left
            // unbuilt, and the next call tries again and raises again.
            if (!position)
                throw Error(std::string("Index ") + declared.name + " of " + name + " names no field " + segment);
            // Segments keep the order they are listed in, which sets the sort order of the index:
            // the first one leads.
            index.segments.push_back(*position);
        }
        table.indexes.push_back(std::move(index));
    }
    return table;
}

// Turns a row of the vendor record into a dictionary field. A string takes size, not length, so
// VENDOR becomes string(10) although it fills 11 bytes of the record. A flag held in one byte
// still becomes a SmallInt, because the storage length has no place in a FieldDef.
FieldDef fromLayout(const RecordField& field)
{
    switch (field.kind) {
    case FieldKind::String: return {std::string(field.name), FieldType::String, field.size, 0, false};
    case FieldKind::SmallInt: return {std::string(field.name), FieldType::SmallInt, 0, 0, false};
    case FieldKind::Integer: return {std::string(field.name), FieldType::Integer, 0, 0, false};
    case FieldKind::Float: return {std::string(field.name), FieldType::Float, 0, 0, false};
    case FieldKind::Date: return {std::string(field.name), FieldType::Date, 0, 0, false};
    case FieldKind::Time: return {std::string(field.name), FieldType::Time, 0, 0, false};
    }
    throw Error("Unknown field kind");
}

// The wording is part of the dictionary text that dictionaryFiles produces, so changing a word
// here changes that format as well as the messages of requireLayout.
std::string typeText(const FieldDef& field)
{
    switch (field.type) {
    case FieldType::String: return "string(" + std::to_string(field.size) + ")";
    case FieldType::Integer: return "integer";
    case FieldType::SmallInt: return "smallint";
    case FieldType::Word: return "word";
    case FieldType::Float: return "float";
    case FieldType::Logical: return "logical";
    case FieldType::Date: return "date";
    case FieldType::Time: return "time";
    case FieldType::Decimal: return "decimal(" + std::to_string(field.size) + "." + std::to_string(field.scale) + ")";
    }
    return "unknown";
}

} // namespace

// UPC is the one required field and the key of the unique index. The second index starts with UPC
// too and adds MfrName, so it orders rows by code first.
const TableDef& trimportTable()
{
    static const TableDef table = declare("TRImport", "trdata.sqlite",
        {text("UPC", 12, true), text("MfrName", 35), integer("ItemNum"), text("CatNum", 24), text("Desc", 30),
         text("UOM", 1), text("ChangeSymbo", 1), text("Vendor", 10), number("ListPrice"), number("Col1Price"),
         number("Col2Price"), number("Col3Price"), number("Resale"), text("Qty2", 4), text("Qty3", 4),
         text("ComCode", 4), integer("PicRef"), text("UserCode", 12), text("AltDesc1", 30)},
        {{"trimport_0", true, false, {"UPC"}}, {"trimport_1", false, false, {"UPC", "MfrName"}}});
    return table;
}

// itemcode is indexed with case ignored and katlexcode with case kept; both indexes accept
// duplicates.
const TableDef& katlexTable()
{
    static const TableDef table = declare("KATLEX", "trdata.sqlite",
        {integer("UseCODE"), text("itemcode", 20), text("katlexcode", 20), text("altcode1", 20), text("altcode2", 20),
         text("altcode3", 30), text("UPC", 12)},
        {{"katlex_0", false, false, {"katlexcode"}}, {"katlex_1", false, true, {"itemcode"}}});
    return table;
}

// altven1 has an index of its own besides being the second segment of traven_0, since an index
// helps a search by its leading segments.
const TableDef& travenTable()
{
    static const TableDef table = declare("traven", "trdata.sqlite",
        {text("TSvendor", 10), text("katlexven", 10), text("altven1", 10), text("altven2", 10), text("altven3", 10)},
        {{"traven_0", false, false, {"katlexven", "altven1"}}, {"traven_1", false, false, {"TSvendor"}},
         {"traven_2", false, false, {"altven1"}}});
    return table;
}

const TableDef& trrejectTable()
{
    // Suggested links the user rejected: kind "I" for an item link row (catalogcode: its UPC,
    // hostcode: the host item code), "V" for a manufacturer (its code, the host vendor code).
    static const TableDef table = declare("trreject", "trdata.sqlite",
        {text("kind", 1, true), text("catalogcode", 20, true), text("hostcode", 20, true)},
        {{"trreject_0", true, true, {"kind", "catalogcode", "hostcode"}}});
    return table;
}

// itemcode alone is unique; the second index leads with class, which groups the items of a class
// and orders them by code within it.
const TableDef& itmmastrTable()
{
    static const TableDef table = declare("itmmastr", "itmmastr.sqlite",
        {text("itemcode", 20), text("barcode", 20), text("itemdescription", 50), text("class", 10),
         date("lastreceiveddate"), number("markup"), number("quantityonhand"), number("quantityonorder"),
         logical("usestandardcost", true), number("surfaceareaperuom"), logical("taxable", true), text("taxgroup", 6),
         text("stockinguom", 10), text("binlocation", 6), text("reference", 15), text("additionalinfo", 250),
         text("a1", 10), text("a2", 20), integer("i1"), integer("i2"), number("m1"), number("m2"),
         logical("l1", true), logical("l2", true), text("pephasecode", 12), text("peitemcode", 4),
         text("pebomclass", 20), integer("pebompos"), text("peplucode", 15), text("peitemcat", 4),
         text("defaultpouom", 10), word("costingmethod"), text("uncode", 6), text("unlegalname", 30),
         text("uncommonname", 30), text("unclass", 6), text("a3", 30), text("a4", 30), number("d1"), number("d2"),
         text("defaultcostcode", 12), text("defaulteqcostcode", 12), number("reservedqty"),
         logical("nonstockitem", true), number("qtyonsalesorder"), text("operator", 10), date("datestamp"),
         money("mostrecentcost"), money("standardcost"), money("valueonhand")},
        {{"itmmastr_0", true, false, {"itemcode"}}, {"itmmastr_1", false, false, {"class", "itemcode"}}});
    return table;
}

// The two indexes hold the same pair of fields in opposite order: one finds the suppliers of an
// item, the other the items of a supplier. Uniqueness is declared on the first.
const TableDef& icsuppitmsTable()
{
    static const TableDef table = declare("icsuppitms", "icsuppitms.sqlite",
        {text("itemcode", 20), text("supplier", 10), date("startdate"), date("enddate"), text("suppliersitemcode", 15),
         text("quoteno", 10), logical("preferred", true), integer("totdeldays"), integer("lastdeldays"),
         integer("nodeliveries"), money("contractprice"), money("mostrecentprice")},
        {{"icsuppitms_0", true, false, {"itemcode", "supplier"}}, {"icsuppitms3", false, false, {"supplier", "itemcode"}}});
    return table;
}

const TableDef& icclassTable()
{
    static const TableDef table = declare("icclass", "icclass.sqlite",
        {text("class", 10), text("description", 30), text("revaccount", 25), text("costaccount", 25),
         text("stockaccount", 25), text("taxgroup", 6), logical("syncsm", true)},
        {{"icclass_0", true, false, {"class"}}});
    return table;
}

// Takes its fields from kVendorFields instead of listing them again, so a change to the record
// layout reaches this declaration by itself. The index names must still match field names there.
const TableDef& vendorMasterTable()
{
    // The lambda is called at once, which lets the loop run inside the initializer of a const
    // static.
    static const TableDef table = [] {
        std::vector<FieldDef> fields;
        for (const RecordField& field : kVendorFields)
            fields.push_back(fromLayout(field));
        return declare("MASTER_APM_R9", "MASTER_APM_R9.sqlite", std::move(fields),
                       {{"master_apm_r9_0", true, false, {"VENDOR"}}, {"master_apm_r9_1", false, true, {"VNAME"}}});
    }();
    return table;
}

std::vector<TableDef> privateTables() { return {trimportTable(), katlexTable(), travenTable(), trrejectTable()}; }
std::vector<TableDef> hostInventoryTables() { return {itmmastrTable(), icsuppitmsTable(), icclassTable()}; }
std::vector<TableDef> hostPayablesTables() { return {vendorMasterTable()}; }

// Writes a line per table, per field and per index, ended by CR LF. From trimportTable come
// "TRImport trdata.sqlite", "TRImport UPC string(12) required" and "TRImport trimport_1 duplicates
// case UPC MfrName".
DictionaryFiles dictionaryFiles(const std::vector<TableDef>& tables)
{
    DictionaryFiles files;
    for (const TableDef& table : tables) {
        files.fileDdf += table.name + " " + table.file + "\r\n";
        for (const FieldDef& field : table.fields)
            files.fieldDdf += table.name + " " + field.name + " " + typeText(field) + (field.required ? " required" : "") + "\r\n";
        for (const IndexDef& index : table.indexes) {
            files.indexDdf += table.name + " " + index.name + (index.unique ? " unique" : " duplicates") +
                              (index.ignoreCase ? " nocase" : " case");
            // Positions are turned back into names, so the text does not depend on where a field
            // stands. They index this table's own fields and are valid for no other table.
            for (int segment : index.segments)
                files.indexDdf += " " + table.fields[static_cast<size_t>(segment)].name;
            files.indexDdf += "\r\n";
        }
    }
    return files;
}

// Walks the expected fields and raises at the first mismatch, so one call reports one problem.
// Fields are matched by name, not by position, and neither the required flag nor the indexes are
// compared.
void requireLayout(const TableDef& found, const TableDef& expected)
{
    for (const FieldDef& field : expected.fields) {
        auto position = found.fieldIndex(field.name);
        if (!position)
            throw Error("Table " + expected.name + " has no field " + field.name + " in its dictionary");
        const FieldDef& actual = found.fields[static_cast<size_t>(*position)];
        // Size and scale are compared just for strings and decimals, the types whose text shows
        // them; a found integer may carry another size and still match.
        bool sizeMatters = field.type == FieldType::String || field.type == FieldType::Decimal;
        // If the dictionary gives VNAME as string(25), the message says "field VNAME is string(25)
        // in its dictionary, not string(30)".
        if (actual.type != field.type || (sizeMatters && (actual.size != field.size || actual.scale != field.scale)))
            throw Error("Table " + expected.name + ": field " + field.name + " is " + typeText(actual) +
                        " in its dictionary, not " + typeText(field));
    }
}

} // namespace pond::data
