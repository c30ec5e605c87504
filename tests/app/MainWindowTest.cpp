/*
 * Tests the main window from first start to closing: laying down the data store, start-up, menus,
 * links taken from the clipboard, errors and quitting. A test first adjusts the fixture's host and
 * session and lays the host down, then either constructs the main window directly or goes through
 * the exported entry point. That entry point runs its own message loop and returns only when the
 * window is gone, so a thread timer armed beforehand does the test's work from inside the loop.
 * Messages meant for the user are recorded in the fixture, and most tests compare those records;
 * after an exported call the global window pointer must be null again.
 */
#include "AppFixture.h"

#include "app/PushExport.h"
#include "app/UAbout.h"
#include "app/UMain.h"
#include "app/Uutils.h"
#include "data/DataModule.h"
#include "data/Tables.h"
#include "hostenv/TSSet.h"
#include "platform/core/Errors.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Mdi.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Registry.h"
#include "resources/resource.h"

#include <windows.h>

#include <cctype>
#include <cstring>

#include <filesystem>
#include <functional>

// Names with C linkage carry no parameter types, so a change to either export's signature has to
// be repeated here by hand.
extern "C" void __stdcall show_katlex(const char*, const char*, const char*, const char*);
extern "C" int __stdcall run_push(const char*, const char*, const char*, int, int, int, int, const char*, PondPushReport);

using namespace pond;
using namespace pond::test;
using app::TMain1;

namespace {

const char* const kAliasKey = "SOFTWARE\\Titan\\Btrieve\\Aliases\\KatlexData";

// The least that counts as an open child window. It is created with new and not deleted by the
// tests: closing its window frees it.
class PlainChild : public ui::MdiChild {
public:
    explicit PlainChild(ui::MdiFrame& frame) { createChild(frame, "Child", {300, 200}); }
};

void CALLBACK endShownDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    // No dialog is current until the modal one is up, so earlier ticks fall through and the timer
    // keeps running.
    if (ui::Dialog* dialog = ui::Dialog::current()) {
        KillTimer(nullptr, timer);
        dialog->end(IDOK);
    }
}

// Ends the modal dialog that opens next, from inside its own message loop.
void closeNextDialog() { SetTimer(nullptr, 0, 50, &endShownDialog); }

void CALLBACK closeMainWindow(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (app::Main1 && IsWindowVisible(app::Main1->hwnd())) {
        KillTimer(nullptr, timer);
        // Posted, not sent, so that the window closes from its own message loop after this
        // callback has returned.
        PostMessageA(app::Main1->hwnd(), WM_CLOSE, 0, 0);
    }
}

std::string aliasValue()
{
    return win::RegistryKey::openCurrentUser(kAliasKey).readString("PhysicalName").value_or("<none>");
}

} // namespace

TEST_F(AppTest, FirstStartLaysDownTheStoreAndTheNextStartLeavesItAlone)
{
    host.layDown();
    // With the alias removed, the value read further down can only have been written by this
    // start.
    win::RegistryKey::deleteCurrentUserTree(kAliasKey);
    {
        // Constructing the window is enough to lay down the store; FormCreate is not needed. The
        // block destroys the window before the files are read.
        TMain1 main;
        EXPECT_EQ(shown.notes, std::vector<std::string>{"Data File creation was successful"});
    }
    // The built archive: the private store's dictionary and its empty tables.
    data::DictionaryFiles dictionary = data::dictionaryFiles(data::privateTables());
    EXPECT_EQ(readTextFile(store("FILE.DDF")), dictionary.fileDdf);
    EXPECT_EQ(readTextFile(store("INDEX.DDF")), dictionary.indexDdf);
    EXPECT_TRUE(fileExists(store("trdata.sqlite")));
    EXPECT_EQ(readTextFile(store("db.ver")), "8.3.0\r\n");
    EXPECT_EQ(aliasValue(), host.companyDir + "\\PvData\\TRdata");

    // The version file and the alias are taken away while the dictionary stays. If the second
    // start laid anything down, they would be back.
    DeleteFileA(store("db.ver").c_str());
    win::RegistryKey::deleteCurrentUserTree(kAliasKey);
    shown.notes.clear();
    {
        TMain1 main;
    }
    EXPECT_TRUE(shown.notes.empty());
    EXPECT_FALSE(fileExists(store("db.ver")));
    EXPECT_EQ(aliasValue(), "<none>");
}

