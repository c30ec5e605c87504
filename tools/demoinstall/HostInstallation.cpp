/*
 * Builds a host installation on the machine from the fields of a HostInstallation. layDown clears
 * the registry keys first, then writes registry values, folders, settings files and copies of the
 * built libraries, and finishes with the company's databases. Those databases lie either in files
 * or on a server, and both paths end in the same filling step. Steps that fail with an exception
 * leave the earlier ones in place; nothing is rolled back here. The functions at the end supply
 * the inputs: built files beside the running program and a sample settings text.
 */
#include "HostInstallation.h"

#include "data/StoreBuilder.h"
#include "data/StoreSetting.h"
#include "data/Tables.h"
#include "hostenv/HostKey.h"
#include "platform/db/odbc/OdbcStore.h"
#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/db/Table.h"
#include "platform/win/OsError.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>

namespace pond::tools {

namespace {

using hostenv::kHostRegistryKey;

void setValue(HKEY key, const char* name, const std::string& value)
{
    // REG_SZ data counts its terminating null, hence size() + 1: "C:\TS" is written as 6 bytes.
    LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
    if (rc != ERROR_SUCCESS)
        throw Error(std::string("Could not write the host registry value ") + name);
}

void copyFile(const std::string& from, const std::string& to)
{
    // FALSE lets the copy replace an existing file, so an installation can be laid over an earlier
    // one.
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE))
        throw Error("Could not copy " + from + " to " + to + ": " + win::systemErrorText(GetLastError()));
}

// An empty path stays empty instead of becoming "\", which would mean the root of the current
// drive. "C:\TS" becomes "C:\TS\", and a path that already ends in a backslash is unchanged.
std::string withBackslash(const std::string& path)
{
    return path.empty() || path.back() == '\\' ? path : path + "\\";
}

// The data files of `tables` in `folder`, with the journal files SQLite keeps beside them.
void removeDataFiles(const std::string& folder, const std::vector<db::TableDef>& tables)
{
    // The journals must go with their data file: SQLite could otherwise apply a leftover one to a
    // new database of the same name.
    for (const db::TableDef& table : tables)
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            std::string path = withBackslash(folder) + table.file + suffix;
            if (DeleteFileA(path.c_str()))
                continue;
            DWORD error = GetLastError();
            // A missing file or folder is the normal case on a first installation. Other errors,
            // such as a file still held open, stop the run before new tables are mixed with old
            // rows.
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
                throw Error("Could not remove " + path + ": " + win::systemErrorText(error));
        }
}

} // namespace

void createFolders(const std::string& path)
{
    // Creates missing parent folders too, and needs an absolute path. A folder that already exists
    // counts as success.
    int rc = SHCreateDirectoryExA(nullptr, path.c_str(), nullptr);
    if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS && rc != ERROR_FILE_EXISTS)
        throw Error("Could not create the folder " + path);
}

void writeTextFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps the caller's line ends; text mode would turn each CR LF into CR CR LF.
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        throw Error("Could not write " + path);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

void removeHostKey()
{
    // The results are ignored because the key may not exist. The parent goes second, since
    // RegDeleteKeyA refuses a key that still has subkeys; a parent holding other keys therefore
    // stays.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kHostRegistryKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Timberline");
}

