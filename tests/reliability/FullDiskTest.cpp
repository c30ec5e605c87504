// The add-on meeting a full disk part-way through the first-run creation of its store, a catalog
// import and a push: one clear message, nothing half-written (every data file whole, no store with a
// dictionary file but no tables, no day's log cut short, every host change with its log line), and
// once space is freed the same command works. The company folder (and for the push the host's system
// folder with the logs) lie on drive S:, the small disk of SmallDisk.h.
#include "HandOver.h"
#include "SmallDisk.h"

#include "tests/app/AppFixture.h"
#include "app/FirstRun.h"
#include "app/UMain.h"
#include "data/DataModule.h"
#include "platform/db/Table.h"
#include "pricepush/window/HostRun.h"
#include "pricepush/window/Uitemimport.h"
#include "resources/resource.h"

#include <sqlite3.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>

extern "C" void __stdcall show_katlex(const char*, const char*, const char*, const char*);

using namespace pond;
using namespace pond::test;

namespace {

void CALLBACK closeMainWindow(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (app::Main1 && IsWindowVisible(app::Main1->hwnd())) {
        KillTimer(nullptr, timer);
        PostMessageA(app::Main1->hwnd(), WM_CLOSE, 0, 0);
    }
}

// "ok" for a whole SQLite file, else what its check says.
std::string integrityOf(const std::string& file)
{
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK)
            while (sqlite3_step(check) == SQLITE_ROW)
                result += (result.empty() ? "" : "; ") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        sqlite3_finalize(check);
    }
    if (result.empty())
        result = sqlite3_errmsg(db);
    sqlite3_close(db);
    return result;
}

// Every SQLite file below `folder` passes its integrity check; their names with what failed otherwise.
std::string damagedFiles(const std::string& folder)
{
    std::string damaged;
    std::istringstream files(listFiles(folder));
    for (std::string file; std::getline(files, file);) {
        if (file.size() < 7 || file.compare(file.size() - 7, 7, ".sqlite") != 0)
            continue;
        const std::string verdict = integrityOf(folder + "\\" + file);
        if (verdict != "ok")
            damaged += file + ": " + verdict + "\n";
    }
    return damaged;
}

std::string readFile(const std::string& path)
{
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);
    return text;
}

