/*
 * Puts a driver into the machine-wide ODBC registry and takes it out again, and reads back the
 * calls its setup library noted. Registration lives under HKEY_LOCAL_MACHINE, while the notes are
 * in the current user's hive, so they are seen only by the user under whom ConfigDSN ran.
 * Registering raises an error on failure; removal reports nothing.
 */
#include "StandInDriver.h"

#include "platform/core/Errors.h"
#include "platform/win/Registry.h"
#include "tools/demoinstall/HostInstallation.h"

#include <windows.h>

namespace pond::tools {

namespace {

const char* const kDriversKey = "Software\\ODBC\\ODBCINST.INI";
const char* const kRequestsKey = "Software\\Norvane\\ODBC Setup Stand-in";

void writeValue(const std::string& keyPath, const char* name, const std::string& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        throw Error("Could not create the registry key " + keyPath);
    // The size counts the terminating NUL, as REG_SZ data requires. The result is kept so that the
    // key is closed before any throw.
    LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        throw Error(std::string("Could not write the registry value ") + name + " of " + keyPath);
}

} // namespace

std::string standInOdbcSetupLibrary() { return programFolder() + "odbcsetup-standin.dll"; }

void registerOdbcDriver(const std::string& driverName, const std::string& library)
{
    std::string driverKey = std::string(kDriversKey) + "\\" + driverName;
    writeValue(driverKey, "Driver", library);
    writeValue(driverKey, "Setup", library);
    // The list entry comes last, so a failed write above does not leave a newly listed driver
    // without its library.
    writeValue(std::string(kDriversKey) + "\\ODBC Drivers", driverName.c_str(), "Installed");
}

void removeOdbcDriver(const std::string& driverName)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kDriversKey) + "\\" + driverName).c_str());
    HKEY list = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kDriversKey) + "\\ODBC Drivers").c_str(), 0, KEY_SET_VALUE,
                      &list) == ERROR_SUCCESS) {
        // Other drivers share this list, so only the one value goes, not the key.
        RegDeleteValueA(list, driverName.c_str());
        RegCloseKey(list);
    }
}

std::string odbcSetupRequests()
{
    return win::RegistryKey::openCurrentUser(kRequestsKey).readString("Requests").value_or("");
}

// The "Fault" switch sits in the same key and goes with it, so a test sets it after clearing.
void clearOdbcSetupRequests() { win::RegistryKey::deleteCurrentUserTree(kRequestsKey); }

} // namespace pond::tools