TEST_F(AppTest, EmptyDataLocationUnpacksNothing)
{
    // The store's folders of an empty data location are formed from the root of the current drive:
    // here the test prefix's own C:, never a drive of the machine.
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    // A path that begins with a backslash is resolved against the current drive, so the current
    // directory decides where this test writes.
    ASSERT_TRUE(SetCurrentDirectoryA(folder.path().c_str()));
    ASSERT_EQ(toupper(folder.path()[0]), 'C');
    const std::string root = "C:\\PVData";
    // The folder is removed at the end of the test, so one that already exists stops the test
    // before it can touch it.
    ASSERT_FALSE(folderExists(root)) << "left over from an earlier run";
    host.layDown();
    app::session().Datalocation = "";
    win::RegistryKey::deleteCurrentUserTree(kAliasKey);
    {
        TMain1 main;
    }
    // Put back before the checks, so the other tests keep their working directory whatever happens
    // here.
    SetCurrentDirectoryA(previous);
    EXPECT_TRUE(shown.notes.empty());
    // Only the archive's contents are left out: the version file and the alias are still written.
    // The alias has no drive, since it is formed from the empty data location.
    EXPECT_FALSE(fileExists(root + "\\TRData\\FILE.DDF"));
    EXPECT_EQ(readTextFile(root + "\\TRData\\db.ver"), "8.3.0\r\n");
    EXPECT_EQ(aliasValue(), "\\PvData\\TRdata");
    // RemoveDirectory takes empty folders only, so the order is the file, the inner folder, then
    // the outer one.
    DeleteFileA((root + "\\TRData\\db.ver").c_str());
    RemoveDirectoryA((root + "\\TRData").c_str());
    RemoveDirectoryA(root.c_str());
    win::RegistryKey::deleteCurrentUserTree(kAliasKey);
}