class FullDisk : public AppTest, public testing::WithParamInterface<SmallDisk::Form> {
protected:
    FullDisk() : disk(GetParam())
    {
        const std::string name = "Case" + std::to_string(GetTickCount()) + "-" + std::to_string(++cases);
        diskFolder = SmallDisk::root() + name;
        host.companyDir = diskFolder + "\\Company";
        app::session().Datalocation = host.companyDir;
    }
    ~FullDisk() override
    {
        disk.freeSpace();
        removeTree(diskFolder);
    }
    static void removeTree(const std::string& folder)
    {
        std::istringstream files(listFiles(folder));
        for (std::string file; std::getline(files, file);)
            DeleteFileA((folder + "\\" + file).c_str());
        // Folders deepest first: their names sort before what they hold, so the reverse order works.
        std::vector<std::string> folders;
        std::function<void(const std::string&)> collect = [&](const std::string& at) {
            folders.push_back(at);
            WIN32_FIND_DATAA found{};
            HANDLE search = FindFirstFileA((at + "\\*").c_str(), &found);
            if (search == INVALID_HANDLE_VALUE)
                return;
            do {
                const std::string n = found.cFileName;
                if (n != "." && n != ".." && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    collect(at + "\\" + n);
            } while (FindNextFileA(search, &found));
            FindClose(search);
        };
        collect(folder);
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            RemoveDirectoryA(it->c_str());
    }

    // The export as the host calls it, its main window closed as soon as it shows.
    void runAddOn()
    {
        UINT_PTR closer = SetTimer(nullptr, 0, 100, &closeMainWindow);
        show_katlex(nullptr, host.companyDir.c_str(), "MARIA", "s3cret!");
        KillTimer(nullptr, closer);
    }

    void SetUp() override
    {
        if (!disk.available())
            GTEST_SKIP() << "no small file system here: the injected form covers the case";
    }

    static inline int cases = 0;
    SmallDisk disk;
    std::string diskFolder;
};

TEST_P(FullDisk, TheFirstRunLeavesNoHalfBuiltStoreAndCompletesOnceThereIsSpace)
{
    host.layDown();
    // The store's size, laid down where there is room.
    const std::string roomy = folder.path("Roomy");
    app::layDownPrivateStore({roomy, host.systemDir});
    const std::string roomyStore = roomy + "\\PVData\\TRData";
    const std::uint64_t storeSize = folderSize(roomyStore);
    ASSERT_GT(storeSize, 8192u);

    disk.leaveFree(storeSize / 2);
    runAddOn();
    ASSERT_EQ(shown.errors.size(), 1u) << testing::PrintToString(shown.errors);
    EXPECT_NE(shown.errors[0].find("The add-on's data files could not be created"), std::string::npos) << shown.errors[0];
    EXPECT_EQ(app::Main1, nullptr);
    const std::string store = host.companyDir + "\\PVData\\TRData";
    EXPECT_FALSE(fileExists(store + "\\File.DDF")) << listFiles(store);
    EXPECT_FALSE(folderExists(host.companyDir + "\\PVData\\TRData.unpacking")) << listFiles(host.companyDir);
    EXPECT_TRUE(app::privateStoreMissing(host.companyDir));

    disk.freeSpace();
    shown.errors.clear();
    shown.notes.clear();
    runAddOn();
    EXPECT_TRUE(shown.errors.empty()) << testing::PrintToString(shown.errors);
    EXPECT_EQ(listFiles(store), listFiles(roomyStore));
    EXPECT_EQ(damagedFiles(store), "");
    EXPECT_FALSE(app::privateStoreMissing(host.companyDir));
}

// The main window on the company, with a catalog selection handed over as the catalog
// application hands it: on the clipboard, then the link message.
class FullDiskWindow : public FullDisk {
protected:
    void start()
    {
        host.layDown();
        main = std::make_unique<app::TMain1>();
        main->FormCreate();
        ShowWindow(main->hwnd(), SW_SHOWNORMAL);
        shown.notes.clear(); // the first start's note about the store
    }
    ~FullDiskWindow() override
    {
        if (main)
            for (HWND child : main->children())
                SendMessageA(child, WM_CLOSE, 0, 0);
        main.reset();
    }

    void sendSelection(const std::string& text) { ASSERT_TRUE(handOverSelection(*main, text)); }

    std::int64_t rowsOf(db::Table& table)
    {
        table.refresh();
        std::int64_t rows = 0;
        for (table.first(); !table.eof(); table.next())
            ++rows;
        return rows;
    }

    enum class OnTheDisk { Everything, LogsOnly, HostTablesOnly };
    void pushMeetsAFullDisk(OnTheDisk onTheDisk);

