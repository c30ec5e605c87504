/*
 * Starts the data module on a company folder built for the test and checks what the start leaves
 * behind: registered names, connections, dataset orders, copied dictionary files, and which errors
 * wait until one dataset is opened. The second half drives the rules on the link files by writing
 * rows through the module's own tables. Module and rules are reached through the globals DMKATLEX,
 * addok and AutoRec, so a test has to free the module and put the flags back. The company folder
 * must exist before a start, and the alias store, passed by pointer, is kept until the module is
 * freed.
 */
#include "CompanyFixture.h"

#include "platform/core/Errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace pond::data {
namespace {

using test::Company;
using test::TempFolder;
using test::separator;

// Leaves the start itself to the test, because the tests change the company folder or the
// environment first. The Company is a local of each test; the folder and the alias store belong to
// the fixture and so are still there when TearDown runs.
class DataModuleStart : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the module is gone before its alias
    // store and before the folder with its files is removed.
    void TearDown() override { FreeDMKATLEX(); }

    TempFolder folder;
    // Lives as long as the test, so a second start in the same test meets the names the first one
    // registered.
    db::MemoryAliasStore aliases;
    std::vector<std::string> dataSources;
};

// Runs the whole check twice, with the data location ending in a separator and without it. The
// expected folders come from company.location both times, so the two spellings must lead to the
// same registrations.
TEST_F(DataModuleStart, RegistersTheNamesAndSourcesThenOpensEveryDatasetOnItsOrder)
{
    Company company(folder.path());
    // The second spelling drops the last character: "/tmp/x/" becomes "/tmp/x".
    for (std::string location : {company.location, company.location.substr(0, company.location.size() - 1)}) {
        SCOPED_TRACE(location);
        DataModuleEnvironment environment = company.environment(aliases, &dataSources);
        environment.dataLocation = location;
        // The recorder only appends. Without this the second round would compare six entries with
        // the expected three.
        dataSources.clear();
        TDMKATLEX& dm = CreateDMKATLEX(environment);

        db::Session session(aliases);
        std::string sep = separator();
        // The names are asked for in another letter case than the one they are registered in
        // (PACDATA here, PACData in the list of data sources below), so the look-up has to ignore
        // case.
        EXPECT_EQ(session.folders("PACDATA").dictionaryFolder, company.location + "RODEData");
        // The private store's folder is expected with a trailing separator, the inventory folder
        // above without one. The comparison is exact, so the difference is part of what is
        // checked.
        EXPECT_EQ(session.folders("PKatlexData").dataFolder, company.location + "PVData" + sep + "TRData" + sep);
        EXPECT_EQ(session.folders("PACOFFDATA").dictionaryFolder, company.location);
        db::AliasParameters expected{{"DDF_PATH", company.location}, {"PATH", company.location}, {"BOUND", "False"},
                                     {"INTEGRITY", "True"}, {"Create_DDF", "False"}};
        EXPECT_EQ(session.parameters("PACOffData"), expected);
        EXPECT_EQ(dataSources, (std::vector<std::string>{"PTSData=PACData", "Ptrdata=PKatlexData", "PACOffData=PACOffData"}));

        // Tlocation keeps the spelling it was given, with or without the separator;
        // dataLocation(), checked in a later test, gives the completed form.
        EXPECT_EQ(Tlocation, location);
        EXPECT_TRUE(dm.PTSDATA.connected());
        EXPECT_TRUE(dm.ptrdata.connected());
        EXPECT_TRUE(dm.Vendors->active());
        EXPECT_TRUE(dm.Cdsven.active());
        // The three vendors are the default list of the Company constructor.
        EXPECT_EQ(dm.Cdsven.recordCount(), 3u);

        struct Order {
            db::Table* dataset;
            const char* index;
        };
        // Several datasets share an index and others read the same table by another one: katlexlu
        // follows katlex_0 while katlexlu2 follows katlex_1. The rules and look-ups search by
        // these orders, so a changed index here changes what a key search finds.
        const Order orders[] = {{dm.items.get(), "itmmastr_0"},        {dm.updateitems.get(), "itmmastr_0"},
                                {dm.venitm.get(), "icsuppitms_0"},     {dm.supplieritems.get(), "icsuppitms3"},
                                {dm.icclass.get(), "icclass_0"},       {dm.TRImport.get(), "trimport_0"},
                                {dm.TRImportlu.get(), "trimport_1"},   {dm.katlex.get(), "katlex_0"},
                                {dm.katlexlu.get(), "katlex_0"},       {dm.katlexlu2.get(), "katlex_1"},
                                {dm.katlexvendors.get(), "traven_0"},  {dm.katlexvendorslu.get(), "traven_1"},
                                {dm.Vendors.get(), "master_apm_r9_0"}};
        // Vendors is active already after the start, so opening it again has to be harmless and
        // must leave its order as it was.
        for (const Order& order : orders) {
            ASSERT_NE(order.dataset, nullptr);
            order.dataset->open();
            EXPECT_EQ(order.dataset->indexName(), order.index) << order.dataset->tableName();
        }
        EXPECT_EQ(dm.dskatlex.DataSet, dm.katlex.get());
        // This source shows the look-up dataset katlexvendorslu, not katlexvendors, whereas
        // dskatlex above shows the table that is written to.
        EXPECT_EQ(dm.dskatlexven.DataSet, dm.katlexvendorslu.get());
    }
}