TEST_F(AppTest, AFailedFirstStartSaysWhatFailedAndWhereAndOpensNoWindow)
{
    // Both functions capture the fixture by reference. The expected text is worked out only after
    // the arrangement has run, so it is built from the host as the case left it.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<std::string()> expected; // a part of the one error shown
    };
    const Case cases[] = {
        {"no MISC folder", [&] { host.storeArchive.clear(); },
         [&] { return "The folder " + host.systemDir + "\\MISC does not exist"; }},
        {"not an archive",
         [&] {
             host.storeArchive = folder.path("not-a-zip.epd");
             tools::writeTextFile(host.storeArchive, "this is not a zip archive");
         },
         [&] { return host.systemDir + "\\MISC\\TREpdata.epd"; }},
        {"store folder cannot be made",
         [&] {
             CreateDirectoryA(host.companyDir.c_str(), nullptr);
             // A file that already has the folder's name makes creating the folder fail.
             tools::writeTextFile(host.companyDir + "\\PVData", "a file where a folder goes");
         },
         [&] { return "Cannot create the folder " + host.companyDir + "\\PVData\\TRData"; }},
        {"data folder cannot be reached", [&] { app::session().Datalocation = "C:\\No|Such<Folder"; },
         [&] { return std::string("Cannot reach C:\\No|Such<Folder\\PVData\\TRData\\File.DDF"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case alters the fixture's host, so a copy is kept and put back at the end of the
        // round.
        tools::HostInstallation defaults = host;
        c.arrange();
        host.layDown();
        shown.errors.clear();
        // If a start succeeded by mistake, the call below would sit in its message loop for good;
        // this timer closes the window and lets the checks fail instead.
        UINT_PTR safety = SetTimer(nullptr, 0, 2000, &closeMainWindow); // should a window open after all
        show_katlex(nullptr, app::session().Datalocation.c_str(), "MARIA", "s3cret!"); // returns at once
        KillTimer(nullptr, safety);
        EXPECT_EQ(FindWindowA("Pondrick.MdiFrame", nullptr), nullptr);
        EXPECT_EQ(app::Main1, nullptr);
        ASSERT_EQ(shown.errors.size(), 1u);
        EXPECT_NE(shown.errors[0].find("The add-on's data files could not be created"), std::string::npos)
            << shown.errors[0];
        EXPECT_NE(shown.errors[0].find(c.expected()), std::string::npos) << shown.errors[0];
        // A dictionary left behind would make the next start take the store for complete.
        EXPECT_FALSE(fileExists(store("File.DDF")));
        host = defaults;
        app::session().Datalocation = host.companyDir;
        std::error_code ignored;
        // Clears whatever the case created, including the plain file in the folder's place. The
        // error code form does not throw when there is nothing to remove.
        std::filesystem::remove_all(host.companyDir + "\\PVData", ignored);
    }
}

namespace {
// The archive the host installs, with one byte of its last entry's data changed: every entry but
// that one unpacks.
std::string archiveDamagedAtItsEnd(const std::string& path)
{
    std::string bytes = readTextFile(tools::programFolder() + "TREpdata.epd");
    // In a zip file each entry begins with a local header, marked PK 3 4, and the central
    // directory, marked PK 1 2, follows the last entry. The last local header and the first
    // directory record after it therefore enclose the last entry's data.
    size_t last = bytes.rfind(std::string("PK\x03\x04", 4));
    size_t directory = bytes.find(std::string("PK\x01\x02", 4), last == std::string::npos ? 0 : last);
    if (last == std::string::npos || directory == std::string::npos)
        return {};
    // Zip stores its numbers low byte first. The casts to unsigned char keep bytes of 0x80 and
    // above from turning into negative values.
    auto word = [&](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) |
                                        static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8; };
    // A local header has 30 fixed bytes, with the length of the name at offset 26 and of the extra
    // field at 28; both follow the header. A name of 8 bytes and no extra field put the data 38
    // bytes after the header's start.
    const size_t data = last + 30 + word(last + 26) + word(last + 28);
    // Flips bits in the byte half way between the data's start and the directory: with 1000 and
    // 1200 that is byte 1100. An exclusive or with a value other than zero is certain to change
    // it, while the headers stay readable.
    bytes[(data + directory) / 2] ^= 0x5A;
    tools::writeTextFile(path, bytes);
    return path;
}
} // namespace

TEST_F(AppTest, AFirstStartThatFailsPartWayLeavesNoDictionaryAndTheNextStartCompletesTheStore)
{
    host.storeArchive = archiveDamagedAtItsEnd(folder.path("damaged.epd"));
    // An empty path means the archive did not have the expected structure, and the test would then
    // prove nothing.
    ASSERT_FALSE(host.storeArchive.empty());
    host.layDown();
    // The failure comes out of the constructor as an exception; turning it into an error box is
    // the work of the exported entry point.
    EXPECT_THROW(TMain1 main, Error);
    // The dictionary is what a start looks for to decide whether the store is there. It must be
    // missing after a failure, or the store would never be completed.
    EXPECT_FALSE(fileExists(store("FILE.DDF")));
    EXPECT_TRUE(shown.notes.empty());
    // The folder used while unpacking must not stay behind either.
    EXPECT_FALSE(folderExists(host.companyDir + "\\PVData\\TRData.unpacking"));

    // The user's own link file is there, its dictionary lost: the files of the store that exist stay.
    tools::writeTextFile(store("trdata.sqlite"), "the user's links");
    // The undamaged archive takes the place of the damaged one, so the second start can succeed.
    host.storeArchive = tools::programFolder() + "TREpdata.epd";
    host.layDown();
    {
        TMain1 main;
        EXPECT_EQ(shown.notes, std::vector<std::string>{"Data File creation was successful"});
    }
    EXPECT_EQ(readTextFile(store("FILE.DDF")), data::dictionaryFiles(data::privateTables()).fileDdf);
    EXPECT_EQ(readTextFile(store("trdata.sqlite")), "the user's links");
    EXPECT_EQ(readTextFile(store("db.ver")), "8.3.0\r\n");
}

TEST_F(AppTest, NoSystemDirectoryShowsTheMessageOnceAndTheWindowOpens)
{
    host.layDown();
    CreateDirectoryA((host.companyDir + "\\PVData").c_str(), nullptr);
    CreateDirectoryA((host.companyDir + "\\PVData\\TRData").c_str(), nullptr);
    // An empty dictionary file is enough for start-up to take the store as present, so it neither
    // needs the archive nor adds a note of its own.
    tools::writeTextFile(store("File.DDF"), "");
    // The folders are laid down first with the full host; the copy then lays down a host without a
    // system directory over them.
    tools::HostInstallation noSystem = host;
    noSystem.systemDir.clear();
    noSystem.storeArchive.clear();
    noSystem.layDown();

    // That the notice was given is remembered outside the window, so an earlier test could have
    // used it up already.
    hostenv::resetHostNotInstalledNotice();
    TMain1 main;
    main.FormCreate();
    ASSERT_TRUE(IsWindow(main.hwnd()));
    // The main window and the host settings both look; the user is told once.
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Timberline does not appear to be installed. Please check that "
                                                    "it is.\rIf this problem persists please contact support."});
    EXPECT_EQ(main.SYSDir, "");
}

