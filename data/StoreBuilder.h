#pragma once
// Lays down a database: its dictionary files and its empty tables. The build uses it for the private
// store's archive, the demo installation for the host's databases, the tests for their fixtures.
#include "platform/db/Dictionary.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pond::db {
class Database;
}

namespace pond::data {

// Writes FILE.DDF, FIELD.DDF and INDEX.DDF (in these lower-case names when `lowerCase`).
void writeDictionary(const std::filesystem::path& folder, const std::vector<db::TableDef>& tables, bool lowerCase = false);
// Creates every table the dictionary in `dictionaryFolder` declares, in `dataFolder`, empty.
void createTables(const std::filesystem::path& dictionaryFolder, const std::filesystem::path& dataFolder);

// A host vendor as the vendor master keys it: the code in the host's stored form, and the name.
struct VendorName {
    std::string code;
    std::string name;
};
// Appends the vendors to the vendor master of `payables` with nothing else filled in.
void appendVendors(db::Database& payables, const std::vector<VendorName>& vendors);

} // namespace pond::data
