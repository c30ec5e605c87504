// The product lookup through the INI files in the Windows folder, and "&Open KATLEX" as far as the
// start of the chosen catalog application and the link request.
#include "link/win/CatalogProducts.h"
#include "platform/core/Errors.h"
#include "tests/support/TestSupport.h"
#include "tools/catalogapp/CatalogInstall.h"
#include "tools/catalogapp/LinkPeer.h"
#include "tools/demoinstall/HostInstallation.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace pond;
using namespace pond::link;

namespace {

// Getwin32path gives one folder that all these tests share, so the INI files are removed both
// before and after each test. Otherwise a product left there by one test would be found by the
// next.
class ProductLookup : public ::testing::Test {
protected:
    ProductLookup() { tools::removeCatalogIniFiles(); }
    ~ProductLookup() override { tools::removeCatalogIniFiles(); }

    // The backslash is added here because Getwin32path returns the folder without one, which the
    // first test below checks.
    static void writeIni(const char* name, const std::string& text)
    {
        tools::writeTextFile(Getwin32path() + "\\" + name, text);
    }
    // The result of DeleteFileA is ignored, so a file that is already gone does not fail the test.
    static void removeIni(const char* name) { DeleteFileA((Getwin32path() + "\\" + name).c_str()); }
};

} // namespace

TEST_F(ProductLookup, TheWindowsFolderHasNoTrailingBackslash)
{
    std::string folder = Getwin32path();
    // This has to be an ASSERT: calling back() on an empty string is undefined, so the test must
    // stop here.
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '\\');
    EXPECT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ProductLookup, FillsTheSlotsOfTheProductsFound)
{
    // The three INI texts and the three expected slots run in the order electrical, plumbing,
    // HVAC, while items holds the names in the order the dialog offers them. A nullptr text writes
    // no file, but "" writes an empty one, which still counts as a product found.
    struct Case {
        const char* name;
        const char* elec; // INI text, or nullptr for no file
        const char* plmb;
        const char* hvac;
        const char* sELEC;
        const char* sPLMB;
        const char* sHVAC;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"nothing installed", nullptr, nullptr, nullptr, "", "", "", {}},
        {"plumbing alone", nullptr, "[database]\r\nDirectory=C:\\RUD\\\r\n", nullptr, "", "C:\\RUD\\TFWPLMB.EXE", "",
         {"Plumbing"}},
        {"all three, HVAC first in the dialog", "[Database]\r\nDirectory=C:\\E\\\r\n",
         "[database]\r\nDirectory=C:\\P\\\r\n", "[database]\r\nDirectory=C:\\H\\\r\n", "C:\\E\\TFWELEC.EXE",
         "C:\\P\\TFWPLMB.EXE", "C:\\H\\TFWHVAC.EXE", {"HVAC", "Plumbing", "Electrical"}},
        {"section names in any case", "[DATABASE]\r\nDirectory=C:\\E\\\r\n", "[DataBase]\r\nDirectory=C:\\P\\\r\n",
         nullptr, "C:\\E\\TFWELEC.EXE", "C:\\P\\TFWPLMB.EXE", "", {"Plumbing", "Electrical"}},
        {"no separator added, no Directory gives the bare name", "[Database]\r\nDirectory=C:\\RUD\r\n", nullptr,
         "[database]\r\nOther=1\r\n", "C:\\RUDTFWELEC.EXE", "", "TFWHVAC.EXE", {"HVAC", "Electrical"}},
        {"an empty file still counts", "", nullptr, nullptr, "TFWELEC.EXE", "", "", {"Electrical"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::removeCatalogIniFiles();
        // The index pairs each text with the entry of catalogProducts() at the same position, so
        // this order must follow that table. The + 1 skips the first character of iniFile, because
        // writeIni puts in the separator itself.
        const char* texts[] = {c.elec, c.plmb, c.hvac};
        for (std::size_t i = 0; i < 3; ++i)
            if (texts[i])
                writeIni(catalogProducts()[i].iniFile + 1, texts[i]);
        // The slots are new for each case because they keep their paths and their count from one
        // lookup to the next.
        ProductSlots slots;
        std::vector<Industry> found = slots.lookUp(ProgramKind::CatalogApplication);
        EXPECT_EQ(slots.sELEC, c.sELEC);
        EXPECT_EQ(slots.sPLMB, c.sPLMB);
        EXPECT_EQ(slots.sHVAC, c.sHVAC);
        EXPECT_EQ(slots.nFound, static_cast<int>(c.items.size()));
        EXPECT_EQ(found.size(), c.items.size());
        EXPECT_EQ(slots.industryItems(), c.items);
    }
}

TEST_F(ProductLookup, AProductFoundOnceStaysOfferedAndEveryLookupCounts)
{
    writeIni("TFWELEC.INI", "[Database]\r\nDirectory=C:\\E\\\r\n");
    writeIni("TFWHVAC.INI", "[database]\r\nDirectory=C:\\H\\\r\n");
    ProductSlots slots;
    slots.lookUp(ProgramKind::CatalogApplication);
    removeIni("TFWELEC.INI");
    writeIni("TFWHVAC.INI", "[database]\r\nDirectory=D:\\H2\\\r\n");

    // The return value covers this lookup alone. The electrical INI file is gone by now, so only
    // HVAC is in it, although the electrical slot stays filled.
    EXPECT_EQ(slots.lookUp(ProgramKind::UpdateProgram), std::vector<Industry>{Industry::HVAC});
    // The count adds up over the lookups: two products in the first and one in the second make 3,
    // even though HVAC is counted twice.
    EXPECT_EQ(slots.nFound, 3);
    EXPECT_EQ(slots.sELEC, "C:\\E\\TFWELEC.EXE"); // kept from the first lookup
    // The second lookup asked for the update program, so the slot takes both the new folder and
    // the other program name.
    EXPECT_EQ(slots.sHVAC, "D:\\H2\\updHVAC.EXE");
    EXPECT_EQ(slots.sCmd, "D:\\H2\\updHVAC.EXE");
    EXPECT_EQ(slots.commandFor('H'), "D:\\H2\\updHVAC.EXE");
    EXPECT_EQ(slots.commandFor('E'), "C:\\E\\TFWELEC.EXE");
    // Plumbing was found by neither lookup and X stands for no product; both give an empty command
    // instead of an error.
    EXPECT_EQ(slots.commandFor('P'), "");
    EXPECT_EQ(slots.commandFor('X'), "");
}

TEST_F(ProductLookup, OpenKatlexWithNothingInstalledStopsBeforeTheDialog)
{
    ProductSlots slots;
    tools::LinkPeer observer;
    bool asked = false;
    // The error must come before the callback runs. The flag and the observer's request count then
    // show that no dialog was opened and no link request went out.
    try {
        GetINIData(slots, [&](const std::vector<std::string>&) { asked = true; return std::optional<std::string>(); },
                   LinkMessages::registerAll(), observer.hwnd());
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), kNoCatalogProducts);
    }
    EXPECT_FALSE(asked);
    EXPECT_EQ(observer.requestsSeen, 0);
}