TEST_F(AppTest, StartUpRegistersTheLinkNamesAndHandsTheCredentialsOn)
{
    host.layDown();
    TMain1 main;
    main.FormCreate();
    // Windows gives the same number for the same registered name, so registering the names again
    // here yields the values to compare with. The text is what other programs agree on and must
    // not change.
    EXPECT_EQ(main.links.CF_MyFormat, RegisterClipboardFormatA("RUD LINK Ver 1.0"));
    EXPECT_EQ(main.links.WM_Link_Request, RegisterWindowMessageA("RUD Automated LINK Request"));
    EXPECT_EQ(main.links.WM_Link_Performed, RegisterWindowMessageA("RUD Automated LINK Performed"));
    EXPECT_EQ(main.links.WM_Link_Cancelled, RegisterWindowMessageA("RUD Automated LINK Canceled"));
    // Zero means that registration failed. Two failures would be equal and pass the comparisons
    // above.
    EXPECT_NE(main.links.WM_Link_Performed, 0u);
    EXPECT_EQ(main.SYSDir, host.systemDir);
    EXPECT_EQ(main.TS1.PathToData(), host.companyDir);
    EXPECT_EQ(main.TS1.id(), "MARIA");
    EXPECT_EQ(main.TS1.SystemDir(), host.systemDir);
    // The host session must not be marked as loaded by start-up alone.
    EXPECT_FALSE(main.TS1.LoadTsSession());
    EXPECT_EQ(app::session().sysshared, host.sharedDir);
    EXPECT_EQ(app::Main1, &main);
    EXPECT_EQ(main.text(), "KATLEX Item Import For Timberline Office PO / IV");
}

TEST_F(AppTest, ClosingIsRefusedWhileAChildWindowIsOpen)
{
    host.layDown();
    TMain1 main;
    auto* child = new PlainChild(main);
    SendMessageA(main.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(shown.errors,
              std::vector<std::string>{"You still have active windows open. Please close them before exiting."});
    ASSERT_TRUE(IsWindow(main.hwnd()));
    ASSERT_TRUE(IsWindow(child->hwnd()));

    SendMessageA(child->hwnd(), WM_CLOSE, 0, 0); // frees itself
    EXPECT_EQ(main.childCount(), 0);
    // The handle is noted before closing, so the last check does not depend on what the window
    // object holds afterwards.
    HWND frame = main.hwnd();
    SendMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(frame));
}

TEST_F(AppTest, WindowOpeningCommandsNeedTheOtherWindowsClosed)
{
    host.layDown();
    TMain1 main;
    auto* child = new PlainChild(main);
    // Each of these commands has to be refused with the same message, and the error list is
    // cleared in every round so that one refusal cannot stand in for another.
    for (int command : {IDM_OPEN_KATLEX, IDM_ITEM_LINKS, IDM_VENDOR_LINKS, IDM_SEND_TO_POIV, IDM_APPLY_UPDATES}) {
        shown.errors.clear();
        SendMessageA(main.hwnd(), WM_COMMAND, static_cast<WPARAM>(command), 0);
        EXPECT_EQ(shown.errors, std::vector<std::string>{"You must close all other forms first."}) << command;
    }
    // Help and About still work.
    shown.errors.clear();
    SendMessageA(main.hwnd(), WM_COMMAND, IDM_HELP_CONTENTS, 0); // no help file here: the shell says nothing
    // Armed before the command is sent, because sending it returns only after the About box has
    // closed.
    closeNextDialog();
    SendMessageA(main.hwnd(), WM_COMMAND, IDM_ABOUT, 0);
    EXPECT_TRUE(shown.errors.empty());
    EXPECT_EQ(main.childCount(), 1);

    // With the child gone the commands run again (and say what is not there yet).
    SendMessageA(child->hwnd(), WM_CLOSE, 0, 0);
    shown.errors.clear();
    SendMessageA(main.hwnd(), WM_COMMAND, IDM_SEND_TO_POIV, 0);
    ASSERT_EQ(shown.errors.size(), 1u);
    // The command may well fail here for another reason; what counts is that the open-window
    // refusal is no longer the one given.
    EXPECT_NE(shown.errors[0], "You must close all other forms first.");
}