void HostInstallation::layDown() const
{
    // Done even when writeHostKey is false, which is how a machine without the host's key is
    // produced. It also keeps a value of an earlier installation from surviving where its field is
    // now empty.
    removeHostKey();
    if (writeHostKey) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kHostRegistryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            throw Error("Could not create the host registry key");
        // HKEY has no destructor, so the handle is closed by hand before the exception goes on.
        try {
            if (!systemDir.empty())
                setValue(key, "System Directory", systemDir);
            if (!sharedDir.empty())
                setValue(key, "Shared Directory", sharedDir);
        } catch (...) {
            RegCloseKey(key);
            throw;
        }
        RegCloseKey(key);
    }
    if (!systemDir.empty()) {
        createFolders(systemDir);
        if (tsIni)
            writeTextFile(withBackslash(systemDir) + "TS.INI", *tsIni);
    }
    if (!sharedDir.empty()) {
        createFolders(sharedDir);
        if (!coreLibrary.empty()) {
            copyFile(coreLibrary, withBackslash(sharedDir) + "tsxCore.dll");
            writeTextFile(withBackslash(sharedDir) + "tsxcore.ini", coreSettings);
        }
    }
    if (!addOnLibrary.empty()) {
        // Relies on the block above having created sharedDir, so addOnLibrary is only useful
        // together with it.
        copyFile(addOnLibrary, withBackslash(sharedDir) + "Pondrick.dll");
        // The console program for scheduled runs goes beside the DLL, as the package puts it.
        const std::string console = addOnLibrary.substr(0, addOnLibrary.find_last_of('\\') + 1) + "pondrick-push.exe";
        // The console program is optional: without it the DLL is installed alone. For
        // "C:\out\Pondrick.dll" the file looked for is "C:\out\pondrick-push.exe".
        if (fileExists(console))
            copyFile(console, withBackslash(sharedDir) + "pondrick-push.exe");
    }
    if (!storeArchive.empty()) {
        // The add-on's own folder: trade files, update item lists, the update logs.
        createFolders(withBackslash(systemDir) + "Pondrick");
        createFolders(withBackslash(systemDir) + "MISC");
        copyFile(storeArchive, withBackslash(systemDir) + "MISC\\TREpdata.epd");
    }
    // Both help files must exist in helpFolder; a missing one ends layDown with an exception.
    if (!helpFolder.empty()) {
        createFolders(withBackslash(systemDir) + "WINHELP");
        copyFile(withBackslash(helpFolder) + "Pond.chm", withBackslash(systemDir) + "WINHELP\\Pond.chm");
        copyFile(withBackslash(helpFolder) + "CSHelp.txt", withBackslash(systemDir) + "WINHELP\\CSHelp.txt");
    }
    // Removed whether or not a code is given, so an empty sessionAccessCode means no code rather
    // than the previous one.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Norvane\\Pondrick");
    if (!sessionAccessCode.empty()) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Norvane\\Pondrick", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            throw Error("Could not create the add-on's registry key");
        try {
            setValue(key, "Session Access Code", sessionAccessCode);
        } catch (...) {
            RegCloseKey(key);
            throw;
        }
        RegCloseKey(key);
    }
    if (!companyDir.empty()) {
        createFolders(companyDir);
        if (tsWinIni)
            writeTextFile(withBackslash(companyDir) + "TSWIN.INI", *tsWinIni);
        // systemDir is required as well, because the payables dictionary is written beneath it.
        if (hostDatabases && !systemDir.empty())
            layDownHostDatabases();
    }
}

// The installation's store setting: the engine database names of the PO/IV tables, the AP tables and
// the private store, all on the server.
static void writeStoreSetting(const std::string& connection)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, data::kStoreSettingKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        throw Error("Could not create the store setting's registry key");
    try {
        // All three names get the same connection string. They must match the names by which
        // programs ask for a store's location, as the launcher does with "PACData" and
        // "PKatlexData".
        for (const char* name : {"PACData", "PACOffData", "PKatlexData"})
            setValue(key, name, connection);
    } catch (...) {
        RegCloseKey(key);
        throw;
    }
    RegCloseKey(key);
}

// Replaces the databases in a fixed order: old files out, dictionaries in, empty tables created,
// then rows. It expects companyDir and systemDir to be set, which layDown checks before calling.
void HostInstallation::layDownHostDatabases() const
{
    std::string company = withBackslash(companyDir);
    std::string inventoryFolder = company + "RODEData";
    // Old data files are removed in server mode too, so rows of an earlier file-based installation
    // do not linger in the folder.
    removeDataFiles(inventoryFolder, data::hostInventoryTables());
    data::writeDictionary(ansiPath(inventoryFolder), data::hostInventoryTables());
    // The payables split their folders: the dictionary goes under the system folder, the data into
    // the company folder. The inventory keeps both in "RODEData".
    std::string payablesDictionary = withBackslash(systemDir) + "ddf";
    removeDataFiles(company, data::hostPayablesTables());
    data::writeDictionary(ansiPath(payablesDictionary), data::hostPayablesTables(), true);
    if (!server) {
        data::createTables(ansiPath(inventoryFolder), ansiPath(inventoryFolder));
        data::createTables(ansiPath(payablesDictionary), ansiPath(company));
    }
    // Dictionary folder first, data folder second, in the same order as the createTables calls
    // above.
    db::AliasFolders inventoryFolders{ansiPath(inventoryFolder), ansiPath(inventoryFolder)};
    db::AliasFolders payablesFolders{ansiPath(payablesDictionary), ansiPath(company)};
    // Optional because they are opened only in server mode, and declared out here because the
    // references below must outlive the if block.
    std::optional<db::Database> inventoryOnServer, payablesOnServer;
    if (server) {
        std::vector<db::TableDef> all = data::hostInventoryTables();
        for (auto* more : {&data::hostPayablesTables, &data::privateTables})
            for (db::TableDef& table : (*more)())
                all.push_back(std::move(table));
        std::vector<std::string> names;
        for (const db::TableDef& table : all)
            names.push_back(table.name);
        // The names of all three table groups are dropped before any is created, so the tables
        // start out empty.
        db::odbc::dropServerTables(*server, names);
        inventoryOnServer.emplace(inventoryFolders, *server);
        payablesOnServer.emplace(payablesFolders, *server);
        for (const db::TableDef& table : data::hostInventoryTables())
            inventoryOnServer->createTable(table.name);
        for (const db::TableDef& table : data::hostPayablesTables())
            payablesOnServer->createTable(table.name);
        auto store = db::openServerStore(*server);
        for (const db::TableDef& table : data::privateTables())
            store->createTable(table);
        // Comes after the last table is created; an exception in the steps above skips it.
        writeStoreSetting(server->connection);
    }
    db::Database filesInventory(inventoryFolders);
    db::Database filesPayables(payablesFolders);
    // From here on the code is the same for files and server.
    db::Database& inventory = server ? *inventoryOnServer : filesInventory;
    db::Database& payables = server ? *payablesOnServer : filesPayables;
    // Declared after the databases they work on, so they are destroyed before them, also when
    // filling throws.
    db::LongRun inventoryRun(inventory);
    db::LongRun payablesRun(payables);
    data::appendVendors(payables, vendors);
    // Checked because calling an empty std::function throws. The callback runs after the vendors
    // are in, so its rows may refer to them.
    if (fillHostDatabases)
        fillHostDatabases(inventory, payables);
    // Each database has its own commit, reached only when all rows were written without an
    // exception.
    payablesRun.commit();
    inventoryRun.commit();
}

