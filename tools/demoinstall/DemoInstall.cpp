// pondrick-demo-install [root] [--server CONNECTION]: lays the demo host installation below root
// (default C:\Timberline) in the current Wine prefix and prints where everything went. The demo
// company's host tables are filled with the invented items, vendors and supplier items of
// DemoCompany.h; installing again puts them back as they were. With --server the host's tables and
// the private store are on the database server of that ODBC connection ("DSN=..."), reached with
// the password in PONDRICK_PASSWORD, and the installation's store setting points there.
#include "DemoCompany.h"
#include "HostInstallation.h"

#include "data/DataSources.h"
#include "platform/core/Errors.h"
#include "tools/catalogapp/CatalogInstall.h"
#include "tools/odbcdriver/StandInDriver.h"

#include <windows.h>

#include "platform/db/odbc/OdbcStore.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <exception>

int main(int argc, char** argv)
{
    using namespace pond::tools;
    std::string root = "C:\\Timberline";
    std::optional<pond::db::StoreLocation> server;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc) {
            const char* password = std::getenv("PONDRICK_PASSWORD");
            server.emplace(pond::db::StoreLocation::Engine::Odbc, argv[++i], password ? password : "");
        } else {
            root = arg;
        }
    }
    if (!root.empty() && root.back() == '\\')
        root.pop_back();
    HostInstallation host;
    host.systemDir = root + "\\System";
    host.sharedDir = root + "\\Shared";
    host.companyDir = root + "\\Data\\Demo\\";
    host.tsIni = "[General]\r\nPreferences Storage=1\r\nDate Style=4\r\n";
    host.coreLibrary = standInCoreLibrary();
    host.coreSettings = demoCoreSettings();
    addBuiltAddOn(host);
    host.sessionAccessCode = "4c81e2d7-03b9-4f5e-a6d2-98b7c0e15d64";
    host.hostDatabases = true;
    if (server) {
        pond::db::odbc::useServerBackend();
        host.server = server;
    }
    const DemoCompany company = generateDemoCompany();
    host.fillHostDatabases = [&company](pond::db::Database& inventory, pond::db::Database& payables) {
        writeDemoCompany(company, inventory, payables);
    };
    try {
        host.layDown();
        // The engine's ODBC driver, so the add-on's data sources can be created at its start.
        std::string engineFolder = root + "\\Engine\\";
        createFolders(engineFolder);
        std::string driver = engineFolder + "odbcsetup-standin.dll";
        if (!CopyFileA(standInOdbcSetupLibrary().c_str(), driver.c_str(), FALSE))
            throw pond::Error("Could not copy the ODBC driver setup to " + driver);
        registerOdbcDriver(pond::data::kEngineOdbcDriver, driver);
        // The three catalog products, each with its INI file in the Windows folder.
        CatalogInstallation catalogs;
        catalogs.root = root + "\\Katlex";
        catalogs.layDown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo installation failed: %s\n", e.what());
        return 1;
    }
    std::printf("host system folder: %s\nhost shared folder: %s\ncompany data folder: %s\n"
                "catalog products: %s\\Katlex\n",
                host.systemDir.c_str(), host.sharedDir.c_str(), host.companyDir.c_str(), root.c_str());
    std::printf("demo company: %zu item classes, %zu items, %zu vendors, %zu supplier items\n", company.classes.size(),
                company.items.size(), company.vendors.size(), company.supplierItems.size());
    if (server)
        std::printf("host tables and private store on the database server: %s\n", server->connection.c_str());
    return 0;
}