TEST_F(AppTest, AboutBoxShowsTheVersionOfTheDllInTheSharedFolder)
{
    // Has to be set before the host is laid down, which is when the library reaches the shared
    // folder.
    host.addOnLibrary = tools::programFolder() + "Pondrick.dll";
    host.layDown();
    app::session().sysshared = host.sharedDir;
    {
        app::TAbout about;
        closeNextDialog();
        about.runModal(nullptr);
        EXPECT_EQ(about.versionShown(), "7.1.0.0");
    }
    // With no library in the folder the version falls back to a fixed text. The commas tell it
    // from a version that was really read, which has dots.
    app::session().sysshared = folder.path("Nowhere");
    app::TAbout about;
    closeNextDialog();
    about.runModal(nullptr);
    EXPECT_EQ(about.versionShown(), "7,0,0,0");
    // The same fallback is returned when the library exists but lacks the string asked for.
    EXPECT_EQ(app::GetVersionInfo(tools::programFolder() + "Pondrick.dll", "NoSuchString"), "7,0,0,0");
    EXPECT_EQ(app::GetVersionInfo(tools::programFolder() + "Pondrick.dll", "ProductName"), "Pondrick");
}

TEST_F(AppTest, TheExportOpensAFreshMainWindowEachTime)
{
    host.layDown();
    for (int call = 0; call < 2; ++call) {
        // The callback removes its timer when it closes the window, so every call needs a new one.
        SetTimer(nullptr, 0, 100, &closeMainWindow);
        show_katlex("ignored", host.companyDir.c_str(), "MARIA", "s3cret!");
        EXPECT_EQ(app::Main1, nullptr);
    }
    EXPECT_TRUE(shown.errors.empty());
}

namespace {
// What the timer callback finds out while the window is open, kept at file level because neither
// the timer nor the report callback is handed any data of the test's. The test checks it after the
// entry point has returned.
struct PushDuringWindow {
    int result = -1;
    std::vector<std::string> errors;
    std::string dataLocationAfter, passwordAfter;
};
PushDuringWindow pushDuringWindow;

void __stdcall recordPushReport(int kind, const char* text)
{
    // Other kinds of report are ignored; the test is about the refusal alone.
    if (kind == POND_PUSH_ERROR)
        pushDuringWindow.errors.emplace_back(text);
}

// Once the main window shows, a run without a window is asked for from inside its message loop.
void CALLBACK pushWhileMainWindowLives(HWND, UINT, UINT_PTR timer, DWORD)
{
    // The timer is left running until the window shows, since the run has to be asked for while
    // the window is really open.
    if (!app::Main1 || !IsWindowVisible(app::Main1->hwnd()))
        return;
    KillTimer(nullptr, timer);
    pushDuringWindow.result = run_push(app::session().Datalocation.c_str(), "MARIA", "s3cret!", 0, 1, 0, 0, nullptr,
                                       &recordPushReport);
    // The session is read here, with the window still open, so the values show what the refused
    // run did to it and not what closing did.
    pushDuringWindow.dataLocationAfter = app::session().Datalocation;
    pushDuringWindow.passwordAfter = std::string(app::session().tspassword());
    PostMessageA(app::Main1->hwnd(), WM_CLOSE, 0, 0);
}
} // namespace

TEST_F(AppTest, ARunWithoutAWindowIsRefusedWhileTheMainWindowIsOpen)
{
    host.layDown();
    // Clears the results of an earlier run of this test in the same process.
    pushDuringWindow = {};
    SetTimer(nullptr, 0, 100, &pushWhileMainWindowLives);
    show_katlex(nullptr, host.companyDir.c_str(), "MARIA", "s3cret!");
    EXPECT_EQ(pushDuringWindow.result, POND_PUSH_REFUSED);
    ASSERT_EQ(pushDuringWindow.errors.size(), 1u);
    EXPECT_NE(pushDuringWindow.errors[0].find("while the add-on's main window is open"), std::string::npos)
        << pushDuringWindow.errors[0];
    // The window's session was left as it was, and nothing was run or filed.
    EXPECT_EQ(pushDuringWindow.dataLocationAfter, host.companyDir);
    EXPECT_EQ(pushDuringWindow.passwordAfter, "s3cret!");
    std::error_code none;
    // If the log folder does not exist, the error code form gives an empty range instead of
    // throwing, and that too means nothing was filed.
    for (const auto& entry : std::filesystem::directory_iterator(host.systemDir + "\\Pondrick\\logs", none))
        EXPECT_EQ(entry.path().string().find("-summary.csv"), std::string::npos) << entry.path().string();
    EXPECT_TRUE(shown.errors.empty());
}

