// Where the stores live: the installation's setting, its refusals, and its stored passwords.
#include "data/StoreSetting.h"

#include "platform/core/Errors.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/win/ProtectedData.h"

#include <windows.h>
#endif

namespace pond::data {
namespace {

using Engine = db::StoreLocation::Engine;

// Covers the three forms an entry can take: a connection without a password, one with its own, and
// the word "Files". The lookups use another letter case than the entries, since store names are
// matched without regard to case.
TEST(StoreSetting, NamesMapToTheirStoresAndEveryOtherNameKeepsItsFiles) {
    std::vector<StoreSettingEntry> entries;
    entries.push_back({"PACDATA", "DSN=company_host", std::nullopt});
    // The blanks at both ends are deliberate: the connection must come back without them, while
    // the one inside the driver's name stays.
    entries.push_back({"PKatlexData", " Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5433;Database=pond ", "kept"});
    entries.push_back({"PACOFFDATA", "Files", std::nullopt});
    db::StoreLocations locations = storeLocationsFrom(entries, "session secret");

    db::StoreLocation host = locations.locationOf("pacdata");
    EXPECT_EQ(host.engine, Engine::Odbc);
    EXPECT_EQ(host.connection, "DSN=company_host");
    EXPECT_EQ(host.password, "session secret"); // no stored password: the caller's
    db::StoreLocation own = locations.locationOf("PKATLEXDATA");
    EXPECT_EQ(own.connection, "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5433;Database=pond");
    EXPECT_EQ(own.password, "kept");
    // "Files" and a name with no entry give the same answer, a store that is not on a server.
    EXPECT_FALSE(locations.onServer("PACOFFDATA"));
    EXPECT_FALSE(locations.onServer("Unnamed"));
    EXPECT_TRUE(storeLocationsFrom({}, "x").empty());
}

// Each entry must be refused with an Error whose text contains the case's phrase. The second
// password case has blanks around the key and the equals sign, and it follows a braced value with
// a semicolon in it.
TEST(StoreSetting, RefusesWhatCouldLeakAPasswordOrNameNoStore) {
    struct Case {
        const char* name;
        const char* store;
        const char* said;
    } cases[] = {
        {"PACDATA", "DSN=host;UID=pond;PWD=secret", "holds a password in the clear"},
        {"PACDATA", "Driver={A;B};Server=s; password = secret", "holds a password in the clear"},
        {"PACDATA", "   ", "names no data source"},
        {"", "DSN=host", "does not name an engine database"},
        {"a\\b", "DSN=host", "does not name an engine database"},
    };
    for (const Case& c : cases) {
        std::vector<StoreSettingEntry> entries;
        entries.push_back({c.name, c.store, std::nullopt});
        try {
            storeLocationsFrom(entries, "");
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // cases still run.
            ADD_FAILURE() << c.store;
        } catch (const Error& error) {
            std::string what = error.what();
            EXPECT_NE(what.find(c.said), std::string::npos) << what;
            // The message may name the entry but must not repeat the password, which is "secret"
            // in the cases that hold one.
            EXPECT_EQ(what.find("secret"), std::string::npos) << what;
        }
    }
    // Two spellings of one name are a duplicate and refused, so neither connection silently wins.
    std::vector<StoreSettingEntry> twice;
    twice.push_back({"PACDATA", "DSN=a", std::nullopt});
    twice.push_back({"pacdata", "DSN=b", std::nullopt});
    EXPECT_THROW(storeLocationsFrom(twice, ""), Error);
    // A brace-quoted value may hold what looks like a password key without being one.
    std::vector<StoreSettingEntry> quoted;
    // The semicolon inside the braces does not end the value, so PWD=Driver is part of the
    // driver's name and the entry is accepted.
    quoted.push_back({"PACDATA", "Driver={Odd;PWD=Driver};Server=s", std::nullopt});
    EXPECT_TRUE(storeLocationsFrom(quoted, "").onServer("PACDATA"));
}

#ifdef _WIN32
// The setting under HKEY_LOCAL_MACHINE, removed again whatever the test does.
class InstalledSetting : public ::testing::Test {
protected:
    void SetUp() override {
        // Creating a key under HKEY_LOCAL_MACHINE normally needs administrator rights, so without
        // them the fixture fails here and the test body is not run.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kStoreSettingKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                  nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(key_);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kStoreSettingKey);
        // The store locations are shared by the whole process, so what a test has read in must not
        // remain for the next one.
        db::installationStores().clear();
    }
    void setString(const char* name, const std::string& value) {
        ASSERT_EQ(RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
    }
    // Unlike setString it adds no terminating zero: the bytes are stored exactly as given.
    void setBinary(const char* name, const std::vector<unsigned char>& bytes) {
        ASSERT_EQ(RegSetValueExA(key_, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }
    HKEY key_ = nullptr;
};

// A password lies beside its store in a value called by the store's name plus " Password". A good
// setting is read first, so that the two refused ones that follow can be shown to leave it in
// force.
TEST_F(InstalledSetting, AProtectedPasswordIsReadBackAndNeverStoredInTheClear) {
    std::vector<unsigned char> bytes = win::protectSecret("s3cret-Pw");
    std::string stored(bytes.begin(), bytes.end());
    EXPECT_EQ(stored.find("s3cret-Pw"), std::string::npos);
    setString("PACDATA", "DSN=company_host");
    setBinary("PACDATA Password", bytes);
    setString("PACOFFDATA", "DSN=company_payables");
    // The argument stands in for a missing password value: PACOFFDATA has none and gets "session
    // pw", while PACDATA keeps its own.
    readStoreSetting("session pw");
    EXPECT_EQ(db::installationStores().locationOf("PACDATA").password, "s3cret-Pw");
    EXPECT_EQ(db::installationStores().locationOf("PACOFFDATA").password, "session pw");
    EXPECT_FALSE(db::installationStores().onServer("PKatlexData"));

    // Bytes that were never protected, or a password written as text, are refused and change nothing.
    setBinary("PACDATA Password", std::vector<unsigned char>{'s', '3', 'c', 'r', 'e', 't'});
    EXPECT_THROW(readStoreSetting(""), Error);
    // Writes over the same value, which changes its type from REG_BINARY to REG_SZ. That type
    // marks the password as plain text.
    setString("PACDATA Password", "plain");
    try {
        readStoreSetting("");
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("in the clear"), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find("plain"), std::string::npos) << error.what();
    }
    // Still the password from the first reading, so a refused setting does not replace the
    // locations, even in part.
    EXPECT_EQ(db::installationStores().locationOf("PACDATA").password, "s3cret-Pw");
}

TEST_F(InstalledSetting, WithoutTheKeyEveryStoreIsItsFiles) {
    RegCloseKey(key_);
    // Keeps TearDown from closing the same handle a second time.
    key_ = nullptr;
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kStoreSettingKey);
    // A location from before the reading: it must be gone afterwards, so a missing key empties the
    // locations and does not just add nothing.
    db::installationStores().setLocation("PACDATA", {Engine::Odbc, "DSN=old"});
    readStoreSetting("pw");
    EXPECT_TRUE(db::installationStores().empty());
}
#endif

} // namespace
} // namespace pond::data