namespace {

// The catalog applications a test started find themselves by their window class.
HWND standInWindow() { return FindWindowA("PondrickCatalogStandIn", nullptr); }

// Ends the stand-in that owns `window`, if it still runs, by its process id; returns its exit code.
std::optional<DWORD> awaitStandIn(HWND window, DWORD milliseconds)
{
    // GetWindowThreadProcessId leaves id at 0 when the window no longer exists, and the function
    // then returns nullopt without opening a process.
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    // Waiting needs SYNCHRONIZE, ending the process needs PROCESS_TERMINATE, and reading its exit
    // code needs PROCESS_QUERY_INFORMATION.
    HANDLE process = id ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, id) : nullptr;
    if (!process)
        return std::nullopt;
    // The code is filled only when the process ended by itself within the time. One that had to be
    // killed gives nullopt, not 255.
    std::optional<DWORD> code;
    if (WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0) {
        DWORD exit = 0;
        if (GetExitCodeProcess(process, &exit))
            code = exit;
    } else {
        TerminateProcess(process, 255);
        // TerminateProcess returns before the process is really gone, so this waits up to five
        // seconds for it.
        WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
    return code;
}

// The base constructor clears the INI files before install.layDown() sets up the three catalogs,
// and the base destructor clears them again at the end.
class OpenKatlex : public ProductLookup {
protected:
    OpenKatlex()
    {
        tools::CatalogInstallation install;
        install.root = folder.path("Katlex");
        install.items = 20;
        install.layDown();
        // The script reaches the catalog application through the environment, since GetINIData
        // takes no arguments to pass on to it.
        SetEnvironmentVariableA("POND_CATALOGAPP_SCRIPT", "--rows 2-3 --send --timeout-ms 20000");
    }
    ~OpenKatlex() override
    {
        SetEnvironmentVariableA("POND_CATALOGAPP_SCRIPT", nullptr);
        if (HWND left = standInWindow())
            awaitStandIn(left, 0);
    }

    test::ScratchFolder folder;
    tools::LinkPeer mainWindow;
    ProductSlots slots;
};

} // namespace

TEST_F(OpenKatlex, CancelStartsNothingAndAsksNothing)
{
    std::vector<std::string> offered;
    GetINIData(slots, [&](const std::vector<std::string>& items) { offered = items; return std::optional<std::string>(); },
               LinkMessages::registerAll(), mainWindow.hwnd());
    EXPECT_EQ(offered, (std::vector<std::string>{"HVAC", "Plumbing", "Electrical"}));
    // The condition is never true, so messages are pumped for the full 300 ms and a request that
    // arrives late would still be counted.
    tools::LinkPeer::pumpUntil([] { return false; }, 300);
    EXPECT_EQ(mainWindow.requestsSeen, 0);
    EXPECT_EQ(standInWindow(), nullptr);
}

TEST_F(OpenKatlex, StartsTheChosenCatalogWhichLinksBackToTheMainWindow)
{
    GetINIData(slots, [](const std::vector<std::string>&) { return std::optional<std::string>("Plumbing"); },
               LinkMessages::registerAll(), mainWindow.hwnd());
    EXPECT_EQ(mainWindow.requestsSeen, 1);
    EXPECT_EQ(mainWindow.lastRequester, mainWindow.hwnd());

    ASSERT_TRUE(mainWindow.waitForSelection(20000));
    ASSERT_TRUE(mainWindow.received);
    const std::string catalog = test::readTextFile(folder.path("Katlex\\Plumbing\\TFWPLMB.CAT"));
    // Each offset points just past a line end: header at row 1, second at row 2 and fourth at row
    // 4. The expected text is therefore the header line plus rows 2 and 3, the rows the script
    // selects.
    std::size_t header = catalog.find("\r\n") + 2;
    std::size_t second = catalog.find("\r\n", header) + 2;
    std::size_t fourth = catalog.find("\r\n", catalog.find("\r\n", second) + 2) + 2;
    EXPECT_EQ(*mainWindow.received, catalog.substr(0, header) + catalog.substr(second, fourth - second));
    EXPECT_EQ(awaitStandIn(mainWindow.sender, 20000), 1u);
}