    std::unique_ptr<app::TMain1> main;
};

std::string selectionOf(int lines, const std::string& price)
{
    std::string text = "UPC\tMfr Name\tCatalog Number\tDescription\tList\r\n";
    for (int i = 0; i < lines; ++i) {
        const std::string code = std::to_string(10000 + i);
        text += "0" + std::to_string(20000 + i % 40) + "-" + code + "\tMAKER " + std::to_string(i % 40) + "\tCN-" + code +
                "\tA CATALOG ITEM WITH A DESCRIPTION OF SOME LENGTH " + code + "\t" + price + "\r\n";
    }
    return text;
}

TEST_P(FullDiskWindow, AnImportThatMeetsAFullDiskSaysSoKeepsEveryFileWholeAndWorksOnceThereIsSpace)
{
    start();
    data::TDMKATLEX& dm = *data::DMKATLEX;
    const int lines = 3000;
    const std::string selection = selectionOf(lines, "12.50");
    disk.leaveFree(64 * 1024);
    sendSelection(selection);
    disk.freeSpace();

    ASSERT_EQ(shown.errors.size(), 1u) << testing::PrintToString(shown.errors);
    const std::string& error = shown.errors[0];
    std::printf("the import on a full disk said: %s\n", error.c_str());
    const bool undone = error.find("none of the 3000 lines of this selection were stored") != std::string::npos;
    EXPECT_TRUE(undone || error.find("lines of the selection were stored") != std::string::npos) << error;
    EXPECT_EQ(damagedFiles(host.companyDir), "");
    const std::int64_t stored = rowsOf(*dm.TRImport);
    if (undone)
        EXPECT_EQ(stored, 0);
    else
        EXPECT_NE(error.find(std::to_string(stored) + " lines of the selection were stored"), std::string::npos)
            << error << " with " << stored << " rows";

    // The same selection again, with room: all of it arrives, and its links.
    shown.errors.clear();
    sendSelection(selection);
    EXPECT_TRUE(shown.errors.empty()) << testing::PrintToString(shown.errors);
    EXPECT_EQ(rowsOf(*dm.TRImport), lines);
    EXPECT_EQ(rowsOf(*dm.katlex), lines);
    EXPECT_EQ(damagedFiles(host.companyDir), "");
}

// The lines of the day's log that name an item of the push, by kind: created, cost or vendor price.
struct LoggedItems {
    std::set<std::string> created, costed, vendorPriced;
};

LoggedItems loggedItems(const std::string& log)
{
    LoggedItems items;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("New Vendor Price") != std::string::npos) {
            std::istringstream words(line);
            std::string supplier, item;
            if (words >> supplier >> item && item.rfind("DISK-", 0) == 0)
                items.vendorPriced.insert(item);
            continue;
        }
        if (line.rfind("DISK-", 0) != 0)
            continue;
        const std::string code = line.substr(0, line.find(' '));
        (line.find("New Price for") != std::string::npos ? items.costed : items.created).insert(code);
    }
    return items;
}