// The second start follows the first with no FreeDMKATLEX between them and uses the same alias
// store. Names that exist already must therefore be overwritten; skipping them would leave the
// module on the first company's files.
TEST_F(DataModuleStart, ASecondStartWithAnotherDataLocationRepointsEveryName)
{
    Company first(folder.path("first" + separator()));
    Company second(folder.path("second" + separator()));
    CreateDMKATLEX(first.environment(aliases));
    CreateDMKATLEX(second.environment(aliases));
    db::Session session(aliases);
    EXPECT_EQ(session.folders("PACData").dataFolder, second.location + "RODEData");
    EXPECT_EQ(session.folders("PKatlexData").dataFolder,
              second.location + "PVData" + separator() + "TRData" + separator());
    EXPECT_EQ(session.folders("PACOffData").dataFolder, second.location);
}

TEST_F(DataModuleStart, ADataLocationWithOrWithoutItsTrailingSeparatorGivesTheSameFolders)
{
    Company company(folder.path());
    // Collects one list of three folders per spelling. They are compared with each other at the
    // end, so this test holds whatever the folders are, while the first test pins their values.
    std::vector<std::vector<std::filesystem::path>> seen;
    for (std::string location : {company.location, company.location.substr(0, company.location.size() - 1)}) {
        SCOPED_TRACE(location);
        DataModuleEnvironment environment = company.environment(aliases);
        environment.dataLocation = location;
        CreateDMKATLEX(environment);
        EXPECT_EQ(DMKATLEX->dataLocation(), company.location);
        db::Session session(aliases);
        seen.push_back({session.folders("PACData").dataFolder, session.folders("PKatlexData").dataFolder,
                        session.folders("PACOffData").dataFolder});
    }
    EXPECT_EQ(seen[0], seen[1]);
}

// Two of the dictionary files are put into the company folder beforehand and index.ddf is left
// out. The start must keep the first two and fetch only the third from the system folder.
TEST_F(DataModuleStart, CopiesOnlyTheMissingDictionaryFilesAndLeavesTheCompanysOwnAlone)
{
    Company company(folder.path());
    for (const char* name : {"file.ddf", "field.ddf"}) {
        // The company's file is the host's text plus a marker line. The start can still read it as
        // a dictionary, and the marker would vanish if the file were copied over.
        std::string own = test::readFile(company.systemDdf() + separator() + name) + "# the company's own\r\n";
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // the start reads it. Binary mode keeps the "\r\n" as written.
        std::ofstream(company.location + name, std::ios::binary) << own;
    }
    CreateDMKATLEX(company.environment(aliases));
    for (const char* name : {"file.ddf", "field.ddf"})
        EXPECT_NE(test::readFile(company.location + name).find("# the company's own"), std::string::npos) << name;
    EXPECT_EQ(test::readFile(company.location + "index.ddf"), test::readFile(company.systemDdf() + separator() + "index.ddf"));
}

