/*
 * Lays down a database in steps that depend on each other: the dictionary files are written first,
 * the tables are then created from what that dictionary declares, and vendor rows can be appended
 * once the master exists.
 */
#include "data/StoreBuilder.h"

#include "data/Tables.h"
#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <fstream>

namespace pond::data {

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Tested after the close, because buffered text may reach the disk only then; an open that
    // failed shows up here too.
    if (!out)
        throw Error("Could not write " + ansiText(path));
}

} // namespace

void writeDictionary(const std::filesystem::path& folder, const std::vector<db::TableDef>& tables, bool lowerCase)
{
    std::filesystem::create_directories(folder);
    DictionaryFiles files = dictionaryFiles(tables);
    writeFile(folder / (lowerCase ? "file.ddf" : "FILE.DDF"), files.fileDdf);
    writeFile(folder / (lowerCase ? "field.ddf" : "FIELD.DDF"), files.fieldDdf);
    writeFile(folder / (lowerCase ? "index.ddf" : "INDEX.DDF"), files.indexDdf);
}

void createTables(const std::filesystem::path& dictionaryFolder, const std::filesystem::path& dataFolder)
{
    std::filesystem::create_directories(dataFolder);
    db::Database database(db::AliasFolders{dictionaryFolder, dataFolder});
    database.connect();
    // The names are read back from the dictionary on disk, so writeDictionary must have filled
    // that folder beforehand.
    for (const db::TableDef& table : database.dictionary().tables())
        database.createTable(table.name);
}

void appendVendors(db::Database& payables, const std::vector<VendorName>& vendors)
{
    // Opened by name alone, so the columns are those of the connected database's own dictionary.
    db::Table master(payables, vendorMasterTable().name);
    master.open();
    for (const VendorName& vendor : vendors) {
        master.append();
        master.field("VENDOR").setString(vendor.code);
        master.field("VNAME").setString(vendor.name);
        master.post();
    }
}

} // namespace pond::data
