// The catalog link end to end: the main window starts an installed stand-in catalog application through
// "&Open KATLEX" and the industry dialog; the application, scripted, sends its selection back over
// the clipboard and the link messages, in its own process.
#include "AppFixture.h"

#include "app/UMain.h"
#include "app/Uindustry.h"
#include "data/DataModule.h"
#include "data/Tables.h"
#include "platform/ui/Dialog.h"
#include "platform/win/Clipboard.h"
#include "tools/catalogapp/Catalog.h"
#include "tools/catalogapp/CatalogInstall.h"

#include <windows.h>

#include <functional>
#include <map>
#include <set>

namespace pond::test {
namespace {

using app::TMain1;
using app::Tindustry;

// The catalog application's top-level window, once it shows.
HWND catalogWindow(const char* caption)
{
    // Looks every 50 ms for up to 20 seconds, as the other process needs time to start; null tells
    // the test that the window never came.
    for (int waited = 0; waited < 20000; waited += 50) {
        if (HWND window = FindWindowA(nullptr, caption))
            return window;
        Sleep(50);
    }
    return nullptr;
}

// Shortens a text to the size of the field it is stored in, so that an expected value compares
// equal to what the table could keep. Any table name but "KATLEX" is looked up in the traven
// table.
std::string cut(const std::string& text, const char* table, const char* field)
{
    const db::TableDef& definition = std::string(table) == "KATLEX" ? data::katlexTable() : data::travenTable();
    return text.substr(0, static_cast<std::size_t>(definition.fields[*definition.fieldIndex(field)].size));
}

// The import drops commas from descriptions and prices, so expected values must lose them too. For
// prices it also matters to std::stod, which would read "1,234.50" as 1.
std::string withoutCommas(std::string text)
{
    std::erase(text, ',');
    return text;
}

// Lays down the catalogs and the host's files before a test makes its main window, and clears up
// the other process afterwards, even when an assertion ended the test early.
class CatalogLink : public AppTest {
protected:
    CatalogLink()
    {
        catalogs.root = folder.path("Katlex");
        catalogs.items = 60;
        catalogs.layDown();
        host.layDown();
    }
    ~CatalogLink() override
    {
        // Processes started later inherit the environment, so a script left here would also steer
        // the catalog application of the next test.
        SetEnvironmentVariableA("POND_CATALOGAPP_SCRIPT", nullptr);
        if (catalogProcess) {
            // After a failed test the application may still be running; one that has already ended
            // is not affected by this call.
            TerminateProcess(catalogProcess, 9);
            CloseHandle(catalogProcess);
        }
        tools::removeCatalogIniFiles();
    }

    void watchCatalogProcess(HWND catalog)
    {
        DWORD id = 0;
        GetWindowThreadProcessId(catalog, &id);
        // Waiting needs SYNCHRONIZE, reading the exit code needs the query right, and the
        // destructor needs the right to terminate. The handle stays open until the destructor
        // closes it.
        catalogProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, id);
        ASSERT_NE(catalogProcess, nullptr);
    }

    // Runs the main window's messages until the catalog window's status line reads `text` (or 20 s
    // have passed); the status line then.
    std::string runUntilCatalogSays(TMain1& main, HWND catalog, const std::string& text)
    {
        // The first STATIC child of the catalog window is taken as its status line.
        HWND status = FindWindowExA(catalog, nullptr, "STATIC", nullptr);
        char line[256] = {};
        for (int rounds = 0; rounds < 400; ++rounds) {
            GetWindowTextA(status, line, sizeof line);
            if (text == line)
                break;
            // Waits for a message or 50 ms, whichever comes first. The main window lives on this
            // thread, so it can take part in the link only while its messages are run here.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            main.processPendingMessages();
        }
        return line;
    }

