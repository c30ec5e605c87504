// "Apply &KATLEX Updates": the files handed to the update program, the install drive they go to, the
// industry choice, and the stand-in update program turning them into a trade file.
#include "AppFixture.h"

#include "app/UMain.h"
#include "app/Uindustry.h"
#include "data/DataModule.h"
#include "pricepush/trade/TradeFile.h"
#include "pricepush/window/Uitemimport.h"
#include "resources/resource.h"
#include "platform/ui/Window.h"
#include "tools/catalogapp/Catalog.h"
#include "tools/catalogapp/CatalogInstall.h"
#include "tools/demoinstall/HostInstallation.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace pond::test {
namespace {

using app::TMain1;
using app::Tindustry;

// Goes through the global data module, so the form's FormCreate must have run first. Each code
// becomes one posted row with nothing but its katlexcode filled in. addok is a global switch, held
// on just for these posts.
void linkCodes(std::initializer_list<const char*> codes)
{
    db::Table& katlex = *data::DMKATLEX->katlex;
    katlex.open();
    data::addok = true;
    for (const char* code : codes) {
        katlex.append();
        katlex.field("katlexcode").setString(code);
        katlex.post();
    }
    data::addok = false;
}

// Binary mode keeps the "\r\n" of the text as given; text mode would turn each into "\r\r\n". The
// unnamed stream closes at the end of the statement, so the file can be read at once.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Chooses the item of the industry dialog at `index` and confirms, or cancels.
void chooseIndustry(int index)
{
    // Call this before the run that opens the dialog. The index is captured by value because the
    // answer is given after this function has returned.
    whenIndustryDialogShown([index](Tindustry& dialog) {
        if (index < 0) {
            SendMessageA(dialog.item(IDCANCEL), BM_CLICK, 0, 0);
            return;
        }
        // The index counts the industries on offer, which depend on what is installed: with all
        // three products 1 is Plumbing, without Plumbing it is Electrical.
        SendMessageA(dialog.rgtype().button(index), BM_CLICK, 0, 0);
        SendMessageA(dialog.item(IDOK), BM_CLICK, 0, 0);
    });
}

// Gives each test a host installation with an empty-handed update program: the scripted run is set
// through the environment, and what lands outside the host's folders (INI files, the \TSP folders)
// is taken away afterwards.
class UpdateRun : public AppTest {
protected:
    UpdateRun()
    {
        host.layDown();
        std::filesystem::create_directories(pondrick());
        // A child process takes its environment from its parent, so this has to be set before a
        // run starts the update program. The prices expected below are 10 percent up, and 04-21 is
        // the text the tests wait for in pondrick.upd.
        SetEnvironmentVariableA("POND_UPDATER_SCRIPT", "--raise 10 --issue 04-21");
    }
    ~UpdateRun() override
    {
        // A null value removes the variable, so later tests in this process do not inherit the
        // script.
        SetEnvironmentVariableA("POND_UPDATER_SCRIPT", nullptr);
        tools::removeCatalogIniFiles();
        for (const char* drive : {"C:", "D:", "E:"})
            std::filesystem::remove_all(std::string(drive) + "\\TSP");
    }
    // The three products with their update programs, small catalogs each.
    static tools::CatalogInstallation installCatalogs(const std::string& root)
    {
        // The tests read catalog rows 3, 5 and 7, so the item count has to stay large enough for
        // those rows to exist.
        tools::CatalogInstallation catalogs;
        catalogs.root = root;
        catalogs.items = 20;
        catalogs.layDown();
        return catalogs;
    }
    std::string pondrick(const std::string& file = "") const
    {
        // Without a file name this is the folder itself with no backslash at the end, which the
        // control file check below relies on when it splits the path.
        return host.systemDir + "\\Pondrick" + (file.empty() ? "" : "\\" + file);
    }
};

TEST_F(UpdateRun, TheUpdateItemListHoldsTheDigitsOfEveryLinkAndTheStatusFileIsWrittenOnce)
{
    TMain1 main;
    main.FormCreate();
    // linkCodes() follows this pointer, so the test stops here if there is no data module.
    ASSERT_NE(data::DMKATLEX, nullptr);
    std::filesystem::create_directories("C:\\TSP");

    main.createupdatefile('E', "C:");
    // With no links the list is just its heading, the five characters CR/LF followed by a real
    // line end.
    EXPECT_EQ(readTextFile(pondrick("EDPLIST")), "CR/LF\r\n");
    EXPECT_EQ(readTextFile(pondrick("pondrick.upd")), "pondrick\r\n99-52\r\n19/05/04\r\nCompleted.\r\n");
    const std::string folder = pondrick();
    // The folder is written as two lines, drive first: "C:\Host\Pondrick" would give "C:" and
    // "\Host\Pondrick". The industry letter passed to createupdatefile closes the file.
    EXPECT_EQ(readTextFile("C:\\TSP\\pondrick.cu"), folder.substr(0, 2) + "\r\n" + folder.substr(2) +
                                                        "\r\nNoOp.EXE\r\nSV_PFMS.EXE\r\nNoOp.EXE\r\nE\r\n");

    // The update program keeps the status file from then on.
    writeText(pondrick("pondrick.upd"), "pondrick\r\n04-21\r\n");
    // Sorted by katlexcode these give 0000000000-123456, 12-34 5x6, 123456-12345, ABC. Everything
    // but digits is dropped and at most twelve digits reach the list, so the first ends as
    // 000000000012, the second as 123456, and ABC leaves an empty line.
    linkCodes({"123456-12345", "ABC", "0000000000-123456", "12-34 5x6"});
    main.createupdatefile('H', "C:");
    EXPECT_EQ(readTextFile(pondrick("EDPLIST")),
              "CR/LF\r\n000000000012\r\n123456\r\n12345612345\r\n\r\n"); // in katlexcode order
    EXPECT_EQ(readTextFile(pondrick("pondrick.upd")), "pondrick\r\n04-21\r\n");
    EXPECT_EQ(readTextFile("C:\\TSP\\pondrick.cu").substr(readTextFile("C:\\TSP\\pondrick.cu").size() - 3), "H\r\n");

    EXPECT_EQ(TMain1::extractdash("123456-12345"), "12345612345");
    EXPECT_EQ(TMain1::extractdash(""), "");
}

TEST_F(UpdateRun, AControlFileThatCannotBeWrittenStopsTheRunBeforeAnythingStarts)
{
    TMain1 main;
    main.FormCreate();
    installCatalogs(folder.path("Katlex"));
    // Removing the folder makes the write of pondrick.cu fail, even if an earlier run had left one
    // behind.
    std::filesystem::remove_all("C:\\TSP"); // no "\TSP" folder on the install drive
    chooseIndustry(0);
    // The click handler is called directly, not through a window message, so the Error comes out
    // to the test.
    EXPECT_THROW(main.updatesClick(), Error);
    EXPECT_EQ(main.childCount(), 0);
    EXPECT_FALSE(fileExists(pondrick("TRADE.DAT")));
}

TEST_F(UpdateRun, CancelWritesNothingAndStartsNothing)
{
    TMain1 main;
    main.FormCreate();
    installCatalogs(folder.path("Katlex"));
    // The folder is there on purpose: pondrick.cu could be written, so its absence below is due to
    // the cancel alone.
    std::filesystem::create_directories("C:\\TSP");
    chooseIndustry(-1);
    main.updatesClick();
    EXPECT_FALSE(fileExists(pondrick("EDPLIST")));
    EXPECT_FALSE(fileExists(pondrick("pondrick.upd")));
    EXPECT_FALSE(fileExists("C:\\TSP\\pondrick.cu"));
    EXPECT_EQ(main.childCount(), 0);
    EXPECT_TRUE(shown.errors.empty());
}

TEST_F(UpdateRun, WithoutProductsTheRunStopsWithTheMessage)
{
    TMain1 main;
    main.FormCreate();
    // Products are found through their INI files in the Windows folder, so removing those is
    // enough to make none installed.
    tools::removeCatalogIniFiles();
    try {
        main.updatesClick();
        // FAIL() records the failure and returns; it throws nothing that the handler below would
        // have to tell apart from the expected Error.
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), link::kNoCatalogProducts);
    }
}