void addBuiltAddOn(HostInstallation& host)
{
    // Only records paths; layDown does the copying and reports a DLL or help file that is missing.
    host.addOnLibrary = programFolder() + "Pondrick.dll";
    // Without a built archive the field keeps its value; if that is empty, layDown skips the
    // archive and the folders made with it.
    if (fileExists(programFolder() + "TREpdata.epd"))
        host.storeArchive = programFolder() + "TREpdata.epd";
    host.helpFolder = programFolder() + "help";
}

std::string programFolder()
{
    char path[MAX_PATH] = {};
    // A null module means the running executable, so the result does not depend on the current
    // directory.
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string file(path);
    // Keeps the last backslash: "C:\demo\tool.exe" gives "C:\demo\", to which callers append file
    // names directly.
    return file.substr(0, file.find_last_of('\\') + 1);
}

std::string standInCoreLibrary(CoreLibraryVariant variant)
{
    // Both variants carry the same file name and differ by folder, since layDown installs either
    // one as tsxCore.dll.
    return programFolder() +
           (variant == CoreLibraryVariant::Complete ? "tsxcore-full\\tsxCore.dll" : "tsxcore-nosection\\tsxCore.dll");
}

std::string demoCoreSettings()
{
    // Numbered sections give a code's parts, each with its length and the mark that follows it.
    // Code 16 has parts of 4, 3 and 3, as in 1234-567-890. Code 9 lists only parts 1, 4 and 5, as
    // in 12-345678.90; the parts of length 0 are left out.
    return "[Initialize]\r\nResult=0\r\n"
           "[Code 6]\r\nDescription=Vendor\r\nCapitals=1\r\n"
           "[Code 16]\r\nDescription=JOB\r\nCapitals=1\r\n"
           "[Code 16.1]\r\nLength=4\r\nPunctuation=-\r\n"
           "[Code 16.2]\r\nLength=3\r\nPunctuation=-\r\n"
           "[Code 16.3]\r\nLength=3\r\n"
           "[Code 15]\r\nDescription=Extra\r\n"
           "[Code 18]\r\nDescription=COST CODE\r\nCapitals=1\r\n"
           "[Code 18.1]\r\nLength=3\r\nPunctuation=.\r\n"
           "[Code 18.2]\r\nLength=3\r\nPunctuation=.\r\n"
           "[Code 18.3]\r\nLength=3\r\n"
           "[Code 12]\r\nDescription=Category\r\n"
           "[Code 21]\r\nDescription=Change Order\r\n"
           "[Code 69]\r\nDescription=Equipment\r\n"
           "[Code 69.1]\r\nLength=6\r\n"
           "[Code 187]\r\nDescription=Equip Cost Code\r\n"
           "[Code 187.1]\r\nLength=4\r\n"
           "[Code 9.1]\r\nLength=2\r\nPunctuation=-\r\n"
           "[Code 9.4]\r\nLength=6\r\nPunctuation=.\r\n"
           "[Code 9.5]\r\nLength=2\r\n"
           "[Code 103]\r\nDescription=Permits\r\n"
           "[Files]\r\n";
}

} // namespace pond::tools
