// The test company's stores on the project's PostgreSQL server: the private store, the host's
// PO/IV tables and its AP tables in a schema of the test's own, laid down empty there and named in
// the installation's store setting, so the data module and everything over it work on the server.
// Rows the company's files hold already (its host vendors) are copied there.
// Without the server the tests skip saying why (the fixture's SetUp goes on, its body is left out).
#include "tests/odbc/CompanyStoresOnServer.h"
#include "tests/odbc/TestServer.h"

#include "data/Tables.h"
#include "platform/db/StoreLocations.h"
#include "platform/db/Table.h"
#include "platform/db/odbc/OdbcStore.h"

namespace pond::data::test {

namespace {

std::string schema;

// Every row of the tables from the company's files to the server.
void copyRows(const db::AliasFolders& folders, const db::StoreLocation& server, const std::vector<db::TableDef>& tables) {
    db::Database files(folders);
    db::Database onServer(folders, server);
    db::LongRun run(onServer);
    for (const db::TableDef& def : tables) {
        db::Table from(files, def.name);
        db::Table to(onServer, def.name);
        from.open();
        to.open();
        for (from.first(); !from.eof(); from.next()) {
            to.append();
            for (const auto& field : from.fields()) {
                if (field->isNull())
                    continue;
                db::Field& target = to.field(field->name());
                switch (field->def().type) {
                case db::FieldType::String: target.setString(field->asString()); break;
                case db::FieldType::Integer:
                case db::FieldType::SmallInt:
                case db::FieldType::Word: target.setInteger(field->asInteger()); break;
                case db::FieldType::Float:
                case db::FieldType::Decimal: target.setFloat(field->asFloat()); break;
                case db::FieldType::Logical: target.setBoolean(field->asBoolean()); break;
                case db::FieldType::Date: target.setDate(*field->asDate()); break;
                case db::FieldType::Time: target.setTime(*field->asTime()); break;
                }
            }
            to.post();
        }
    }
    run.commit();
}

} // namespace

void placeCompanyStores(const Company& company) {
    std::string missing = db::odbc::testing::serverMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    db::odbc::useServerBackend();
    schema = db::odbc::testing::uniqueSchemaName("co");
    db::odbc::Environment environment;
    db::odbc::Connection admin(environment, db::odbc::testing::testConnectionString());
    admin.execute("CREATE SCHEMA " + schema);
    db::StoreLocation server(db::StoreLocation::Engine::Odbc, db::odbc::testing::schemaConnectionString(schema));
    auto store = db::openServerStore(server);
    for (auto* tables : {&privateTables, &hostInventoryTables, &hostPayablesTables})
        for (const db::TableDef& table : (*tables)())
            store->createTable(table);
    const std::string sep = separator();
    copyRows({company.location + "PVData" + sep + "TRData", company.location + "PVData" + sep + "TRData"}, server,
             privateTables());
    copyRows({company.location + "RODEData", company.location + "RODEData"}, server, hostInventoryTables());
    copyRows({company.systemDdf(), company.location}, server, hostPayablesTables());
    for (const char* name : {"PKatlexData", "PACData", "PACOffData"})
        db::installationStores().setLocation(name, server);
}

const std::string& companyStoresSchema() { return schema; }

void releaseCompanyStores() {
    db::installationStores().clear();
    if (schema.empty())
        return;
    db::odbc::Environment environment;
    db::odbc::Connection admin(environment, db::odbc::testing::testConnectionString());
    admin.execute("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    schema.clear();
}

} // namespace pond::data::test
