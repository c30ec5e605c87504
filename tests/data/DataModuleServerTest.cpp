// The private store on the project's database server, as the installation's setting puts it: the
// data module lays its tables down there and the link files' rows land there, not in the company
// folder.
#include "CompanyFixture.h"

#include "platform/db/StoreLocations.h"
#include "platform/db/odbc/OdbcStore.h"
#include "platform/db/odbc/ServerSchema.h"
#include "tests/odbc/TestServer.h"

namespace pond::data {
namespace {

class DataModuleOnServer : public db::odbc::testing::ServerSchemaFixture {
protected:
    void TearDown() override {
        FreeDMKATLEX();
        db::installationStores().clear();
        ServerSchemaFixture::TearDown();
    }

    std::int64_t serverRows(const char* table) {
        db::odbc::Statement count(*admin, "SELECT count(*) FROM " + db::odbc::qualifiedName(schema, table));
        count.execute();
        EXPECT_TRUE(count.fetch());
        auto rows = std::get<std::int64_t>(count.column(0, db::odbc::Statement::Kind::Integer));
        while (count.fetch()) {
        }
        admin->commit();
        return rows;
    }

    test::TempFolder folder;
    db::MemoryAliasStore aliases;
};

TEST_F(DataModuleOnServer, ThePrivateStoreIsLaidDownOnTheServerAndItsRowsLandThere) {
    test::Company company(folder.path());
    db::odbc::useServerBackend();
    db::installationStores().setLocation(
        "PKatlexData", {db::StoreLocation::Engine::Odbc, db::odbc::testing::schemaConnectionString(schema)});
    TDMKATLEX& dm = CreateDMKATLEX(company.environment(aliases));
    EXPECT_TRUE(dm.ptrdata.location().engine == db::StoreLocation::Engine::Odbc);
    EXPECT_TRUE(dm.Vendors->active()); // the host's stores stay in their folders
    dm.katlex->open();
    addok = true; // links are added by the catalog link's runs only
    dm.katlex->append();
    addok = false;
    dm.katlex->field("katlexcode").setString("012345-00001");
    dm.katlex->field("itemcode").setString("BOX4");
    dm.katlex->post();
    EXPECT_EQ(serverRows("KATLEX"), 1);
    EXPECT_EQ(serverRows("TRImport"), 0);
    EXPECT_EQ(serverRows("traven"), 0);

    // The company folder's own file of the store got nothing.
    db::Database files(db::AliasFolders{company.location + "PVData" + test::separator() + "TRData",
                                        company.location + "PVData" + test::separator() + "TRData"});
    db::Table local(files, "KATLEX");
    local.open();
    EXPECT_TRUE(local.isEmpty());

    // A second start finds the tables there and keeps their rows.
    FreeDMKATLEX();
    TDMKATLEX& again = CreateDMKATLEX(company.environment(aliases));
    again.katlex->open();
    again.katlex->setKey();
    again.katlex->field("katlexcode").setString("012345-00001");
    EXPECT_TRUE(again.katlex->gotoKey());
    EXPECT_EQ(again.katlex->field("itemcode").asString(), "BOX4");
}

} // namespace
} // namespace pond::data