    // Runs the main window's messages until the catalog application has ended; its exit code.
    DWORD runUntilCatalogEnds(TMain1& main)
    {
        for (int rounds = 0; catalogProcess && rounds < 600; ++rounds) {
            // The process handle is the only one waited for, so WAIT_OBJECT_0 means it has ended;
            // a waiting message returns the next value up and falls through to be processed.
            if (MsgWaitForMultipleObjects(1, &catalogProcess, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(catalogProcess, &code);
                return code;
            }
            main.processPendingMessages();
        }
        // Given back after 600 rounds, at most 30 seconds, or when no process is being watched;
        // callers take it as "has not ended".
        return STILL_ACTIVE;
    }

    tools::CatalogInstallation catalogs;
    HANDLE catalogProcess = nullptr;
};

TEST_F(CatalogLink, ASelectionMadeInTheCatalogReachesTheSelectionTableAndTheLinkFiles)
{
    TMain1 main;
    main.FormCreate();
    ASSERT_NE(data::DMKATLEX, nullptr);
    ASSERT_TRUE(shown.errors.empty()) << shown.errors.front();
    // The items the user picks come preselected; the user presses the send button.
    SetEnvironmentVariableA("POND_CATALOGAPP_SCRIPT", "--rows 1,3,5-8");

    std::vector<std::string> offered;
    // Set up before Open1Click(), which shows the dialog. The entries are copied out inside the
    // action because the dialog is gone when the checks run.
    whenIndustryDialogShown([&](Tindustry& dialog) {
        offered = dialog.rgtype().items();
        SendMessageA(dialog.rgtype().button(2), BM_CLICK, 0, 0); // Electrical
        SendMessageA(dialog.item(IDOK), BM_CLICK, 0, 0);
    });
    main.Open1Click();
    EXPECT_EQ(offered, (std::vector<std::string>{"HVAC", "Plumbing", "Electrical"}));
    HWND catalog = catalogWindow("Katlex Electrical Catalog");
    ASSERT_NE(catalog, nullptr);
    watchCatalogProcess(catalog);
    // Posted rather than sent, so this thread goes straight on to run the main window's messages
    // while the other process handles the click.
    PostMessageA(FindWindowExA(catalog, nullptr, "BUTTON", nullptr), BM_CLICK, 0, 0);
    // The catalog application hears the answer, then the end of the link.
    EXPECT_EQ(runUntilCatalogSays(main, catalog, "The link has ended."), "The link has ended.");
    EXPECT_TRUE(shown.errors.empty()) << shown.errors.front();
    PostMessageA(catalog, WM_CLOSE, 0, 0);
    EXPECT_NE(runUntilCatalogEnds(main), STILL_ACTIVE);

    // The expected values come from the very catalog file the application reads, so the test
    // repeats none of them.
    const tools::Catalog sent = tools::Catalog::load(catalogs.root + "\\Electrical\\TFWELEC.CAT");
    auto column = [&](const char* name) {
        const auto& columns = sent.columns();
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
    };
    std::map<std::string, std::size_t> rowOf; // UPC order, as the capture walks
    // The script counts rows from 1 and the catalog from 0: "1,3,5-8" becomes 0, 2, 4, 5, 6, 7.
    for (std::size_t row : {0, 2, 4, 5, 6, 7})
        rowOf[sent.field(row, column("UPC"))] = row;

    data::TDMKATLEX& dm = *data::DMKATLEX;
    dm.TRImport->refresh();
    EXPECT_EQ(dm.TRImport->recordCount(), 6);
    std::map<std::string, std::string> makers; // name as the link file keeps it, maker code
    for (const auto& [upc, row] : rowOf) {
        SCOPED_TRACE(upc);
        ASSERT_TRUE(dm.TRImport->locate("UPC", upc));
        EXPECT_EQ(dm.TRImport->field("MfrName").asString(), sent.field(row, column("Mfr Name")));
        EXPECT_EQ(dm.TRImport->field("Desc").asString(), withoutCommas(sent.field(row, column("Description"))));
        EXPECT_DOUBLE_EQ(dm.TRImport->field("ListPrice").asFloat(),
                         std::stod(withoutCommas(sent.field(row, column("List")))));

        dm.katlex->refresh();
        ASSERT_TRUE(dm.katlex->locate("katlexcode", upc));
        EXPECT_EQ(dm.katlex->field("altcode1").asString(),
                  cut(sent.field(row, column("Catalog Number")), "KATLEX", "altcode1"));
        // The commas go first and the cut to 30 characters comes after; the other way round, a
        // description with commas would come out shorter.
        EXPECT_EQ(dm.katlex->field("altcode3").asString(), withoutCommas(sent.field(row, column("Description"))).substr(0, 30));
        EXPECT_EQ(dm.katlex->field("itemcode").asString(), "");
        // Several items may share a maker. emplace() keeps the first code met, and the map runs in
        // UPC order, so the lowest UPC decides: "012345-00001" gives "012345".
        makers.emplace(cut(sent.field(row, column("Mfr Name")), "traven", "katlexven"), upc.substr(0, 6));
    }
    dm.katlexvendors->refresh();
    // One row for each different name, however many items carry it.
    EXPECT_EQ(dm.katlexvendors->recordCount(), static_cast<std::int64_t>(makers.size()));
    for (const auto& [name, code] : makers) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(dm.katlexvendors->locate("katlexven", name));
        EXPECT_EQ(dm.katlexvendors->field("altven1").asString(), code);
        EXPECT_EQ(dm.katlexvendors->field("TSvendor").asString(), "");
    }
    EXPECT_FALSE(IsClipboardFormatAvailable(main.links.CF_MyFormat));
}

TEST_F(CatalogLink, ABadSelectionIsReportedKeepsTheRowsBeforeItAndIsNotAnswered)
{
    TMain1 main;
    main.FormCreate();
    ASSERT_NE(data::DMKATLEX, nullptr);
    // The third item lacks its description: the import stops there.
    tools::writeTextFile(folder.path("bad.txt"), "UPC\tMfr Name\tDescription\tList\r\n"
                                          "012345-00001\tACME\tWIRE, THHN\t1,234.50\r\n"
                                          "012345-00002\tACME\tBOX 4\"\tN/A\r\n"
                                          "012345-00003\tACME\r\n"
                                          "012345-00004\tACME\tLAST\t1\r\n");
    SetEnvironmentVariableA("POND_CATALOGAPP_SCRIPT",
                            ("--text-file " + folder.path("bad.txt") + " --send --timeout-ms 20000").c_str());
    whenIndustryDialogShown([](Tindustry& dialog) { SendMessageA(dialog.item(IDOK), BM_CLICK, 0, 0); });
    main.Open1Click(); // HVAC, preselected
    HWND catalog = catalogWindow("Katlex HVAC Catalog");
    ASSERT_NE(catalog, nullptr);
    watchCatalogProcess(catalog);
    EXPECT_EQ(runUntilCatalogEnds(main), 0u); // not answered

    ASSERT_EQ(shown.errors.size(), 1u);
    EXPECT_EQ(shown.errors[0],
              "Line 4 of the catalog selection has no Description field (column 3); the import stopped at that line.");
    data::TDMKATLEX& dm = *data::DMKATLEX;
    dm.TRImport->refresh();
    // Only the two items before the bad line; the good one after it is missing.
    EXPECT_EQ(dm.TRImport->recordCount(), 2);
    ASSERT_TRUE(dm.TRImport->locate("UPC", "012345-00001"));
    EXPECT_EQ(dm.TRImport->field("Desc").asString(), "WIRE THHN");
    EXPECT_DOUBLE_EQ(dm.TRImport->field("ListPrice").asFloat(), 1234.5);
    // The rows stored before the bad line are captured all the same.
    dm.katlex->refresh();
    EXPECT_EQ(dm.katlex->recordCount(), 2);
    EXPECT_FALSE(IsClipboardFormatAvailable(main.links.CF_MyFormat));
}

TEST_F(CatalogLink, ALinkMessageWithoutASelectionImportsNothingAndEmptiesTheClipboard)
{
    TMain1 main;
    main.FormCreate();
    ASSERT_NE(data::DMKATLEX, nullptr);
    {
        // The inner scope ends this session before the message is sent, since Windows lets only
        // one window have the clipboard open at a time.
        win::ClipboardSession clipboard(main.hwnd());
        clipboard.empty();
        clipboard.place(CF_TEXT, win::GlobalMemory::withText("something else"));
    }
    // SendMessage returns once the handler is done, so the results can be checked at once. The
    // answer is 1 even though there was nothing to import.
    EXPECT_EQ(SendMessageA(main.hwnd(), main.links.WM_Link_Performed, 0, 0), 1);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    data::DMKATLEX->TRImport->open();
    EXPECT_EQ(data::DMKATLEX->TRImport->recordCount(), 0);
    EXPECT_TRUE(shown.errors.empty());
}

// The user's number format for the length of a scope, put back as it was at its end.
class UserNumberFormat {
public:
    // The user's own separators are read before either is changed. If the first change fails the
    // second is not tried, and ok() reports false.
    UserNumberFormat(const char* decimal, const char* thousands)
    {
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal_, sizeof decimal_);
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands_, sizeof thousands_);
        ok_ = SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal) &&
              SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands);
    }
    // Runs when a failed assertion leaves the scope too, so the user's settings do not stay
    // changed after a failing test.
    ~UserNumberFormat()
    {
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal_);
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands_);
    }
    // A copy would put the settings back a second time, perhaps over a newer change.
    UserNumberFormat(const UserNumberFormat&) = delete;
    UserNumberFormat& operator=(const UserNumberFormat&) = delete;
    bool ok() const { return ok_; }

