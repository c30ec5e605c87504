#pragma once
// Where each store of the installation lives: a setting of the installation, read at start-up.
//
// HKEY_LOCAL_MACHINE "Software\Norvane\Pondrick\Stores" holds one string value per engine database
// name whose rows are on a database server ("PACDATA", "PACOFFDATA", "PKatlexData" for the
// private store): the ODBC data source ("DSN=...") or a driver connection string, without a password. A
// name without a value keeps its SQLite files in its data folder (for "PKatlexData", the
// company folder), as does a value "files"; with no key at all nothing changes. The password of a server
// connection is never stored in the clear: a binary value "<name> Password" holds it as Windows
// protects it for the machine (CryptProtectData); without one, the caller's session password is
// used.
#include "platform/db/StoreLocations.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pond::data {

inline constexpr const char* kStoreSettingKey = "Software\\Norvane\\Pondrick\\Stores";
inline constexpr const char* kStorePasswordSuffix = " Password";

// One value of the setting: the engine database name, its store, and its stored password when one
// was read (already unprotected; wiped with the entry).
struct StoreSettingEntry {
    std::string engineName;
    std::string store;
    std::optional<std::string> storedPassword;
    ~StoreSettingEntry();
};

// The locations the entries name. Refuses, with a message naming the value, a name that is empty or
// holds '\' or '/', a name given twice, an empty store, and a connection string that carries a
// password ("PWD=" or "Password=") in the clear.
db::StoreLocations storeLocationsFrom(const std::vector<StoreSettingEntry>& entries, std::string_view sessionPassword);

#ifdef _WIN32
// Reads the setting into db::installationStores(); raises pond::Error as storeLocationsFrom does,
// or when a stored password cannot be read on this machine, leaving the stores as they were.
void readStoreSetting(std::string_view sessionPassword);
#endif

} // namespace pond::data