// The push meets the full disk with the host's tables and the logs on it, with the logs alone
// (the host's tables elsewhere: the log's journal is what fails, and the run must stop before more
// rows change), or with the company alone (a host file's write or commit is what fails: the batch
// keeps nothing in any host file).
void FullDiskWindow::pushMeetsAFullDisk(OnTheDisk onTheDisk)
{
    host.systemDir = onTheDisk == OnTheDisk::HostTablesOnly ? folder.path("System") : diskFolder + "\\System";
    if (onTheDisk == OnTheDisk::LogsOnly) {
        host.companyDir = folder.path("Company");
        app::session().Datalocation = host.companyDir;
    }
    start();
    data::TDMKATLEX& dm = *data::DMKATLEX;
    const std::string logs = host.systemDir + "\\Pondrick\\logs";
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string todaysLog = logs + "\\TU" + std::to_string(now.wDay) + std::to_string(now.wMonth) +
                                  std::to_string(now.wYear) + ".log";

    // Linked catalog items whose host items the push creates.
    const int items = 1500;
    {
        db::LongRun run(dm.ptrdata);
        dm.TRImport->open();
        dm.katlex->open();
        data::addok = true;
        for (int i = 0; i < items; ++i) {
            const std::string upc = "030000-" + std::to_string(10000 + i);
            dm.TRImport->append();
            dm.TRImport->field("UPC").setString(upc);
            dm.TRImport->field("Desc").setString("AN ITEM THE PUSH CREATES IN THE HOST");
            dm.TRImport->field("ListPrice").setString(std::to_string(i + 1) + ".25");
            dm.TRImport->post();
            dm.katlex->append();
            dm.katlex->field("katlexcode").setString(upc);
            dm.katlex->field("itemcode").setString("DISK-" + std::to_string(10000 + i));
            dm.katlex->post();
        }
        // Their maker's vendor, so that each item's supplier row is written too (a second host file).
        data::AutoRec = true;
        dm.katlexvendors->open();
        dm.katlexvendors->append();
        dm.katlexvendors->field("altven1").setString("030000");
        dm.katlexvendors->field("TSvendor").setString("       100");
        dm.katlexvendors->field("katlexven").setString("030000");
        dm.katlexvendors->post();
        data::addok = data::AutoRec = false;
        run.commit();
    }
    auto push = [&]() -> pricepush::TItemImport& {
        SendMessageA(main->hwnd(), WM_COMMAND, IDM_SEND_TO_POIV, 0);
        auto& window = dynamic_cast<pricepush::TItemImport&>(*ui::Window::fromHandle(main->children().at(0)));
        window.UpdateRG.setItemIndex(1);
        window.RGVendor.setItemIndex(1);
        window.update.click();
        return window;
    };
    auto closeWindows = [&] {
        for (HWND child : main->children())
            SendMessageA(child, WM_CLOSE, 0, 0);
        main->processPendingMessages();
    };
    // An earlier window's block is in the day's log already.
    tools::createFolders(logs);
    const std::string earlier = "An earlier window's block\r\nDISK-99999  its line\r\n";
    tools::writeTextFile(todaysLog, earlier);

    // Room for some batches of the company's files first, so that the disk fills part-way.
    disk.leaveFree(onTheDisk == OnTheDisk::HostTablesOnly ? 256 * 1024 : 96 * 1024);
    push();
    const std::vector<std::string> errors = shown.errors;
    const std::vector<std::string> notes = shown.notes;
    closeWindows(); // the block cannot be written: the journal waits for the next window
    EXPECT_EQ(readFile(todaysLog).substr(0, earlier.size()), earlier);
    disk.freeSpace();

    ASSERT_EQ(errors.size() + notes.size(), 1u) << testing::PrintToString(errors) << testing::PrintToString(notes);
    ASSERT_EQ(errors.size(), 1u) << notes[0];
    std::printf("the push on a full disk said: %s\n", errors[0].c_str());
    EXPECT_EQ(damagedFiles(host.companyDir), "");

    // The next window adds what the journal holds: every item the host has now has its lines, no more.
    SendMessageA(main->hwnd(), WM_COMMAND, IDM_SEND_TO_POIV, 0);
    closeWindows();
    const std::string log = readFile(todaysLog);
    EXPECT_EQ(log.substr(0, earlier.size()), earlier);
    LoggedItems logged = loggedItems(log.substr(earlier.size()));
    std::set<std::string> inHost, costed;
    db::Table hostItems(dm.PTSDATA, "itmmastr");
    hostItems.open();
    for (hostItems.first(); !hostItems.eof(); hostItems.next()) {
        const std::string code = hostItems.field("itemcode").asString();
        if (code.rfind("DISK-", 0) != 0)
            continue;
        inHost.insert(code);
        if (!hostItems.field("mostrecentcost").isNull())
            costed.insert(code);
    }
    hostItems.close();
    std::set<std::string> supplied;
    db::Table hostSuppliers(dm.PTSDATA, "icsuppitms");
    hostSuppliers.open();
    for (hostSuppliers.first(); !hostSuppliers.eof(); hostSuppliers.next())
        if (const std::string code = hostSuppliers.field("itemcode").asString(); code.rfind("DISK-", 0) == 0)
            supplied.insert(code);
    hostSuppliers.close();
    EXPECT_LT(inHost.size(), static_cast<std::size_t>(items)) << "the disk was not full part-way";
    EXPECT_EQ(logged.created, inHost);
    EXPECT_EQ(logged.costed, costed);
    // The supplier rows are another host file, committed with the item master or not at all.
    EXPECT_EQ(logged.vendorPriced, supplied);
    std::printf("the push on a full disk kept %zu items and %zu supplier rows, %zu and %zu of them with their lines\n",
                inHost.size(), supplied.size(), logged.created.size(), logged.vendorPriced.size());

    // With room, the same push reaches every item.
    shown.errors.clear();
    shown.notes.clear();
    push();
    EXPECT_TRUE(shown.errors.empty()) << testing::PrintToString(shown.errors);
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Update Complete. There were " + std::to_string(items) +
                                                     " records updated."});
    closeWindows();
    logged = loggedItems(readFile(todaysLog).substr(earlier.size()));
    EXPECT_EQ(logged.costed.size(), static_cast<std::size_t>(items));
    EXPECT_EQ(logged.vendorPriced.size(), static_cast<std::size_t>(items));
    EXPECT_EQ(damagedFiles(host.companyDir), "");
}

