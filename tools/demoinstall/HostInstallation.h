#pragma once
// Lays a host installation into the current Wine prefix (or Windows machine): the host's registry key,
// its system folder with TS.INI, its shared folder with the core library stand-in and the settings
// file that describes the installation, and the company data folder. Tests lay a fresh one each.
#include <functional>
#include "data/StoreBuilder.h"

#include <optional>
#include <string>
#include <vector>

namespace pond::db {
class Database;
}

namespace pond::tools {

struct HostInstallation {
    std::string systemDir;  // "System Directory"; empty writes no such value
    std::string sharedDir;  // "Shared Directory"; empty writes no such value
    std::string companyDir; // created when missing
    bool writeHostKey = true;

    std::optional<std::string> tsIni;    // text of TS.INI in the system folder
    std::optional<std::string> tsWinIni; // text of TSWIN.INI in the company folder
    std::string coreLibrary;             // core library to copy into the shared folder; empty: none
    std::string coreSettings;            // text of the core library's tsxcore.ini

    // The add-on as the host installs it: its DLL in the shared folder (with the console program for
    // scheduled runs when one lies beside the DLL given), the private store's archive in
    // the system folder's MISC, the help file and popup topics in WINHELP. Empty: not installed.
    std::string addOnLibrary;
    std::string storeArchive;
    std::string helpFolder;
    std::string sessionAccessCode; // the installation's access code for the host session object

    // The host's own databases in the company folder: the PO/IV tables in "RODEData" and the AP
    // vendor master, with its dictionary under the system folder's "ddf". Off: none are written.
    // Laying them down again replaces the rows of an earlier installation.
    using Vendor = data::VendorName; // the code as the host stores it, right-aligned when numeric
    bool hostDatabases = false;
    std::vector<Vendor> vendors;
    // Writes further rows into the new, empty tables (the PO/IV database, the AP database), after
    // `vendors`; all in one long run per database.
    std::function<void(db::Database& inventory, db::Database& payables)> fillHostDatabases;

    // Raises pond::Error naming what could not be written.
    void layDown() const;

private:
    void layDownHostDatabases() const;
};

// Removes "Software\Timberline\General" (and the empty parent) from HKEY_LOCAL_MACHINE.
void removeHostKey();

// The folder of the running program, with a trailing backslash.
std::string programFolder();

// The add-on's built files beside the programs, as `layDown` installs them.
void addBuiltAddOn(HostInstallation& host);

enum class CoreLibraryVariant { Complete, WithoutSectionDefinitions };
// The built stand-in core library, which the build puts beside the programs.
std::string standInCoreLibrary(CoreLibraryVariant variant = CoreLibraryVariant::Complete);

// The demo company's host: job 4-3-3, cost code 3-3-3, general ledger 2/0/0/6/2 and captions.
std::string demoCoreSettings();

void writeTextFile(const std::string& path, const std::string& text); // CR LF line ends as given
void createFolders(const std::string& path);

} // namespace pond::tools