// Wine maps D: and E: to folders of their own for these tests (see CMakeLists.txt).
TEST_F(UpdateRun, TheControlFileGoesToTheDriveOfTheLastProductFound)
{
    ASSERT_TRUE(std::filesystem::is_directory("D:\\")) << "drive D: is not mapped";
    ASSERT_TRUE(std::filesystem::is_directory("E:\\")) << "drive E: is not mapped";
    TMain1 main;
    main.FormCreate();
    installCatalogs("D:\\Katlex");
    // HVAC lies on E:, Plumbing is not installed.
    std::filesystem::create_directories("E:\\Katlex\\HVAC");
    // First all three products go to D:, then HVAC is copied to E: and its INI file pointed there.
    // Electrical stays on D:, so the two remaining products lie on different drives.
    std::filesystem::copy("D:\\Katlex\\HVAC", "E:\\Katlex\\HVAC", std::filesystem::copy_options::overwrite_existing);
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    writeText(std::string(windows) + "\\TFWHVAC.INI", "[database]\r\nDirectory=E:\\Katlex\\HVAC\\\r\n");
    DeleteFileA((std::string(windows) + "\\TFWPLMB.INI").c_str());
    std::filesystem::create_directories("D:\\TSP");
    // Both drives get the folder, so the file could be written to either and the check that D: has
    // none means something.
    std::filesystem::create_directories("E:\\TSP");

    // Electrical lies on D:, yet the control file is expected on E:. The drive follows the order
    // in which products are found, not the industry chosen.
    chooseIndustry(1); // HVAC, Electrical: Electrical
    EXPECT_TRUE(main.runupdate());
    EXPECT_TRUE(fileExists("E:\\TSP\\pondrick.cu"));
    EXPECT_FALSE(fileExists("D:\\TSP\\pondrick.cu"));
    EXPECT_EQ(readTextFile("E:\\TSP\\pondrick.cu").substr(readTextFile("E:\\TSP\\pondrick.cu").size() - 3), "E\r\n");
    // The fixture's destructor clears only the \TSP folders, so the catalogs on these drives are
    // removed here.
    std::filesystem::remove_all("D:\\Katlex");
    std::filesystem::remove_all("E:\\Katlex");
}

