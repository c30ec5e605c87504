// The demo company as the demo installation lays it down, opened by the data module.
#include "CompanyFixture.h"

#include "data/Supplier.h"
#include "tools/demoinstall/DemoCompany.h"
#include "tools/demoinstall/HostInstallation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace pond::data {
namespace {

// Gives each test a temporary folder with an installation description and a private store. A test
// calls host.layDown() first and start() after it, so that the data module opens databases that
// are already there, and then compares what it reads with demo.
class DemoCompanyInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.systemDir = folder.path("System");
        // Ends in a backslash because the store's path below is made by appending to it directly.
        host.companyDir = folder.path("Company\\");
        host.writeHostKey = false;
        host.hostDatabases = true;
        // The callback captures the fixture and reads demo through it, so demo has to outlive
        // host. The order of the members sees to that.
        host.fillHostDatabases = [this](db::Database& inventory, db::Database& payables) {
            tools::writeDemoCompany(demo, inventory, payables);
        };
        // The private store, as the add-on's first start unpacks it.
        std::string store = host.companyDir + "PVData\\TRData";
        // The dictionary and the tables share one folder, which createTables gets for both of its
        // arguments.
        writeDictionary(store, privateTables());
        createTables(store, store);
    }
    // Runs before the fixture's members are destroyed, so the data module is released while the
    // alias store and the folder it was given still exist.
    void TearDown() override { FreeDMKATLEX(); }

    TDMKATLEX& start()
    {
        // The module gets the address of aliases, not a store of its own. The last argument is a
        // callback that ignores what it is told.
        return CreateDMKATLEX({host.companyDir, host.systemDir, &aliases, [](std::string_view, std::string_view) {}});
    }

    // Declared first and so destroyed last, after the members that work with paths inside it.
    test::TempFolder folder;
    // The source of the expected values in both tests: counts and rows are compared with this
    // object and not with fixed lists.
    const tools::DemoCompany demo = tools::generateDemoCompany();
    tools::HostInstallation host;
    db::MemoryAliasStore aliases;
};

// Lays the company down twice on purpose. If the second run added rows instead of replacing them,
// 2000 items would be counted as 4000 and the comparisons with demo would fail.
TEST_F(DemoCompanyInstall, InstallingAgainReplacesTheRowsAndTheDataModuleOpensEveryDataset)
{
    host.layDown();
    host.layDown();
    TDMKATLEX& dm = start();

    db::Table* const datasets[] = {dm.items.get(),     dm.updateitems.get(), dm.venitm.get(),    dm.supplieritems.get(),
                                   dm.icclass.get(),   dm.TRImport.get(),    dm.TRImportlu.get(), dm.katlex.get(),
                                   dm.katlexlu.get(),  dm.katlexlu2.get(),   dm.katlexvendors.get(),
                                   dm.katlexvendorslu.get(), dm.Vendors.get()};
    for (db::Table* dataset : datasets) {
        // Stops the test before a null table is dereferenced, whereas a table that fails to open
        // is reported by name and the loop goes on.
        ASSERT_NE(dataset, nullptr);
        EXPECT_NO_THROW(dataset->open()) << dataset->tableName();
    }
    EXPECT_EQ(dm.items->recordCount(), static_cast<std::int64_t>(demo.items.size()));
    EXPECT_EQ(dm.venitm->recordCount(), static_cast<std::int64_t>(demo.supplierItems.size()));
    EXPECT_EQ(dm.icclass->recordCount(), static_cast<std::int64_t>(demo.classes.size()));
    EXPECT_EQ(dm.Vendors->recordCount(), static_cast<std::int64_t>(demo.vendors.size()));
    // Lower bounds on the generated data, without which the equal counts above would also hold for
    // an empty company.
    EXPECT_GE(demo.items.size(), 2000u);
    EXPECT_GE(demo.classes.size(), 12u);
}

