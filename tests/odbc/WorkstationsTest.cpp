// Two workstations on one company on the server: two processes, one linking catalog rows and
// adding selection rows, one pushing costs to the host's items and marking the same catalog rows,
// at once, each in runs of 50 rows. Nothing either wrote may be lost: every catalog row ends with
// both workstations' fields.
#include "tests/odbc/TestServer.h"

#include "data/StoreBuilder.h"
#include "data/Tables.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/odbc/OdbcStore.h"

#include <chrono>
#include <filesystem>
#include <random>

namespace pond::db::odbc {
namespace {

// Fills the shared tables, lets two odbc_workstation processes change them at the same time, then
// reads everything back to see that no change is missing. SetUp provides what both processes and
// the test share: a dictionary folder and a connection string bound to the test's schema. The
// starting rows must be committed before the processes start, because the program stops with an
// error on a row it cannot find. Both processes edit the same catalog rows but different fields,
// so writing back a stale whole row would erase the other's field and show up in the final checks.
constexpr long kRows = 2000;

class TwoWorkstations : public testing::ServerSchemaFixture {
protected:
    void SetUp() override {
        ServerSchemaFixture::SetUp();
        if (IsSkipped())
            return;
        // The random number keeps apart the folders of test processes running side by side.
        folder = std::filesystem::temp_directory_path() / ("pond-workstations-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder);
        // Both alias folders are this one folder, so a single dictionary has to describe the
        // private and the host tables together.
        std::vector<TableDef> tables = data::privateTables();
        for (TableDef& table : data::hostInventoryTables())
            tables.push_back(std::move(table));
        data::writeDictionary(folder, tables);
        connection = testing::schemaConnectionString(schema);
        useServerBackend();
    }
    void TearDown() override {
        // With an error code remove_all reports failure instead of throwing, so the base's
        // TearDown still runs and drops the schema.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ServerSchemaFixture::TearDown();
    }

    // Starts the workstation program beside this test with those arguments.
    PROCESS_INFORMATION start(const std::string& role) {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string program = std::filesystem::path(self).parent_path().string() + "\\odbc_workstation.exe";
        // The quotes keep each argument whole: the connection string contains spaces, in its SET
        // search_path part, and the program accepts exactly four arguments.
        std::string command = "\"" + program + "\" \"" + folder.string() + "\" \"" + connection + "\" " + role + " " +
                              std::to_string(kRows);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
        return process;
    }

    std::filesystem::path folder;
    std::string connection;
};

TEST_F(TwoWorkstations, LinkingAndPushingAtOnceLoseNothing) {
    {
        Database database(AliasFolders{folder, folder}, StoreLocation(StoreLocation::Engine::Odbc, connection));
        for (const char* table : {"TRImport", "KATLEX", "traven", "itmmastr"})
            database.createTable(table);
        // One run covers all 4000 appended rows, and its commit comes before the processes start,
        // so their own sessions can see the rows.
        LongRun run(database);
        Table links(database, "KATLEX");
        Table items(database, "itmmastr");
        links.open();
        items.open();
        for (long i = 0; i < kRows; ++i) {
            links.append();
            links.field("katlexcode").setString("K-" + std::to_string(i));
            links.post();
            items.append();
            items.field("itemcode").setString("ITEM-" + std::to_string(i));
            items.post();
        }
        run.commit();
    }

    auto begin = std::chrono::steady_clock::now();
    PROCESS_INFORMATION linker = start("link");
    PROCESS_INFORMATION pusher = start("push");
    HANDLE both[] = {linker.hProcess, pusher.hProcess};
    // TRUE waits for both processes, for at most 100 seconds.
    ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, 100000), WAIT_OBJECT_0) << "the workstations did not finish";
    // This time includes starting the processes and connecting, which the seconds printed by each
    // workstation leave out.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    for (PROCESS_INFORMATION* process : {&linker, &pusher}) {
        // The program returns 0, 1 or 2, so 99 cannot pass for success if the exit code is not
        // obtained.
        DWORD code = 99;
        GetExitCodeProcess(process->hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(process->hProcess);
        CloseHandle(process->hThread);
    }
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("two workstations, %ld rows each: %.2f s\n", kRows, seconds);

    Database database(AliasFolders{folder, folder}, StoreLocation(StoreLocation::Engine::Odbc, connection + ";"));
    Table links(database, "KATLEX");
    links.setIndexFieldNames("katlexcode");
    links.open();
    long checked = 0;
    for (links.first(); !links.eof(); links.next(), ++checked) {
        // Dropping the two characters "K-" leaves the row number: K-17 must hold ITEM-17 from the
        // linker and PUSH-17 from the pusher.
        std::string n = links.field("katlexcode").asString().substr(2);
        EXPECT_EQ(links.field("itemcode").asString(), "ITEM-" + n);
        EXPECT_EQ(links.field("altcode1").asString(), "PUSH-" + n);
    }
    // Without this count, an empty or shortened table would pass the loop above unnoticed.
    EXPECT_EQ(checked, kRows);
    Table selection(database, "TRImport");
    selection.open();
    // The linker appends one selection row per catalog row, so the count reveals both lost and
    // doubled rows.
    EXPECT_EQ(selection.recordCount(), kRows);
    Table items(database, "itmmastr");
    items.open();
    long costed = 0;
    // Each match adds 1: ITEM-17 without its five-character prefix gives 17, and the cost must be
    // 17.5. Halves are exact in a double, so == is enough.
    for (items.first(); !items.eof(); items.next())
        costed += items.field("mostrecentcost").asFloat() == std::stod(items.field("itemcode").asString().substr(5)) + 0.5;
    EXPECT_EQ(costed, kRows);
}

} // namespace
} // namespace pond::db::odbc