TEST_F(UpdateRun, TheUpdateProgramLeavesTheListedItemsNewPricesInTheTradeFile)
{
    TMain1 main;
    main.FormCreate();
    const tools::CatalogInstallation catalogs = installCatalogs(folder.path("Katlex"));
    std::filesystem::create_directories("C:\\TSP");
    const tools::Catalog catalog = tools::Catalog::load(catalogs.root + "\\Plumbing\\TFWPLMB.CAT");
    // The pointers hold until linkCodes() returns, even if field() hands back temporaries, since
    // those live to the end of the full statement.
    linkCodes({catalog.field(3, 0).c_str(), catalog.field(7, 0).c_str()});

    chooseIndustry(1); // HVAC, Plumbing, Electrical
    EXPECT_TRUE(main.runupdate());
    // The update program works in a process of its own after runupdate() has returned, so the test
    // polls every 50 ms for up to about 20 seconds.
    for (int waited = 0; waited < 20000 && !fileExists(pondrick("TRADE.DAT")); waited += 50)
        Sleep(50);
    ASSERT_TRUE(fileExists(pondrick("TRADE.DAT")));
    // A trade file that exists may still be growing, so the issue in the status file is awaited
    // too before prices are read.
    for (int waited = 0; waited < 20000 && readTextFile(pondrick("pondrick.upd")).find("04-21") == std::string::npos; waited += 50)
        Sleep(50);
    EXPECT_EQ(readTextFile(pondrick("pondrick.upd")).substr(0, 16), "pondrick\r\n04-21\r");

    // This has to come before the WorkingCopy is opened, as the records are read from the copy and
    // not from TRADE.DAT.
    pricepush::ReadTradeDat(pondrick());
    pricepush::WorkingCopy copy(pricepush::workingCopyPath(pondrick()));
    std::vector<std::string> upcs;
    for (pricepush::TItmRec record; copy.next(record);) {
        upcs.push_back(record.Mfr + "-" + record.Itm);
        // Whatever is not row 3 is compared with row 7; a record of some other item would be
        // caught by the comparison of the sorted codes at the end.
        const std::size_t row = record.Mfr + "-" + record.Itm == catalog.field(3, 0) ? 3 : 7;
        unsigned long cents = 0;
        for (char c : catalog.field(row, 6)) // "1,234.56"
            if (c >= '0' && c <= '9')
                cents = cents * 10 + static_cast<unsigned long>(c - '0');
        char raised[8];
        // Adding 50 before the division rounds to the nearest cent. "1,234.56" gives 123456, then
        // 13580210 / 100 = 135802. A price of 4.50 becomes 495 and is written as 000495, since the
        // record holds six digits without a decimal point.
        std::snprintf(raised, sizeof raised, "%06lu", (cents * 110 + 50) / 100);
        EXPECT_EQ(record.LPrice, raised) << catalog.field(row, 6);
        EXPECT_EQ(record.Catalog, (catalog.field(row, 2) + std::string(16, ' ')).substr(0, 16));
    }
    // The order of the records is not part of what is tested, so both lists are sorted before they
    // are compared.
    std::sort(upcs.begin(), upcs.end());
    std::vector<std::string> linked = {catalog.field(3, 0), catalog.field(7, 0)};
    std::sort(linked.begin(), linked.end());
    EXPECT_EQ(upcs, linked);
}

