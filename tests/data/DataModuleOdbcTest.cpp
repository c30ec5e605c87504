// The data module's start-up against the real ODBC installer of the prefix, the stand-in driver
// setup and the signed-on user's store of engine database names.
#include "CompanyFixture.h"

#include "data/DataSources.h"
#include "platform/win/Registry.h"
#include "tests/support/TestSupport.h"
#include "tools/odbcdriver/StandInDriver.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace pond::data {
namespace {

using win::RegistryKey;

// The two lists pair up by position: the data source Ptrdata at index 1 belongs to the database
// name PKatlexData at index 1. The registry checks of the first test rely on that order.
const char* const kNames[] = {"PACData", "PKatlexData", "PACOffData"};
const char* const kSources[] = {"PTSData", "Ptrdata", "PACOffData"};

// Names and registry keys are stored outside the process, so what one test registers would still
// be there for the next; hence the call both before and after a test. Clearing the recorded setup
// requests lets a test compare the whole record.
void forgetEverything()
{
    db::Session session;
    for (const char* name : kNames)
        if (session.isAlias(name))
            session.deleteAlias(name);
    for (const char* source : kSources) {
        RegistryKey::deleteCurrentUserTree(std::string("Software\\ODBC\\ODBC.INI\\") + source);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string("Software\\ODBC\\ODBC.INI\\") + source).c_str());
    }
    tools::clearOdbcSetupRequests();
}

class DataModuleOdbc : public ::testing::Test {
protected:
    void SetUp() override
    {
        forgetEverything();
        tools::registerOdbcDriver(kEngineOdbcDriver, tools::standInOdbcSetupLibrary());
    }
    void TearDown() override
    {
        // The module goes first, while the names and the driver it was started with still exist.
        FreeDMKATLEX();
        forgetEverything();
        tools::removeOdbcDriver(kEngineOdbcDriver);
    }

    DataModuleEnvironment environmentOf(const test::Company& company)
    {
        // With no alias store and no registration callback given, the module works on the user's
        // own names and the real installer, so the tests read the result back through a plain
        // db::Session.
        return DataModuleEnvironment{company.location, company.systemDir(), nullptr, {}};
    }

    test::TempFolder folder;
    pond::test::RecordedMessages shown;
    // Declared after shown, so it is destroyed before the record it was given.
    ScopedMessages capture{shown};
};

TEST_F(DataModuleOdbc, ASecondStartWithAnotherDataLocationRepointsAllNamesAndDataSources)
{
    test::Company first(folder.path("first\\"));
    test::Company second(folder.path("second\\"));
    // A system data source an old installation left behind.
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\ODBC\\ODBC.INI\\PTSData", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    // 11 bytes are the ten letters of OldCompany and the closing null, which the size of a REG_SZ
    // value has to include.
    RegSetValueExA(key, "DBQ", 0, REG_SZ, reinterpret_cast<const BYTE*>("OldCompany"), 11);
    RegCloseKey(key);

    CreateDMKATLEX(environmentOf(first));
    CreateDMKATLEX(environmentOf(second));

    EXPECT_TRUE(shown.notes.empty());
    db::Session session;
    EXPECT_EQ(session.folders("PACDATA").dataFolder, second.location + "RODEData");
    EXPECT_EQ(session.folders("PKatlexData").dataFolder, second.location + "PVData\\TRData\\");
    EXPECT_EQ(session.folders("PACOFFDATA").dataFolder, second.location);
    const char* engineNames[] = {"PACData", "PKatlexData", "PACOffData"};
    for (int i = 0; i < 3; ++i) {
        RegistryKey source = RegistryKey::openCurrentUser(std::string("Software\\ODBC\\ODBC.INI\\") + kSources[i]);
        EXPECT_EQ(source.readString("DBQ"), engineNames[i]) << kSources[i];
    }
    RegistryKey machine = RegistryKey::openLocalMachine("Software\\ODBC\\ODBC.INI\\PTSData");
    EXPECT_FALSE(machine && machine.readString("DBQ")) << "the system data source stayed";
    // For each source the system request comes before the user request, and the second start
    // repeats all six instead of skipping sources it has met before.
    std::string oneStart = "3 system PTSData\n1 user PTSData\n3 system Ptrdata\n1 user Ptrdata\n"
                           "3 system PACOffData\n1 user PACOffData\n";
    EXPECT_EQ(tools::odbcSetupRequests(), oneStart + oneStart);
    EXPECT_EQ(DMKATLEX->Cdsven.recordCount(), 3u);
}

TEST_F(DataModuleOdbc, WithoutTheDriverEachSourceIsReportedOnceAndStartUpGoesOn)
{
    tools::removeOdbcDriver(kEngineOdbcDriver);
    test::Company company(folder.path());
    CreateDMKATLEX(environmentOf(company));
    // Comparing the whole list proves exactly three notes, one for each source, and no other
    // message.
    EXPECT_EQ(shown.notes, std::vector<std::string>(3, kDataSourceFailure));
    EXPECT_TRUE(DMKATLEX->Vendors->active());
    EXPECT_TRUE(db::Session().isAlias("PKatlexData"));
}

} // namespace
} // namespace pond::data