TEST(ErrorBox, FullStopRuleAndSilentAbort)
{
    struct Case { const char* text; const char* shown; };
    // The cases show the rule: a full stop is added unless the text is empty or ends in a full
    // stop, a closing bracket or an exclamation mark. A question mark does not count as an end, so
    // "Really?" becomes "Really?.".
    for (Case c : {Case{"No vendor", "No vendor."}, {"Done.", "Done."}, {"Really?", "Really?."},
                   {"Code (12)", "Code (12)"}, {"Total 5", "Total 5."}, {"", ""}, {"Wait!", "Wait!"}})
        EXPECT_EQ(ui::errorBoxText(c.text), c.shown) << c.text;

    RecordedMessages shown;
    ScopedMessages scope(shown);
    // Both exceptions make the guarded call return false, but the silent one leaves no message, so
    // a single error is recorded below.
    EXPECT_FALSE(ui::guarded([] { throw SilentAbort(); }));
    EXPECT_FALSE(ui::guarded([] { throw Error("Vendor does not exist"); }));
    EXPECT_EQ(shown.errors, std::vector<std::string>{"Vendor does not exist."});
}

TEST(AddBackSlash, TrimsAndLeavesBareDrives)
{
    struct Case { const char* path; const char* joined; };
    // Blanks around the path are trimmed and a backslash is added if there is none. The cases of
    // up to three characters come back unchanged, which keeps "C:" and "C:\" whole and also leaves
    // "abc" without a backslash, while "Data" gets one.
    for (Case c : {Case{"", ""}, {"C:", "C:"}, {"C:\\", "C:\\"}, {"  C:\\Data  ", "C:\\Data\\"},
                   {"C:\\Data\\", "C:\\Data\\"}, {"Data", "Data\\"}, {"abc", "abc"}})
        EXPECT_EQ(app::AddBackSlash(c.path), c.joined) << c.path;
}