TEST_P(FullDiskWindow, APushThatMeetsAFullDiskSaysSoLeavesTheLogWholeAndEveryChangeLoggedAndWorksOnceThereIsSpace)
{
    pushMeetsAFullDisk(OnTheDisk::Everything);
}

TEST_P(FullDiskWindow, APushWhoseCompanyMeetsAFullDiskKeepsNoBatchHalfAndEveryChangeLoggedAndWorksOnceThereIsSpace)
{
    pushMeetsAFullDisk(OnTheDisk::HostTablesOnly);
}

TEST_P(FullDiskWindow, APushWhoseLogMeetsAFullDiskStopsWithEveryChangeLoggedAndWorksOnceThereIsSpace)
{
    pushMeetsAFullDisk(OnTheDisk::LogsOnly);
}

// The day's summary file beside the log on a disk that is full: the run's filing says why it failed,
// a new day's file is not left empty, an old one keeps its rows whole, and nothing is left beside it.
TEST_P(FullDisk, TheSummaryFileKeepsItsRowsWhenTheDiskIsFullAndTakesTheNextOnceThereIsSpace)
{
    const std::string systemFolder = diskFolder + "\\System\\Pondrick";
    const pricepush::RunFiling filing{systemFolder, "MARIA", "Demo", host.companyDir};
    const pricepush::RunStart start{{2027, 1, 2}, 9, 0, 0};
    const std::string logs = systemFolder + "\\logs";
    const std::string summaryFile = logs + "\\" + pricepush::summaryFileName(start.date);
    pricepush::RunSummary summary;
    summary.counts.itemsVisited = 4;
    CreateDirectoryA(diskFolder.c_str(), nullptr);

    disk.leaveFree(64); // less than the header row
    EXPECT_NE(pricepush::fileSummary(filing, {}, start, summary).find(summaryFile), std::string::npos);
    EXPECT_EQ(listFiles(logs), "");
    disk.freeSpace();
    EXPECT_EQ(pricepush::fileSummary(filing, {}, start, summary), "");
    const std::string before = readFile(summaryFile);
    ASSERT_EQ(before.rfind("Date,Time,User,", 0), 0u) << before;

    disk.leaveFree(before.size() + 16); // room for a part of the next row only
    EXPECT_NE(pricepush::fileSummary(filing, {}, start, summary).find(summaryFile), std::string::npos);
    EXPECT_EQ(readFile(summaryFile), before);
    EXPECT_EQ(listFiles(logs), pricepush::summaryFileName(start.date) + "\n");
    disk.freeSpace();
    EXPECT_EQ(pricepush::fileSummary(filing, {}, start, summary), "");
    const std::string after = readFile(summaryFile);
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 3);
}

std::string formName(const testing::TestParamInfo<SmallDisk::Form>& form)
{
    return form.param == SmallDisk::Form::SmallFileSystem ? "OnASmallFileSystem" : "WithFailingWritesInjected";
}

INSTANTIATE_TEST_SUITE_P(, FullDisk, testing::Values(SmallDisk::Form::SmallFileSystem, SmallDisk::Form::InjectedFailures),
                         formName);
INSTANTIATE_TEST_SUITE_P(, FullDiskWindow,
                         testing::Values(SmallDisk::Form::SmallFileSystem, SmallDisk::Form::InjectedFailures), formName);

} // namespace