private:
    char decimal_[8] = {};
    char thousands_[8] = {};
    bool ok_ = false;
};

// The catalog always writes prices with a decimal point and comma thousands. The same text is sent
// under both user formats, and 1,234.50 must be stored as 1234.5 each time.
TEST_F(CatalogLink, PricesArriveTheSameInAPointAndACommaLocale)
{
    TMain1 main;
    main.FormCreate();
    ASSERT_NE(data::DMKATLEX, nullptr);
    data::TDMKATLEX& dm = *data::DMKATLEX;
    struct Locale {
        const char* decimal;
        const char* thousands;
    };
    for (const Locale& locale : {Locale{".", ","}, Locale{",", "."}}) {
        SCOPED_TRACE(std::string("decimal ") + locale.decimal);
        // Lives for one pass of the loop, so each format starts from the user's own settings.
        UserNumberFormat format(locale.decimal, locale.thousands);
        ASSERT_TRUE(format.ok());
        char separator[8] = {};
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator);
        // Reads the setting back to prove that it took effect; without this, both passes could run
        // under the same format and still succeed.
        ASSERT_STREQ(separator, locale.decimal);
        {
            win::ClipboardSession clipboard(main.hwnd());
            clipboard.empty();
            clipboard.place(main.links.CF_MyFormat,
                            win::GlobalMemory::withText("UPC\tList\tCol1\tCol2\r\n"
                                                        "012345-00001\t1,234.50\t12.25\t7\r\n"));
        }
        EXPECT_EQ(SendMessageA(main.hwnd(), main.links.WM_Link_Performed, 0, 0), 1);
        EXPECT_TRUE(shown.errors.empty()) << shown.errors.front();
        dm.TRImport->refresh();
        ASSERT_TRUE(dm.TRImport->locate("UPC", "012345-00001"));
        EXPECT_DOUBLE_EQ(dm.TRImport->field("ListPrice").asFloat(), 1234.5);
        EXPECT_DOUBLE_EQ(dm.TRImport->field("Col1Price").asFloat(), 12.25);
        EXPECT_DOUBLE_EQ(dm.TRImport->field("Col2Price").asFloat(), 7);
        // The next selection must change them again to show anything.
        dm.TRImport->edit();
        for (const char* price : {"ListPrice", "Col1Price", "Col2Price"})
            dm.TRImport->field(price).setFloat(0);
        dm.TRImport->post();
    }
    char separator[8] = {};
    // The last pass used a decimal comma, so finding one here means that its destructor did not
    // restore the setting.
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator);
    EXPECT_STRNE(separator, ",") << "the user's number format was not put back";
}

TEST_F(CatalogLink, WithoutItsDataFilesTheAddOnRefusesTheSelectionAndStillEmptiesTheClipboard)
{
    TMain1 main; // start-up did not get as far as the data module
    // FormCreate() is not called and the data module is freed, so the handler finds no tables to
    // import into.
    data::FreeDMKATLEX();
    {
        win::ClipboardSession clipboard(main.hwnd());
        clipboard.empty();
        clipboard.place(main.links.CF_MyFormat, win::GlobalMemory::withText("UPC\r\n012345-00001\r\n"));
    }
    // A refusal answers 0, where an accepted message answers 1.
    EXPECT_EQ(SendMessageA(main.hwnd(), main.links.WM_Link_Performed, 0, 0), 0);
    ASSERT_EQ(shown.errors.size(), 1u);
    EXPECT_NE(shown.errors[0].find("data files are not open"), std::string::npos) << shown.errors[0];
    // The selection is removed even though it was refused, so it cannot be picked up by a later
    // link message.
    EXPECT_FALSE(IsClipboardFormatAvailable(main.links.CF_MyFormat));
}

} // namespace
} // namespace pond::test
