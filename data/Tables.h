#pragma once
// The tables the system declares and relies on: its own three (the catalog rows received, the item
// link file, the vendor link file) and the four host tables it reads and writes. Each is declared
// once, field by field in record order, with the indexes its orders and links need. The private
// store's dictionary, the demo host's dictionaries and the check of a host dictionary against what
// the system expects all come from these declarations.
#include "platform/db/Dictionary.h"

#include <string>
#include <vector>

namespace pond::data {

// Private store, database "Ptrdata".
const db::TableDef& trimportTable();
const db::TableDef& katlexTable();
const db::TableDef& travenTable();
const db::TableDef& trrejectTable(); // the suggested links the user rejected
// Host PO/IV, database "PTSDATA".
const db::TableDef& itmmastrTable();
const db::TableDef& icsuppitmsTable();
const db::TableDef& icclassTable();
// Host AP vendor master, database "PACOFFDATA": the 125 fields of VendorLayout.h.
const db::TableDef& vendorMasterTable();

std::vector<db::TableDef> privateTables();
std::vector<db::TableDef> hostInventoryTables();
std::vector<db::TableDef> hostPayablesTables();

// The three dictionary files that declare `tables`, in the layer's text format.
struct DictionaryFiles {
    std::string fileDdf, fieldDdf, indexDdf;
};
DictionaryFiles dictionaryFiles(const std::vector<db::TableDef>& tables);

// Raises pond::Error naming the table and the field when a table as its dictionary declares it
// lacks a field of `expected` or holds it with another type, size or scale. Fields the system does
// not declare may be there too.
void requireLayout(const db::TableDef& found, const db::TableDef& expected);

} // namespace pond::data