// Every dataset exists after any start, so no rule or window ever meets a missing one.
void expectEveryDataset(TDMKATLEX& dm)
{
    // Only the pointers are checked, not whether the datasets are open, so this also holds after a
    // start in which some of them cannot be opened.
    for (db::Table* table : {dm.items.get(), dm.updateitems.get(), dm.venitm.get(), dm.supplieritems.get(),
                             dm.icclass.get(), dm.TRImport.get(), dm.TRImportlu.get(), dm.katlex.get(),
                             dm.katlexlu.get(), dm.katlexlu2.get(), dm.katlexvendors.get(),
                             dm.katlexvendorslu.get(), dm.Vendors.get()})
        EXPECT_NE(table, nullptr);
    EXPECT_EQ(dm.Dspven.DataSet, dm.Vendors.get());
}

// Unlike the faults in the inventory tables below, this one is thrown by the start itself. The
// module must nevertheless be complete by then: the global is set, the two other stores are
// connected and the links can be opened.
TEST_F(DataModuleStart, AVendorMasterThatCannotBeOpenedFailsOnlyItsOwnOpening)
{
    Company company(folder.path());
    test::fs::remove_all(company.systemDdf()); // nothing to copy: the vendor master cannot be opened
    // The exception leaves CreateDMKATLEX without a return value, so the module is picked up from
    // DMKATLEX afterwards.
    EXPECT_THROW(CreateDMKATLEX(company.environment(aliases)), Error);
    ASSERT_NE(DMKATLEX, nullptr);
    TDMKATLEX& dm = *DMKATLEX;
    expectEveryDataset(dm);
    EXPECT_TRUE(dm.PTSDATA.connected());
    EXPECT_TRUE(dm.ptrdata.connected());
    EXPECT_TRUE(db::Session(aliases).isAlias("PACOffData"));
    EXPECT_FALSE(dm.Vendors->active());
    EXPECT_FALSE(dm.Cdsven.active());
    EXPECT_NO_THROW(dm.katlex->open());

    // A vendor code cannot be checked then: the write is refused with the reason, nothing is stored.
    addok = true;
    dm.katlexvendors->open();
    dm.katlexvendors->append();
    dm.katlexvendors->field("katlexven").setString("ACME");
    try {
        dm.katlexvendors->field("TSvendor").setString("123");
        ADD_FAILURE() << "a vendor code was taken unchecked";
    } catch (const Error& e) {
        // rfind with position 0 looks at the start of the text only, so this is a prefix test.
        // What follows the first line is the reason the opening failed, which has to name
        // FILE.DDF.
        EXPECT_EQ(std::string(e.what()).rfind("The vendor code cannot be checked: the host's vendor master could not be opened.\n", 0), 0u)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("FILE.DDF"), std::string::npos) << e.what();
    }
    // The check runs when the field is set, before the value is taken, so the refused code is not
    // even in the pending row.
    EXPECT_TRUE(dm.katlexvendors->field("TSvendor").isNull());
    // The appended row still holds its katlexven value; cancel() drops it so that it is not
    // stored. The flag is reset next because this fixture's TearDown leaves it alone.
    dm.katlexvendors->cancel();
    addok = false;
}