TEST_F(DemoCompanyInstall, EveryRowReadsBackWholeAndLinksToItsItemAndVendor)
{
    host.layDown();
    TDMKATLEX& dm = start();

    // The vendor copy holds every vendor, in code order, in the host's stored form.
    std::vector<tools::DemoVendor> vendors = demo.vendors;
    // The rows of Cdsven are compared by position, so the expected vendors are put in the same
    // order, by plain comparison of the code strings.
    std::sort(vendors.begin(), vendors.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    // Has to be fatal, because the loop below indexes rows() up to this size.
    ASSERT_EQ(dm.Cdsven.recordCount(), vendors.size());
    std::set<std::string> vendorCodes;
    size_t numeric = 0;
    for (size_t i = 0; i < vendors.size(); ++i) {
        const TClientDataSet::Row& row = dm.Cdsven.rows()[i];
        EXPECT_EQ(row.VENDOR, vendors[i].code);
        EXPECT_EQ(row.VNAME, vendors[i].name);
        // A code already in stored form must come out unchanged: "       123" is ten characters
        // wide and gets no more padding.
        EXPECT_EQ(Formatsupplier(row.VENDOR), row.VENDOR);
        numeric += IsInteger(row.VENDOR);
        vendorCodes.insert(row.VENDOR);
    }
    EXPECT_GT(numeric, vendors.size() / 2) << "most codes are numbers";
    EXPECT_LT(numeric, vendors.size()) << "some codes are letters";

    std::set<std::string> classes;
    dm.icclass->open();
    for (dm.icclass->first(); !dm.icclass->eof(); dm.icclass->next())
        classes.insert(dm.icclass->field("class").asString());
    // A set drops duplicates, so equal sizes also mean that no class code occurs twice.
    EXPECT_EQ(classes.size(), demo.classes.size());

    std::vector<tools::DemoItem> items = demo.items;
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    std::set<std::string> itemCodes;
    db::Table& updateitems = *dm.updateitems;
    updateitems.open();
    // Moves in step with the table's cursor, which therefore has to deliver the items in code
    // order. The assertion in the loop catches a surplus row before it is used as an index, and
    // the comparison after the loop catches missing ones.
    size_t at = 0;
    for (updateitems.first(); !updateitems.eof(); updateitems.next(), ++at) {
        ASSERT_LT(at, items.size());
        SCOPED_TRACE(items[at].code);
        EXPECT_EQ(updateitems.field("itemcode").asString(), items[at].code);
        EXPECT_EQ(updateitems.field("itemdescription").asString(), items[at].description);
        EXPECT_EQ(updateitems.field("stockinguom").asString(), items[at].unit);
        EXPECT_NEAR(updateitems.field("mostrecentcost").asFloat(), items[at].cost, 1e-9);
        EXPECT_EQ(classes.count(updateitems.field("class").asString()), 1u);
        itemCodes.insert(items[at].code);
    }
    EXPECT_EQ(at, items.size());

    using Link = std::tuple<std::string, std::string, std::string>;
    // Sets make the comparison independent of row order. They would also hide a repeated row,
    // which the record count in the test above covers.
    std::set<Link> expected, found;
    for (const tools::DemoSupplierItem& row : demo.supplierItems)
        expected.insert({row.itemCode, row.supplier, row.catalogNumber});
    db::Table& venitm = *dm.venitm;
    venitm.open();
    for (venitm.first(); !venitm.eof(); venitm.next()) {
        Link link{venitm.field("itemcode").asString(), venitm.field("supplier").asString(),
                  venitm.field("suppliersitemcode").asString()};
        // Looked up in the codes gathered by the loops above, so a link to an unknown item or
        // vendor is reported with that code.
        EXPECT_EQ(itemCodes.count(std::get<0>(link)), 1u) << std::get<0>(link);
        EXPECT_EQ(vendorCodes.count(std::get<1>(link)), 1u) << std::get<1>(link);
        found.insert(link);
    }
    EXPECT_EQ(found, expected);
}

} // namespace
} // namespace pond::data