TEST_F(AppTest, StatusBarShowsTheHintOfTheControlUnderThePointer)
{
    host.layDown();
    TMain1 main;
    auto* child = new PlainChild(main);
    HWND button = CreateWindowExA(0, "BUTTON", "Update", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, child->hwnd(),
                                  nullptr, nullptr, nullptr);
    ui::StatusBar::setHint(button, "Sends the chosen prices to PO/IV");
    // The hint follows the pointer as messages are taken from the queue, in any loop.
    auto pump = [](HWND over) {
        // Posted so that the message passes through the queue, where the hint is picked up; a sent
        // message would go straight to the window procedure.
        PostMessageA(over, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    };
    pump(button);
    EXPECT_EQ(main.SB1.text(), "Sends the chosen prices to PO/IV");
    // The child has no hint of its own, so moving onto it must clear the text left by the button.
    pump(child->hwnd());
    EXPECT_EQ(main.SB1.text(), "");
    DestroyWindow(child->hwnd());
    // A handle is used again once its window is gone: the hint goes with the window.
    EXPECT_EQ(ui::StatusBar::hintOf(button), "");
}

TEST_F(AppTest, AfterStartUpTheStatusBarNamesTheCompanyAndTheUserAndBoxesCarryTheWindowsTitle)
{
    host.layDown();
    // A title other than the window's is set first, so the comparison further down shows that
    // start-up replaced it.
    setApplicationTitle("Pondrick");
    TMain1 main;
    main.FormCreate();
    // The host gives no company name (its company record stays empty): the data folder names it.
    EXPECT_EQ(main.SB1.partText(1), "Company: Company");
    EXPECT_EQ(main.SB1.partText(2), "User: MARIA");
    EXPECT_EQ(main.SB1.text(), "");
    char title[128] = {};
    GetWindowTextA(main.hwnd(), title, sizeof title);
    EXPECT_EQ(applicationTitle(), title);
    EXPECT_EQ(applicationTitle(), app::kMainCaption);
    // F1 with no work window open, or in a box it opens, shows the overview.
    EXPECT_EQ(ui::HelpRouter::contextOf(main.hwnd()), IDH_OVERVIEW);
}

TEST_F(AppTest, AButtonsGlyphIsFreedWithTheButton)
{
    host.layDown();
    TMain1 main;
    HWND button = CreateWindowExA(0, "BUTTON", "Finish", WS_CHILD | WS_VISIBLE | BS_BITMAP, 10, 10, 80, 24,
                                  main.hwnd(), nullptr, nullptr, nullptr);
    ui::Button(button).setGlyph(IDB_FINISH);
    ui::Button(button).setGlyph(IDB_CANCEL); // the first bitmap goes when the second replaces it
    // The bitmap the button holds now, which is the second one.
    auto bitmap = reinterpret_cast<HGDIOBJ>(SendMessageA(button, BM_GETIMAGE, IMAGE_BITMAP, 0));
    // GetObjectType gives the kind of a live graphics object and 0 for a handle that is no longer
    // valid. Checking it before the button goes makes the 0 afterwards mean that the bitmap was
    // freed.
    ASSERT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
    DestroyWindow(button);
    EXPECT_EQ(GetObjectType(bitmap), 0u);
}

namespace {
void CALLBACK quitWhileMainWindowLives(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (app::Main1 && IsWindowVisible(app::Main1->hwnd())) {
        KillTimer(nullptr, timer);
        // Puts a quit request in the thread's queue while the add-on's loop is the one reading it,
        // as a host that is shutting down would. The 7 is there to be recognised later.
        PostQuitMessage(7);
    }
}

// Takes a WM_QUIT waiting in this thread's queue; its exit code, or -1 when there was none.
int takeQuitRequest()
{
    MSG msg;
    // Messages ahead of the quit request are removed and not dispatched, so this also empties the
    // queue up to that point.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT)
            return static_cast<int>(msg.wParam);
    return -1;
}
} // namespace

TEST_F(AppTest, TheHostsQuitRequestClosesTheWindowAndReachesTheHostsLoop)
{
    host.layDown();
    // Drops a quit request left by an earlier test, which would otherwise end the first window's
    // loop and confuse the counts.
    takeQuitRequest();
    SetTimer(nullptr, 0, 100, &closeMainWindow);
    show_katlex(nullptr, host.companyDir.c_str(), "MARIA", "s3cret!");
    EXPECT_EQ(takeQuitRequest(), -1); // closing the add-on asks the host for nothing

    SetTimer(nullptr, 0, 100, &quitWhileMainWindowLives);
    show_katlex(nullptr, host.companyDir.c_str(), "MARIA", "s3cret!");
    EXPECT_EQ(app::Main1, nullptr);
    EXPECT_EQ(FindWindowA("Pondrick.MdiFrame", nullptr), nullptr);
    // The add-on's loop takes the request out of the queue to end itself, so it has to post it
    // again with the same exit code for the host's loop to see it.
    EXPECT_EQ(takeQuitRequest(), 7);
    EXPECT_TRUE(shown.errors.empty());
}

TEST_F(AppTest, AFaultDuringStartUpBecomesOneErrorBoxAndTheNextCallStartsAfresh)
{
    host.layDown();
    const char* const standInKey = "Software\\Norvane\\ODBC Setup Stand-in";
    win::RegistryKey::createCurrentUser(standInKey).writeInteger("Fault", 1); // the driver's setup crashes
    show_katlex(nullptr, host.companyDir.c_str(), "MARIA", "s3cret!");
    // Removed straight after the call and before any check that could leave the test, so that
    // neither the second start nor a later test meets the fault.
    win::RegistryKey::openCurrentUser(standInKey).deleteValue("Fault");
    ASSERT_EQ(shown.errors.size(), 1u);
    // Finding the text at position 0 means the message starts with it. The address that follows
    // differs from run to run and is not compared.
    EXPECT_EQ(shown.errors[0].rfind("The add-on stopped after an internal fault (access violation at 0x", 0), 0u)
        << shown.errors[0];
    EXPECT_EQ(app::Main1, nullptr);
    EXPECT_EQ(FindWindowA("Pondrick.MdiFrame", nullptr), nullptr);

    shown.errors.clear();
    // The second start is expected to open a window, so unlike the first it needs a timer to close
    // it.
    SetTimer(nullptr, 0, 100, &closeMainWindow);
    show_katlex(nullptr, host.companyDir.c_str(), "MARIA", "s3cret!");
    EXPECT_TRUE(shown.errors.empty()) << shown.errors.front();
    EXPECT_EQ(app::Main1, nullptr);
}

// A selection as it is placed on the clipboard: a heading row and one item, columns separated by
// tabs and each row ended by a carriage return and line feed.
const char* const kOneItemSelection = "UPC\tMfr Name\tDescription\tList\r\n012345-00001\tACME\tWIRE\t1\r\n";

TEST_F(AppTest, ALinkWhileThePrivateStoreCannotBeReachedGivesOneErrorBox)
{
    host.layDown();
    TMain1 main;
    main.FormCreate();
    ASSERT_NE(data::DMKATLEX, nullptr);
    ASSERT_TRUE(shown.errors.empty()) << shown.errors.front();
    // The open connection is dropped and the dictionary renamed, so the link has to connect again
    // and finds no dictionary to open.
    data::DMKATLEX->ptrdata.disconnect();
    ASSERT_TRUE(MoveFileA(store("FILE.DDF").c_str(), store("FILE.DDF.away").c_str()));
    {
        // The block ends the clipboard session before the message is sent. Only one window can
        // hold the clipboard open at a time, and the handler has to open it to read the selection.
        win::ClipboardSession clipboard(main.hwnd());
        clipboard.empty();
        clipboard.place(main.links.CF_MyFormat, win::GlobalMemory::withText(kOneItemSelection));
    }
    // The handler answers 0 when the link failed and 1 when it was taken, as the next test
    // expects.
    EXPECT_EQ(SendMessageA(main.hwnd(), main.links.WM_Link_Performed, 0, 0), 0);
    ASSERT_EQ(shown.errors.size(), 1u) << shown.errors.back();
    EXPECT_NE(shown.errors[0].find("data files are not open"), std::string::npos) << shown.errors[0];
    // The selection is taken off the clipboard even though the link failed.
    EXPECT_FALSE(IsClipboardFormatAvailable(main.links.CF_MyFormat));
}

TEST_F(AppTest, ADataFolderNamedInTheUsersCodePageWorksFromStartUpToASelection)
{
    ASSERT_EQ(GetACP(), 1252u); // 0x92 is the right single quote there
    // The literal is split because a hexadecimal escape takes in every hex digit after it: the B
    // would be read as part of the character's code.
    host.companyDir = folder.path("Data\\O\x92" "Brien");
    host.layDown();
    app::session().Datalocation = host.companyDir;
    TMain1 main; // first start: the store is laid down
    main.FormCreate();
    ASSERT_TRUE(shown.errors.empty()) << shown.errors.front();
    ASSERT_NE(data::DMKATLEX, nullptr);
    {
        win::ClipboardSession clipboard(main.hwnd());
        clipboard.empty();
        clipboard.place(main.links.CF_MyFormat, win::GlobalMemory::withText(kOneItemSelection));
    }
    EXPECT_EQ(SendMessageA(main.hwnd(), main.links.WM_Link_Performed, 0, 0), 1);
    EXPECT_TRUE(shown.errors.empty()) << shown.errors.front();
    data::TDMKATLEX& dm = *data::DMKATLEX;
    // The rows were added by the message handler, so the tables are refreshed before looking for
    // them.
    dm.TRImport->refresh();
    EXPECT_TRUE(dm.TRImport->locate("UPC", "012345-00001"));
    dm.katlex->refresh();
    EXPECT_TRUE(dm.katlex->locate("katlexcode", "012345-00001"));

    // The files are in the folder the user named, not in one whose name lost its quote.
    std::wstring wide = std::filesystem::path(folder.path()).wstring();
    // Looks through the wide interface, where the name cannot be converted by the code page. Byte
    // 0x92 must have become U+2019; a folder with U+0092 would mean the bytes had been widened
    // without conversion.
    EXPECT_NE(GetFileAttributesW((wide + L"Data\\O\u2019Brien\\PVData\\TRData\\FILE.DDF").c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((wide + L"Data\\O\u0092Brien").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(AppTest, EveryMenuTitleHasAMnemonicOfItsOwn)
{
    host.layDown();
    app::TMain1 main;
    HMENU menu = GetMenu(main.hwnd());
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> titles;
    std::string letters;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char title[64] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), title, sizeof title, MF_BYPOSITION);
        titles.push_back(title);
        const char* mark = std::strchr(title, '&');
        // A title without a marker ends the test here, because the next line reads the character
        // after it.
        ASSERT_NE(mark, nullptr) << title;
        // Mnemonics do not depend on case, so the letters are compared in lower case: "&File"
        // gives f, and a second title marked with F or f would fail.
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(mark[1])));
        EXPECT_EQ(letters.find(letter), std::string::npos) << title;
        letters += letter;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Tasks", "&Help"}));
}
