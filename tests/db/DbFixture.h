#pragma once
// A throw-away database in a fresh temporary folder: the dictionary of the link store plus one
// table of every field type.
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace pond::db::fixture {

inline const char* const linkStoreFiles = R"(# table      file
TRImport   links.sqlite
KATLEX     links.sqlite
traven     links.sqlite
Sample     sample.sqlite
Required   sample.sqlite
)";

inline const char* const linkStoreFields = R"(# table field type [required]
TRImport UPC        string(12) required
TRImport MfrName    string(35)
TRImport CatNum     string(24)
TRImport ListPrice  float
KATLEX   UseCODE    integer
KATLEX   itemcode   string(20)
KATLEX   katlexcode string(20)
KATLEX   altcode1   string(20)
KATLEX   altcode3   string(30)
traven   TSvendor   string(10)
traven   katlexven  string(10)
traven   altven1    string(10)
Sample   name       string(12)
Sample   price      float
Sample   count      integer
Sample   small      smallint
Sample   method     word
Sample   flag       logical
Sample   day        date
Sample   moment     time
Sample   cost       decimal(15.4)
Required code       string(10) required
Required flag       logical    required
Required count      integer    required
Required method     word       required
Required price      float      required
Required cost       decimal(15.4) required
Required day        date       required
Required note       string(10)
Required extra      integer
)";

inline const char* const linkStoreIndexes = R"(# table index uniqueness case segments
TRImport trimport_0 unique     case   UPC
KATLEX   katlex_0   duplicates case   katlexcode
KATLEX   katlex_1   duplicates nocase itemcode
traven   traven_0   duplicates case   TSvendor
traven   traven_1   duplicates nocase katlexven
traven   traven_2   duplicates case   altven1
Sample   sample_0   duplicates nocase name count
Required required_0 unique     case   code
)";

class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("pond-db-test-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
};

// A database over the link store's dictionary in a fresh folder, its tables laid down and empty,
// its rows where `rows` says (SQLite files in the folder by default).
class DatabaseFixture {
protected:
    explicit DatabaseFixture(StoreLocation rows = {}) : database{AliasFolders{folder.path(), folder.path()}, std::move(rows)} {
        folder.write("FILE.DDF", linkStoreFiles);
        folder.write("FIELD.DDF", linkStoreFields);
        folder.write("INDEX.DDF", linkStoreIndexes);
        for (const char* table : {"TRImport", "KATLEX", "traven", "Sample", "Required"}) {
            database.createTable(table);
            // A server keeps its tables from test to test: each starts empty.
            if (database.location().engine != StoreLocation::Engine::SqliteFiles) {
                Table rows(database, table);
                rows.open();
                while (!rows.isEmpty())
                    rows.deleteRow();
            }
        }
    }

    bool onFiles() const { return database.location().engine == StoreLocation::Engine::SqliteFiles; }

    // Appends one row per list of (field, text) pairs.
    static void appendRow(Table& table, std::initializer_list<std::pair<const char*, std::string>> values) {
        table.append();
        for (const auto& [name, text] : values)
            table.field(name).setString(text);
        table.post();
    }

    TempFolder folder;
    Database database;
};

// One engine the dataset tests run on: its name in the test names, and where it keeps the rows.
struct Backend {
    std::string name;
    StoreLocation location;
};
// SQLite files always; a database server when the test server is there (see serverBackend).
std::vector<Backend> datasetBackends();
// The server backend's case, or nothing when there is no test server to run on. Defined by the
// server backend's tests where they are built, and as nothing elsewhere.
std::optional<Backend> serverBackend();

// Behaviour of SQLite data files themselves: their journal, their locks, what other programs see.
class DbTest : public ::testing::Test, protected DatabaseFixture {};

// Behaviour of the datasets, the same on every backend.
class DatasetTest : public ::testing::TestWithParam<Backend>, protected DatabaseFixture {
protected:
    DatasetTest() : DatabaseFixture(GetParam().location) {}
};

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

} // namespace pond::db::fixture
