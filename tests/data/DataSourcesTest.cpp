// The data sources go through the real ODBC installer of the prefix and the stand-in driver setup.
#include "data/DataSources.h"
#include "platform/win/Registry.h"
#include "tests/support/TestSupport.h"
#include "tools/odbcdriver/StandInDriver.h"

#include <windows.h>
#include <odbcinst.h>

#include <gtest/gtest.h>

namespace pond::data {
namespace {

using win::RegistryKey;

// This path is used under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. A source has a subkey of
// its own name here and an entry in the "ODBC Data Sources" subkey.
const char* const kOdbcIni = "Software\\ODBC\\ODBC.INI";

struct Source {
    const char* name;
    const char* engineName;
};
// The order counts: the first test registers the sources in this sequence and expects the driver's
// setup requests in the same one.
const Source kSources[] = {{"PTSData", "PACData"}, {"Ptrdata", "PKatlexData"}, {"PACOffData", "PACOffData"}};

void setLocalMachineValue(const std::string& path, const char* name, const char* value)
{
    HKEY key = nullptr;
    // A failed assertion in a helper leaves the helper but not the test, so a denied write is
    // reported here while the calling test goes on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of REG_SZ data includes the terminating zero, hence the added one: "OldCompany" is
    // written as 11 bytes.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(key);
}

// Wipes the name from both roots, since a source may be a user or a system one and its list entry
// may lie under either. The results are ignored, so a name that was not there is no error.
void forgetDataSource(const std::string& name)
{
    RegistryKey::deleteCurrentUserTree(std::string(kOdbcIni) + "\\" + name);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kOdbcIni) + "\\" + name).c_str());
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY list = nullptr;
        // The list is opened and not created, so a root without one stays without one.
        if (RegOpenKeyExA(root, (std::string(kOdbcIni) + "\\ODBC Data Sources").c_str(), 0, KEY_SET_VALUE, &list) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(list, name.c_str());
            RegCloseKey(list);
        }
    }
}

// The data source's list entry: Windows keeps a user source's under HKEY_CURRENT_USER, Wine under
// HKEY_LOCAL_MACHINE.
std::optional<std::string> listedDriver(const std::string& name)
{
    std::string list = std::string(kOdbcIni) + "\\ODBC Data Sources";
    // The user's entry wins when both roots list the name.
    if (auto value = RegistryKey::openCurrentUser(list).readString(name))
        return value;
    RegistryKey machine = RegistryKey::openLocalMachine(list);
    return machine ? machine.readString(name) : std::nullopt;
}

class DataSources : public ::testing::Test {
protected:
    // Clears the sources before the test as well as after it, because a run that broke off may
    // have left some behind. The request log is emptied last, so the text a test compares begins
    // with that test's own first request.
    void SetUp() override
    {
        for (const Source& source : kSources)
            forgetDataSource(source.name);
        tools::registerOdbcDriver(kEngineOdbcDriver, tools::standInOdbcSetupLibrary());
        tools::clearOdbcSetupRequests();
    }
    void TearDown() override
    {
        for (const Source& source : kSources)
            forgetDataSource(source.name);
        tools::removeOdbcDriver(kEngineOdbcDriver);
        tools::clearOdbcSetupRequests();
    }

    RegistryKey userSource(const std::string& name) { return RegistryKey::openCurrentUser(std::string(kOdbcIni) + "\\" + name); }

    // Must stand before capture, which is built from it: members are constructed in this order and
    // destroyed in reverse.
    test::RecordedMessages shown;
    ScopedMessages capture{shown};
};

TEST_F(DataSources, EachSourceBecomesAUserDataSourceOfTheEngineDriverPointingAtItsEngineName)
{
    // A source left by an earlier start with another engine name and an attribute of its own.
    ASSERT_TRUE(SQLConfigDataSource(nullptr, ODBC_ADD_DSN, kEngineOdbcDriver,
                                    dataSourceAttributes("Ptrdata", "Stale").c_str()));

    for (const Source& source : kSources)
        registerDataSource(source.name, source.engineName);

    EXPECT_TRUE(shown.notes.empty());
    // The installer asks the driver's setup to remove the system source (as its own remove request
    // in system mode), then to add the user one.
    EXPECT_EQ(tools::odbcSetupRequests(), "1 user Ptrdata\n"
                                          "3 system PTSData\n1 user PTSData\n"
                                          "3 system Ptrdata\n1 user Ptrdata\n"
                                          "3 system PACOffData\n1 user PACOffData\n");
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        RegistryKey key = userSource(source.name);
        ASSERT_TRUE(key);
        // For Ptrdata this also proves the replacement: the value must be "PKatlexData" and not
        // the earlier "Stale".
        EXPECT_EQ(key.readString("DBQ"), source.engineName);
        EXPECT_EQ(key.readString("DESCRIPTION"), "DSN used by Norvane for TS");
        // A missing value would compare unequal to "", so these three must exist and be empty.
        EXPECT_EQ(key.readString("SERVER"), "");
        EXPECT_EQ(key.readString("UID"), "");
        EXPECT_EQ(key.readString("PWD"), "");
        EXPECT_EQ(listedDriver(source.name), kEngineOdbcDriver);
    }
}

TEST_F(DataSources, ASystemDataSourceOfTheSameNameIsRemovedAndTheUserOneTakesItsPlace)
{
    // As the ODBC administrator leaves a system data source.
    std::string system = std::string(kOdbcIni) + "\\PTSData";
    setLocalMachineValue(std::string(kOdbcIni) + "\\ODBC Data Sources", "PTSData", kEngineOdbcDriver);
    setLocalMachineValue(system, "Driver", "C:\\old\\w3odbcei.dll");
    setLocalMachineValue(system, "DBQ", "OldCompany");

    registerDataSource("PTSData", "PACData");

    EXPECT_TRUE(shown.notes.empty());
    EXPECT_EQ(tools::odbcSetupRequests(), "3 system PTSData\n1 user PTSData\n");
    RegistryKey machine = RegistryKey::openLocalMachine(system);
    // Either outcome is accepted, a machine key that is gone or one that is still there, as long
    // as the old values are not in it. The Driver check also passes when that value is missing.
    if (machine) {
        EXPECT_EQ(machine.readString("DBQ"), std::nullopt);
        EXPECT_NE(machine.readString("Driver"), "C:\\old\\w3odbcei.dll");
    }
    EXPECT_EQ(userSource("PTSData").readString("DBQ"), "PACData");
    EXPECT_EQ(listedDriver("PTSData"), kEngineOdbcDriver);
}

TEST_F(DataSources, WithoutTheDriverInstalledTheUserIsToldOncePerSourceAndStartUpGoesOn)
{
    // Undoes the registration SetUp has just made.
    tools::removeOdbcDriver(kEngineOdbcDriver);

    for (const Source& source : kSources)
        EXPECT_NO_THROW(registerDataSource(source.name, source.engineName));

    // One note for each of the three sources and no error message: the failure is told to the user
    // and does not leave registerDataSource as an exception.
    EXPECT_EQ(shown.notes, std::vector<std::string>(3, "Could not create the DSN - try restarting the application"));
    EXPECT_TRUE(shown.errors.empty());
    // A failed registration must not leave a user key behind either.
    for (const Source& source : kSources)
        EXPECT_FALSE(userSource(source.name)) << source.name;
}

} // namespace
} // namespace pond::data
