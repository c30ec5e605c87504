#pragma once
// A throw-away database in a fresh temporary folder: the dictionary of the link store plus one
// table of every field type.
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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
        for (const char* table : {"TRImport", "KATLEX", "traven", "Sample", "Required"})
            database.createTable(table);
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

// Where one test's rows live on a backend other than SQLite files, and what the test leaves there
// removed again at its end (a server schema of the test's own).
class TestStore {
public:
    virtual ~TestStore() = default;
    virtual StoreLocation location() const = 0;
};

// One engine the dataset tests run on: its name in the test names, and a fresh store per test
// (none: SQLite files in the test's folder). `missing` says why the engine cannot be reached here;
// its tests then skip saying so.
struct Backend {
    std::string name;
    std::function<std::unique_ptr<TestStore>()> freshStore;
    std::string missing;
};
// SQLite files always; a database server where the server backend is built (see serverBackend).
std::vector<Backend> datasetBackends();
// The server backend's case, or nothing where no server backend is built.
std::optional<Backend> serverBackend();

// Behaviour of SQLite data files themselves: their journal, their locks, what other programs see.
class DbTest : public ::testing::Test, protected DatabaseFixture {};

class TestStoreHolder {
protected:
    explicit TestStoreHolder(const Backend& backend)
        : testStore(backend.freshStore && backend.missing.empty() ? backend.freshStore() : nullptr) {}
    StoreLocation rowsLocation() const { return testStore ? testStore->location() : StoreLocation{}; }
    std::unique_ptr<TestStore> testStore; // outlives the database, which its base closes first
};

// Behaviour of the datasets, the same on every backend.
class DatasetTest : public ::testing::TestWithParam<Backend>, protected TestStoreHolder, protected DatabaseFixture {
protected:
    DatasetTest() : TestStoreHolder(GetParam()), DatabaseFixture(rowsLocation()) {}
    void SetUp() override {
        if (!GetParam().missing.empty())
            GTEST_SKIP() << GetParam().missing;
    }
};

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

} // namespace pond::db::fixture