// From the menu to the host's item master: the update program leaves the linked item's new prices,
// and Send To PO/IV, opened in update mode, pushes them.
TEST_F(UpdateRun, AnUpdateIssueReachesTheItemMasterFromTheMenu)
{
    TMain1 main;
    main.FormCreate();
    const tools::CatalogInstallation catalogs = installCatalogs(folder.path("Katlex"));
    const tools::Catalog catalog = tools::Catalog::load(catalogs.root + "\\HVAC\\TFWHVAC.CAT");
    const std::string upc = catalog.field(5, 0);
    data::TDMKATLEX& dm = *data::DMKATLEX;
    dm.TRImport->open();
    // The push works on the rows of TRImport, so the item needs one. It gets no price here; the
    // ListPrice checked at the end has to come from the trade file.
    dm.TRImport->append();
    dm.TRImport->field("UPC").setString(upc);
    dm.TRImport->post();
    linkCodes({upc.c_str()});
    // linkCodes() left the link without a host item. The row is looked up by its key so that
    // edit() changes this one and no other.
    dm.katlex->setKey();
    dm.katlex->field("katlexcode").setString(upc);
    ASSERT_TRUE(dm.katlex->gotoKey());
    dm.katlex->edit();
    dm.katlex->field("itemcode").setString("HVAC-UPDATED");
    dm.katlex->post();
    // The notes are later compared as a whole list, so those from the start of the form must go.
    shown.notes.clear();

    chooseIndustry(0); // HVAC
    SendMessageA(main.hwnd(), WM_COMMAND, IDM_APPLY_UPDATES, 0);
    ASSERT_TRUE(shown.errors.empty()) << shown.errors.front();
    std::vector<HWND> children = main.children();
    ASSERT_EQ(children.size(), 1u);
    // The cast to a reference throws if the menu opened some other kind of window, which ends the
    // test before the members are used.
    auto& window = dynamic_cast<pricepush::TItemImport&>(*ui::Window::fromHandle(children.front()));
    EXPECT_TRUE(window.UpdateMode);
    for (int waited = 0; waited < 20000 && readTextFile(pondrick("pondrick.upd")).find("04-21") == std::string::npos;
         waited += 50)
        Sleep(50);

    window.UpdateRG.setItemIndex(1); // the most recent cost, from the list price
    window.update.click();
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Update Complete. There were 1 records updated."});
    unsigned long cents = 0;
    for (char c : catalog.field(5, 6))
        if (c >= '0' && c <= '9')
            cents = cents * 10 + static_cast<unsigned long>(c - '0');
    // The inner division is in whole numbers and rounds to cents; only the outer one makes a
    // fraction. So 123456 cents become 135802 and then 1358.02.
    const double raised = static_cast<double>((cents * 110 + 50) / 100) / 100;
    dm.updateitems->setKey();
    // The test never adds this item to the host's items, so finding it shows that the push created
    // it.
    dm.updateitems->field("itemcode").setString("HVAC-UPDATED");
    ASSERT_TRUE(dm.updateitems->gotoKey());
    EXPECT_DOUBLE_EQ(dm.updateitems->field("mostrecentcost").asFloat(), raised);
    dm.TRImport->setKey();
    dm.TRImport->field("UPC").setString(upc);
    ASSERT_TRUE(dm.TRImport->gotoKey());
    EXPECT_DOUBLE_EQ(dm.TRImport->field("ListPrice").asFloat(), raised);

    SendMessageA(window.hwnd(), WM_CLOSE, 0, 0);
    // The list of children is checked only after the pending messages were handled, since the
    // closed window may leave it through one of them.
    main.processPendingMessages();
    EXPECT_TRUE(main.children().empty());
}

} // namespace
} // namespace pond::test
