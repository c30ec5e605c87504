#pragma once
// A small host company of its own for each test: the host's system folder with the AP dictionary
// under "ddf", the PO/IV database in "RODEData", the private store in "PVData/TRData" and the
// vendor master in the company folder, as the host and the first start leave them.
#include "data/DataModule.h"
#include "data/StoreBuilder.h"
#include "data/Tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pond::data::test {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string separator()
{
#ifdef _WIN32
    return "\\";
#else
    return "/";
#endif
}

class TempFolder {
public:
    TempFolder()
    {
        static std::atomic<int> counter{0};
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = fs::temp_directory_path() / ("pond-data-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        fs::create_directories(root_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // With a trailing separator.
    std::string path(const std::string& relative = "") const { return root_.string() + separator() + relative; }

private:
    fs::path root_;
};

using Vendor = VendorName;

class Company {
public:
    explicit Company(const std::string& folder, const std::vector<Vendor>& vendors = {{"       123", "Acme Supply"},
                                                                                    {"ABC", "ABC Electric"},
                                                                                    {"      4711", "Zenith Pipe"}})
        : location(folder)
    {
        writeDictionary(location + "RODEData", hostInventoryTables());
        createTables(location + "RODEData", location + "RODEData");
        writeDictionary(location + "PVData" + separator() + "TRData", privateTables());
        createTables(location + "PVData" + separator() + "TRData", location + "PVData" + separator() + "TRData");
        writeDictionary(systemDdf(), hostPayablesTables(), true);
        createTables(systemDdf(), location);
        db::Database payables(db::AliasFolders{systemDdf(), location});
        appendVendors(payables, vendors);
    }

    std::string systemDir() const { return location + "System"; }
    std::string systemDdf() const { return systemDir() + separator() + "ddf"; }

    DataModuleEnvironment environment(db::AliasStore& aliases, std::vector<std::string>* dataSources = nullptr) const
    {
        // The ODBC data sources are recorded here; the Wine tests register them for real.
        DataModuleEnvironment environment{location, systemDir(), &aliases, {}};
        environment.registerDataSource = [dataSources](std::string_view source, std::string_view engine) {
            if (dataSources)
                dataSources->push_back(std::string(source) + "=" + std::string(engine));
        };
        return environment;
    }

    std::string location; // with a trailing separator
};

// Where the stores of the test company live in this test program: its SQLite files (the default,
// tests/data/CompanyStoresOnFiles.cpp), or a database server, when tests/odbc builds the same tests
// for the server. Called before the data module starts and after it is freed.
void placeCompanyStores(const Company& company);
void releaseCompanyStores();

} // namespace pond::data::test