// Spoils one declaration in the inventory dictionary per case: a changed type, a changed width, a
// field left out. The start must succeed, and the mismatch must surface when a dataset on that
// table is opened, with both sides of the difference in the message.
TEST_F(DataModuleStart, AHostTableUnlikeItsDeclarationFailsOnlyItsOwnOpeningNamingTableAndField)
{
    Company company(folder.path());
    struct Case {
        const char* from;
        const char* to;
        const char* table;
        const char* message;
    };
    const Case cases[] = {
        {"itmmastr mostrecentcost decimal(15.4)", "itmmastr mostrecentcost float", "itmmastr",
         "Table itmmastr: field mostrecentcost is float in its dictionary, not decimal(15.4)"},
        {"icsuppitms suppliersitemcode string(15)", "icsuppitms suppliersitemcode string(24)", "icsuppitms",
         "Table icsuppitms: field suppliersitemcode is string(24) in its dictionary, not string(15)"},
        {"icclass description string(30)\r\n", "", "icclass", "Table icclass has no field description in its dictionary"},
    };
    std::string fieldDdf = company.location + "RODEData" + separator() + "FIELD.DDF";
    // Read once and copied for each case, so a case has only its own fault and not those of the
    // cases before it.
    std::string good = test::readFile(fieldDdf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string bad = good;
        // If the dictionary no longer contains the text of "from", find returns npos and replace
        // throws, so a case that has gone stale fails instead of testing an unchanged file. An
        // empty "to" removes the line together with its line end.
        bad.replace(bad.find(c.from), std::string(c.from).size(), c.to);
        std::ofstream(fieldDdf, std::ios::binary | std::ios::trunc) << bad;
        TDMKATLEX& dm = CreateDMKATLEX(company.environment(aliases));
        expectEveryDataset(dm);
        EXPECT_TRUE(dm.ptrdata.connected());
        EXPECT_TRUE(dm.Cdsven.active());
        for (db::Table* table : {dm.items.get(), dm.updateitems.get(), dm.venitm.get(), dm.supplieritems.get(), dm.icclass.get()}) {
            // The table's name decides, not the dataset: where two datasets read the spoiled
            // table, both have to refuse, and the remaining ones must open as usual.
            if (table->tableName() != c.table) {
                EXPECT_NO_THROW(table->open()) << table->tableName();
                continue;
            }
            try {
                table->open();
                ADD_FAILURE() << "opened " << table->tableName();
            } catch (const Error& e) {
                // Searches within the text, so words added around the message do not matter;
                // table, field and both types do.
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            EXPECT_FALSE(table->active());
        }
        for (db::Table* table : {dm.TRImport.get(), dm.katlex.get(), dm.katlexvendors.get()})
            EXPECT_NO_THROW(table->open()) << table->tableName();
    }
}

// With the dictionary file gone the whole inventory connection fails, yet the start does not
// throw. The reason is kept for the opening of a dataset, and the vendor list and the private
// store work on.
TEST_F(DataModuleStart, AMissingHostInventoryDictionaryFailsOnlyTheOpeningOfItsDatasets)
{
    Company company(folder.path());
    test::fs::remove(company.location + "RODEData" + separator() + "FILE.DDF");
    TDMKATLEX& dm = CreateDMKATLEX(company.environment(aliases));
    expectEveryDataset(dm);
    EXPECT_FALSE(dm.PTSDATA.connected());
    EXPECT_TRUE(dm.ptrdata.connected());
    EXPECT_TRUE(dm.Cdsven.active());
    try {
        dm.items->open();
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("has no FILE.DDF"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(dm.TRImport->open());
}

// Fills in only the fields named in "given" and posts. The flags listed beside them are required
// by the host, so the post succeeds only if they get a value on the way.
TEST_F(DataModuleStart, RowsAppendedToHostTablesTakeTheHostsDefaultsForTheirRequiredFields)
{
    Company company(folder.path());
    TDMKATLEX& dm = CreateDMKATLEX(company.environment(aliases));
    struct Case {
        db::Table* table;
        std::vector<std::pair<const char*, const char*>> given;
        std::vector<const char*> falseFlags;
    };
    const Case cases[] = {
        {dm.items.get(), {{"itemcode", "NEW-1"}}, {"usestandardcost", "taxable", "l1", "l2", "nonstockitem"}},
        {dm.venitm.get(), {{"itemcode", "NEW-1"}, {"supplier", "ABC"}}, {"preferred"}},
        {dm.icclass.get(), {{"class", "NEWCLASS"}}, {"syncsm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table->tableName());
        db::Table& table = *c.table;
        table.open();
        std::int64_t before = table.recordCount();
        table.append();
        for (const auto& [name, text] : c.given)
            table.field(name).setString(text);
        ASSERT_NO_THROW(table.post());
        EXPECT_EQ(table.recordCount(), before + 1);
        // Reads from the row just posted, which is still the current one. Null is tested apart
        // from false, since a flag left without a value would not meet the host's requirement.
        for (const char* flag : c.falseFlags) {
            EXPECT_FALSE(table.field(flag).isNull()) << flag;
            EXPECT_FALSE(table.field(flag).asBoolean()) << flag;
        }
    }
}

// ---------------------------------------------------------------- link file rules

class LinkRules : public ::testing::Test {
public:
    // Seeds two item links with their catalog rows and two vendor links. One of each pair has a
    // host code and the other has none, so the cases have a code to collide with and a link to
    // fill. The rows pass through the same rules as a user's, which is why addok is on while they
    // are added and off before a case runs.
    void SetUp() override
    {
        folder = std::make_unique<TempFolder>();
        company = std::make_unique<Company>(folder->path());
        dm = &CreateDMKATLEX(company->environment(aliases));
        addok = true;
        addLink("ABC123-00001", "A-100");
        addLink("ABC123-00002", "");
        addCatalogRow("ABC123-00001");
        addCatalogRow("ABC123-00002");
        addVendorLink("ACME", "ABC123", "       123");
        addVendorLink("ZENITH", "ZEN001", "");
        addok = false;
    }
    // A case may throw with a flag still set, so both flags are reset here. The module is freed
    // before the folder is removed, because it holds files open there. Also called between the
    // cases of the table below, not just at the end of the test.
    void TearDown() override
    {
        addok = false;
        AutoRec = false;
        FreeDMKATLEX();
        company.reset();
        folder.reset();
    }

    void addLink(const char* upc, const char* item)
    {
        db::Table& t = *dm->katlex;
        t.open();
        t.append();
        t.field("katlexcode").setString(upc);
        t.field("itemcode").setString(item);
        t.field("altcode1").setString("CAT");
        t.post();
    }
    void addCatalogRow(const char* upc)
    {
        db::Table& t = *dm->TRImport;
        t.open();
        t.append();
        t.field("UPC").setString(upc);
        t.post();
    }
    // Setting TSvendor runs the vendor check at once, so a code given here must exist in the
    // vendor master and must not belong to another link. An empty code passes.
    void addVendorLink(const char* name, const char* code, const char* vendor)
    {
        db::Table& t = *dm->katlexvendors;
        t.open();
        t.append();
        t.field("katlexven").setString(name);
        t.field("altven1").setString(code);
        t.field("TSvendor").setString(vendor);
        t.post();
    }
    // After setKey() the field assignment fills the search key and changes no row. Relies on
    // katlex being open, which addLink has seen to; returns false if there is no such link.
    bool goToLink(const char* upc)
    {
        db::Table& t = *dm->katlex;
        t.setKey();
        t.field("katlexcode").setString(upc);
        return t.gotoKey();
    }
    bool goToVendorLink(const char* name)
    {
        dm->katlexvendors->open();
        return dm->katlexvendors->locate("katlexven", name);
    }

    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<Company> company;
    db::MemoryAliasStore aliases;
    TDMKATLEX* dm = nullptr;
};

// One rule as an action, its expected outcome and a look at the state afterwards. The check runs
// after a refusal too, with the refused edit still pending, so it can read the field as the rule
// left it. It may be null.
struct RuleCase {
    const char* name;
    std::function<void(LinkRules&)> action;
    const char* message; // nullptr: accepted; "" : a silent abort
    std::function<void(LinkRules&)> check;
};

TEST_F(LinkRules, GuardEveryWriterOfTheLinkFiles)
{
    const char* duplicateItem = "You cannot link the same TS item code to multiple items";
    const RuleCase cases[] = {
        {"a user cannot add an item link", [](LinkRules& r) { r.dm->katlex->append(); }, "",
         [](LinkRules& r) { EXPECT_EQ(r.dm->katlex->recordCount(), 2); }},
        {"a user cannot add a vendor link", [](LinkRules& r) { r.dm->katlexvendors->append(); }, "",
         [](LinkRules& r) { EXPECT_EQ(r.dm->katlexvendors->recordCount(), 2); }},
        {"a user cannot add a catalog row of a link",
         [](LinkRules& r) { r.goToLink("ABC123-00001"); r.dm->TRImportlu->open(); r.dm->TRImportlu->append(); }, "",
         [](LinkRules& r) { EXPECT_EQ(r.dm->TRImport->recordCount(), 2); }},
        {"clearing every field of an item link removes it",
         [](LinkRules& r) {
             // The second link has no item code, so clearing these two fields leaves the row
             // wholly blank. Posting such a row deletes it.
             r.goToLink("ABC123-00002");
             db::Table& t = *r.dm->katlex;
             t.edit();
             for (const char* f : {"katlexcode", "altcode1"})
                 t.field(f).clear();
             t.post();
         },
         nullptr, [](LinkRules& r) { EXPECT_EQ(r.dm->katlex->recordCount(), 1); }},
        {"an item code another link has, in other letter case, is refused",
         [](LinkRules& r) { r.goToLink("ABC123-00002"); r.dm->katlex->edit(); r.dm->katlex->field("itemcode").setString("a-100"); },
         duplicateItem, [](LinkRules& r) { EXPECT_EQ(r.dm->katlex->field("itemcode").asString(), ""); EXPECT_FALSE(r.dm->katlexlu2->active()); }},
        {"the item code a link already has is refused again",
         [](LinkRules& r) { r.goToLink("ABC123-00001"); r.dm->katlex->edit(); r.dm->katlex->field("itemcode").setString("A-100"); },
         duplicateItem, nullptr},
        {"the item code check runs during an automatic reconciliation too",
         [](LinkRules& r) { AutoRec = true; r.goToLink("ABC123-00002"); r.dm->katlex->edit(); r.dm->katlex->field("itemcode").setString("A-100"); },
         duplicateItem, nullptr},
        {"a blank item code is accepted",
         [](LinkRules& r) { r.goToLink("ABC123-00001"); r.dm->katlex->edit(); r.dm->katlex->field("itemcode").setString("  "); },
         nullptr, nullptr},
        {"an item code typed with blanks around it is stored without them",
         [](LinkRules& r) { r.goToLink("ABC123-00002"); r.dm->katlex->edit(); r.dm->katlex->field("itemcode").setString(" B-200 "); r.dm->katlex->post(); },
         nullptr, [](LinkRules& r) { EXPECT_TRUE(r.goToLink("ABC123-00002")); EXPECT_EQ(r.dm->katlex->field("itemcode").asString(), "B-200"); }},
        {"an item code another link has, typed with a trailing blank, is refused",
         [](LinkRules& r) { r.goToLink("ABC123-00002"); r.dm->katlex->edit(); r.dm->katlex->field("itemcode").setString("A-100 "); },
         duplicateItem, [](LinkRules& r) { EXPECT_EQ(r.dm->katlex->field("itemcode").asString(), ""); }},
        {"a new item code is accepted and stored",
         [](LinkRules& r) { r.goToLink("ABC123-00002"); r.dm->katlex->edit(); r.dm->katlex->field("itemcode").setString("B-200"); r.dm->katlex->post(); },
         nullptr, [](LinkRules& r) { EXPECT_TRUE(r.goToLink("ABC123-00002")); EXPECT_EQ(r.dm->katlex->field("itemcode").asString(), "B-200"); }},
        {"an item code one character longer than the host's item codes is refused, not cut",
         [](LinkRules& r) { r.goToLink("ABC123-00002"); r.dm->katlex->edit(); r.dm->katlex->field("itemcode").setString("ABCDEFGHIJKLMNOPQRSTU"); },
         "The item code \"ABCDEFGHIJKLMNOPQRSTU\" has 21 characters; the host's item codes hold at most 20. Nothing was changed.",
         [](LinkRules& r) {
             // First the pending row is read, then the edit is cancelled and the link looked up
             // again, so neither the edit buffer nor the stored row may hold a shortened code.
             EXPECT_EQ(r.dm->katlex->field("itemcode").asString(), "");
             r.dm->katlex->cancel();
             EXPECT_TRUE(r.goToLink("ABC123-00002"));
             EXPECT_EQ(r.dm->katlex->field("itemcode").asString(), "");
         }},
        {"an item code of the host's full width is stored whole, blanks at its end not counted",
         [](LinkRules& r) { r.goToLink("ABC123-00002"); r.dm->katlex->edit(); r.dm->katlex->field("itemcode").setString("ABCDEFGHIJKLMNOPQRST  "); r.dm->katlex->post(); },
         nullptr, [](LinkRules& r) { EXPECT_TRUE(r.goToLink("ABC123-00002")); EXPECT_EQ(r.dm->katlex->field("itemcode").asString(), "ABCDEFGHIJKLMNOPQRST"); }},
        {"a blank in front counts: the code would lose its last character",
         [](LinkRules& r) { r.goToLink("ABC123-00002"); r.dm->katlex->edit(); r.dm->katlex->field("itemcode").setString(" ABCDEFGHIJKLMNOPQRST"); },
         "The item code \" ABCDEFGHIJKLMNOPQRST\" has 21 characters; the host's item codes hold at most 20. Nothing was changed.",
         nullptr},
        {"a look-up by a longer code is no write and is not refused",
         [](LinkRules& r) { r.dm->katlex->setKey(); r.dm->katlex->field("itemcode").setString("ABCDEFGHIJKLMNOPQRSTU"); },
         nullptr, nullptr},
        {"deleting an item link removes its catalog row",
         [](LinkRules& r) { r.goToLink("ABC123-00001"); r.dm->katlex->deleteRow(); },
         nullptr, [](LinkRules& r) {
             EXPECT_FALSE(r.dm->TRImportlu->active()); // no detail left following every move of the links
             // The catalog row was deleted through another dataset than this one, which has been
             // open since SetUp, so it is refreshed before its rows are counted.
             r.dm->TRImport->refresh();
             EXPECT_EQ(r.dm->TRImport->recordCount(), 1);
             r.dm->TRImport->first();
             EXPECT_EQ(r.dm->TRImport->field("UPC").asString(), "ABC123-00002");
         }},
        {"a numeric vendor code is stored in the host's form",
         [](LinkRules& r) { r.goToVendorLink("ZENITH"); r.dm->katlexvendors->edit(); r.dm->katlexvendors->field("TSvendor").setString("4711"); r.dm->katlexvendors->post(); },
         nullptr, [](LinkRules& r) { r.goToVendorLink("ZENITH"); EXPECT_EQ(r.dm->katlexvendors->field("TSvendor").asString(), "      4711"); }},
        {"a vendor code is looked up ignoring case and stored as the host holds it",
         [](LinkRules& r) { r.goToVendorLink("ZENITH"); r.dm->katlexvendors->edit(); r.dm->katlexvendors->field("TSvendor").setString(" abc "); r.dm->katlexvendors->post(); },
         nullptr, [](LinkRules& r) {
             // The rule that looks for other links of the vendor leaves its look-up dataset closed
             // if it was closed before. The value then shows the rest: " abc " is trimmed, found
             // as ABC and stored in that spelling.
             EXPECT_FALSE(r.dm->katlexvendorslu->active());
             r.goToVendorLink("ZENITH");
             EXPECT_EQ(r.dm->katlexvendors->field("TSvendor").asString(), "ABC");
         }},
        {"a rule leaves open the look-ups a window has open",
         [](LinkRules& r) {
             // Both look-ups are opened first, then one action runs the delete rule and the other
             // the vendor rule. The last edit needs no post, since the vendor rule runs when the
             // field is set.
             r.dm->katlexvendorslu->open();
             r.dm->TRImportlu->open();
             r.goToLink("ABC123-00001");
             r.dm->katlex->deleteRow();
             r.goToVendorLink("ZENITH");
             r.dm->katlexvendors->edit();
             r.dm->katlexvendors->field("TSvendor").setString("4711");
         },
         nullptr, [](LinkRules& r) {
             EXPECT_TRUE(r.dm->TRImportlu->active());
             EXPECT_TRUE(r.dm->katlexvendorslu->active());
         }},
        {"a vendor linked already in another letter case is refused",
         [](LinkRules& r) {
             AutoRec = true; // a link stored unchecked, in the user's spelling
             r.goToVendorLink("ZENITH");
             r.dm->katlexvendors->edit();
             r.dm->katlexvendors->field("TSvendor").setString("abc");
             r.dm->katlexvendors->post();
             AutoRec = false;
             r.goToVendorLink("ACME");
             r.dm->katlexvendors->edit();
             // The host does hold ABC, so the look-up in the vendor master passes and the refusal
             // can only come from the "abc" stored with ZENITH.
             r.dm->katlexvendors->field("TSvendor").setString("ABC");
         },
         "This Vendor is already matched against\nKATLEX Vendor ID ZENITH",
         [](LinkRules& r) { EXPECT_EQ(r.dm->katlexvendors->field("TSvendor").asString(), "       123"); }},
        {"a vendor code one character longer than the host's vendor codes is refused, numeric or not",
         [](LinkRules& r) {
             // Host vendor codes are ten characters wide and numeric ones stand at the right: 4711
             // is stored with six blanks before it. A code of eleven digits cannot be brought into
             // that form, so it is refused like one of eleven letters. The first refusal is caught
             // here because the case can compare one message only.
             r.goToVendorLink("ZENITH");
             r.dm->katlexvendors->edit();
             try {
                 r.dm->katlexvendors->field("TSvendor").setString("12345678901");
                 ADD_FAILURE() << "a numeric code accepted";
             } catch (const Error&) {
             }
             r.dm->katlexvendors->field("TSvendor").setString("ABCDEFGHIJK");
         },
         "The vendor code \"ABCDEFGHIJK\" has 11 characters; the host's vendor codes hold at most 10. Nothing was changed.",
         [](LinkRules& r) { EXPECT_EQ(r.dm->katlexvendors->field("TSvendor").asString(), ""); }},
        {"a vendor the host does not hold is refused",
         [](LinkRules& r) { r.goToVendorLink("ZENITH"); r.dm->katlexvendors->edit(); r.dm->katlexvendors->field("TSvendor").setString("999"); },
         "This vendor Does not exist in Timberline.", [](LinkRules& r) { EXPECT_EQ(r.dm->katlexvendors->field("TSvendor").asString(), ""); }},
        {"a vendor another manufacturer uses is refused with its name",
         [](LinkRules& r) { r.goToVendorLink("ZENITH"); r.dm->katlexvendors->edit(); r.dm->katlexvendors->field("TSvendor").setString("123"); },
         "This Vendor is already matched against\nKATLEX Vendor ID ACME", nullptr},
        {"an automatic reconciliation stores a vendor code unchecked",
         [](LinkRules& r) { AutoRec = true; r.goToVendorLink("ZENITH"); r.dm->katlexvendors->edit(); r.dm->katlexvendors->field("TSvendor").setString("999"); r.dm->katlexvendors->post(); },
         nullptr, [](LinkRules& r) { r.goToVendorLink("ZENITH"); EXPECT_EQ(r.dm->katlexvendors->field("TSvendor").asString(), "       999"); }},
        {"clearing every field of a vendor link removes it",
         [](LinkRules& r) {
             r.goToVendorLink("ZENITH");
             db::Table& t = *r.dm->katlexvendors;
             t.edit();
             for (const char* f : {"katlexven", "altven1"})
                 t.field(f).clear();
             t.post();
         },
         nullptr, [](LinkRules& r) { EXPECT_EQ(r.dm->katlexvendors->recordCount(), 1); }},
        {"a 35-character manufacturer name is stored as its first 10",
         [](LinkRules& r) { r.goToVendorLink("ZENITH"); r.dm->katlexvendors->edit(); r.dm->katlexvendors->field("katlexven").setString("Northern Lights Electrical Supplies"); r.dm->katlexvendors->post(); },
         nullptr, [](LinkRules& r) { EXPECT_TRUE(r.goToVendorLink("Northern L")); }},
    };
    // Every case gets a company of its own, so the order of the cases does not matter. The
    // framework has already run SetUp once, which is why the loop begins with TearDown.
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The null test has to come first, because the next branch reads the first character of
        // the message.
        if (!c.message) {
            EXPECT_NO_THROW(c.action(*this));
        } else if (!*c.message) {
            EXPECT_THROW(c.action(*this), SilentAbort);
        } else {
            try {
                c.action(*this);
                ADD_FAILURE() << "accepted";
            } catch (const Error& e) {
                // The whole text must match, so a changed word, number or line break in a rule's
                // message fails its case.
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
        if (c.check)
            c.check(*this);
    }
}

// Sorts by name first and then by code. ABC Electric leads the one order and vendor 123 the other,
// so the second call is seen to re-sort the rows.
TEST_F(LinkRules, TheVendorListSortsByCodeOrName)
{
    dm->Cdsven.setIndexFieldNames("VNAME");
    std::vector<std::string> names;
    for (const auto& row : dm->Cdsven.rows())
        names.push_back(row.VNAME);
    EXPECT_EQ(names, (std::vector<std::string>{"ABC Electric", "Acme Supply", "Zenith Pipe"}));
    dm->Cdsven.setIndexFieldNames("VENDOR");
    // Codes are compared with their leading blanks: "       123" has a blank where "      4711"
    // has its 4, so 123 comes first.
    EXPECT_EQ(dm->Cdsven.rows().front().VENDOR, "       123");
    EXPECT_EQ(dm->Cdsven.Fields[1].DisplayLabel, "NAME");
    // A field outside the two sort orders is refused with an error; the list does not silently
    // keep its old order.
    EXPECT_THROW(dm->Cdsven.setIndexFieldNames("VCITY"), Error);
}

} // namespace
} // namespace pond::data
