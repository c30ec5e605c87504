#include "HostFixture.h"

#include "platform/core/ShortDate.h"
#include "platform/core/Text.h"
#include "tests/fuzz/CorpusFiles.h"
#include "tests/fuzz/SettingInvariants.h"

#include <windows.h>

#include <functional>
#include <vector>

using namespace pond;
using namespace pond::test;
using hostenv::addBackslash;

namespace {
// The text of the error `call` raised, which must be of type E; a marker when it raised nothing.
template <class E>
std::string raisedText(const std::function<void()>& call)
{
    // An exception of another type is not caught here and fails the calling test, so the type is
    // checked along with the text.
    try {
        call();
    } catch (const E& e) {
        // The return type is std::string, so the text is copied before the exception that owns it
        // is destroyed.
        return e.what();
    }
    return "<nothing raised>";
}

// Compared whole with the recorded message, including the lone carriage return between the
// sentences.
const char* const kNotInstalled = "Timberline does not appear to be installed. Please check that it is.\r"
                                  "If this problem persists please contact support.";
}

TEST(AddBackslash, AppendsOnlyWhenMissing)
{
    // Empty stays empty: a lone backslash would name the root of the current drive.
    EXPECT_EQ(addBackslash(""), "");
    EXPECT_EQ(addBackslash("C:"), "C:\\");
    EXPECT_EQ(addBackslash("C:\\Data\\"), "C:\\Data\\");
    EXPECT_EQ(addBackslash("Data"), "Data\\");
}

TEST_F(HostTest, CompleteInstallationLoadsEverythingAndFreesTheLibrary)
{
    host.tsIni = "[General]\r\nDate Style=5\r\n";
    ASSERT_TRUE(load());
    EXPECT_TRUE(shown.notes.empty());
    EXPECT_EQ(ts.SystemDir(), folder.path("System"));
    EXPECT_EQ(ts.SharedDirectory(), folder.path("Shared"));
    EXPECT_EQ(ts.ReportsLocation(), folder.path("System\\Report\\"));
    EXPECT_EQ(ts.TSVersion(), "9");
    EXPECT_EQ(ts.TSShortdateFormat(), "dd/mm/yyyy");
    EXPECT_EQ(shortDateFormat(), "dd/mm/yyyy");
    // Load needs the library only while it runs. The flag is the component's own view; the module
    // handle below asks Windows whether the DLL is really out of the process.
    EXPECT_FALSE(ts.libraryLoaded());
    EXPECT_EQ(GetModuleHandleA((folder.path("Shared\\tsxCore.dll")).c_str()), nullptr);

    // The credentials reach the library in order; the password is never written anywhere.
    const std::string log = calls();
    // rfind with position 0 can match only at the very start, so this is a starts-with test:
    // initialize has to be the first call logged.
    EXPECT_EQ(log.rfind("initialize " + host.companyDir + "|MARIA\r\n", 0), 0u) << log;
    EXPECT_EQ(log.find("s3cret!"), std::string::npos);
    // Code definitions before file locations.
    EXPECT_LT(log.find("section 187.4"), log.find("file MAC"));
}

TEST_F(HostTest, DateStyleFollowsTheHostSettingsFiles)
{
    struct Case {
        const char* name;
        std::optional<std::string> tsIni;
        std::optional<std::string> tsWinIni;
        const char* format;
    };
    // Styles 2, 3, 5 and 6 have formats of their own and other numbers give mm/dd/yyyy, while a
    // missing or unreadable style counts as 1, mm-dd-yyyy. Storage 1, also assumed when absent,
    // takes the style from TS.INI; another number takes it from TSWIN.INI. So storage 0 with style
    // 5 in TS.INI and 3 in TSWIN.INI gives yyyy-mm-dd. The binary row passes its length of 22
    // because the text holds zero bytes, at which a plain literal would end.
    const Case cases[] = {
        {"no TS.INI", std::nullopt, std::nullopt, "mm-dd-yyyy"},
        {"style 2", "[General]\r\nDate Style=2\r\n", std::nullopt, "dd-mm-yyyy"},
        {"style 3", "[General]\r\nPreferences Storage=1\r\nDate Style=3\r\n", std::nullopt, "yyyy-mm-dd"},
        {"style 6", "[general]\r\ndate style=6\r\n", std::nullopt, "yyyy/mm/dd"},
        {"style 0", "[General]\r\nDate Style=0\r\n", std::nullopt, "mm/dd/yyyy"},
        {"style 4", "[General]\r\nDate Style=4\r\n", std::nullopt, "mm/dd/yyyy"},
        {"style 7", "[General]\r\nDate Style=7\r\n", std::nullopt, "mm/dd/yyyy"},
        {"style -1", "[General]\r\nDate Style=-1\r\n", std::nullopt, "mm/dd/yyyy"},
        {"style not a number", "[General]\r\nDate Style=two\r\n", std::nullopt, "mm-dd-yyyy"},
        {"storage 0 without TSWIN.INI", "[General]\r\nPreferences Storage=0\r\nDate Style=5\r\n", std::nullopt,
         "mm-dd-yyyy"},
        {"storage 2 without TSWIN.INI", "[General]\r\nPreferences Storage=2\r\nDate Style=5\r\n", std::nullopt,
         "mm-dd-yyyy"},
        {"storage 0 with TSWIN.INI", "[General]\r\nPreferences Storage=0\r\nDate Style=5\r\n",
         "[General]\r\nDate Style=3\r\n", "yyyy-mm-dd"},
        {"storage 2 with TSWIN.INI", "[General]\r\nPreferences Storage=2\r\n", "[General]\r\nDate Style=5\r\n",
         "dd/mm/yyyy"},
        {"storage 1 ignores TSWIN.INI", "[General]\r\nPreferences Storage=1\r\nDate Style=2\r\n",
         "[General]\r\nDate Style=5\r\n", "dd-mm-yyyy"},
        {"TS.INI not text", std::string("\x7f" "ELF\x01\x00\x00\xff\xfe[Gen\x00ral]\r\n\x00\x00", 22), std::nullopt,
         "mm-dd-yyyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one scratch folder, so a row that wants a file absent must not find the
        // one an earlier row left.
        DeleteFileA(folder.path("System\\TS.INI").c_str());
        DeleteFileA(folder.path("Company\\TSWIN.INI").c_str());
        host.tsIni = c.tsIni;
        host.tsWinIni = c.tsWinIni;
        // A format no row expects, so a Load that failed to set the process-wide format could not
        // pass on a leftover value.
        setShortDateFormat("d.m.yy");
        load();
        EXPECT_EQ(ts.TSShortdateFormat(), c.format);
        EXPECT_EQ(shortDateFormat(), c.format);
    }
}

TEST_F(HostTest, NoHostRegistryKeyShowsOneMessageAndGoesOn)
{
    host.writeHostKey = false;
    EXPECT_FALSE(load());
    // ASSERT rather than EXPECT, because the next line indexes the first note.
    ASSERT_EQ(shown.notes.size(), 1u);
    EXPECT_EQ(shown.notes[0], kNotInstalled);
    EXPECT_EQ(ts.SystemDir(), "");
    // The report folder is the system directory with a backslash added, then "Report\". An empty
    // directory gets no backslash, which leaves the relative path.
    EXPECT_EQ(ts.ReportsLocation(), "Report\\");
    EXPECT_EQ(ts.SharedDirectory(), "");
    EXPECT_EQ(ts.TSVersion(), "9");
}

TEST_F(HostTest, SystemDirectoryOfAnotherTypeCountsAsMissing)
{
    // Laid down first and then altered. Going through load() would write the installation again
    // and undo the wrong types stored below.
    host.layDown();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Timberline\\General", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    DWORD number = 42;
    // A number under a name that is read as a string: the value exists, but has to be treated as
    // if it did not.
    RegSetValueExA(key, "System Directory", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), sizeof number);
    const char binary[] = {'C', ':', '\\', 'X'}; // a string with no terminator, stored as binary
    RegSetValueExA(key, "Shared Directory", 0, REG_BINARY, reinterpret_cast<const BYTE*>(binary), sizeof binary);
    RegCloseKey(key);

    ScopedMessages scope(shown);
    hostenv::resetHostNotInstalledNotice();
    EXPECT_FALSE(ts.Load());
    EXPECT_EQ(shown.notes, std::vector<std::string>{kNotInstalled});
    EXPECT_EQ(ts.SystemDir(), "");
    EXPECT_EQ(ts.SharedDirectory(), "");
}

TEST_F(HostTest, MissingCoreLibraryLeavesMasksLocationsAndDateFormatAlone)
{
    // The registry is intact and only the DLL is absent, so the directories and version are read
    // and no message appears. TS.INI asks for style 3, yet the format set beforehand must survive,
    // which shows that Load stops before the date style.
    host.coreLibrary.clear();
    host.tsIni = "[General]\r\nDate Style=3\r\n";
    setShortDateFormat("d.m.yy");
    EXPECT_FALSE(load());
    EXPECT_TRUE(shown.notes.empty());
    EXPECT_EQ(ts.SystemDir(), folder.path("System"));
    EXPECT_EQ(ts.SharedDirectory(), folder.path("Shared"));
    EXPECT_EQ(ts.TSVersion(), "9");
    EXPECT_EQ(ts.JobFormat(), "");
    EXPECT_EQ(ts.GLAccountFormat(), "");
    EXPECT_EQ(ts.JobCn(), "");
    EXPECT_EQ(ts.FileLocation().MacroLoc, "");
    EXPECT_EQ(ts.nfl().APM, "");
    EXPECT_EQ(ts.TSShortdateFormat(), "");
    EXPECT_EQ(shortDateFormat(), "d.m.yy");
    // Every call into the library raises the same error while it is not loaded.
    for (const auto& call : std::vector<std::function<void()>>{[&] { ts.OpenTSXCore("", "", ""); },
                                                               [&] { ts.TSCustomName(16); },
                                                               [&] { ts.TSfileLocationNoAsk("APM"); }})
        EXPECT_EQ(raisedText<hostenv::EDLLLOadError>(call), "Unable To load tsxcore.dll");
}

TEST_F(HostTest, WithoutAFullSharedDirectoryNoLibraryIsLoadedFromAnywhereElse)
{
    // A library of the right name in the current folder, which a search by bare name would find.
    const std::string bait = folder.path("Current");
    CreateDirectoryA(bait.c_str(), nullptr);
    CreateDirectoryA((bait + "\\Shared").c_str(), nullptr);
    // One copy for a search by bare name and one for the relative path "Shared\tsxCore.dll",
    // matching the two passes below.
    for (const char* name : {"tsxCore.dll", "Shared\\tsxCore.dll"})
        ASSERT_TRUE(CopyFileA(tools::standInCoreLibrary().c_str(), (bait + "\\" + name).c_str(), FALSE)) << name;
    // Settings beside each copy make it log to the usual file if it is ever called, so an empty
    // log means that neither was.
    for (const char* name : {"tsxcore.ini", "Shared\\tsxcore.ini"})
        tools::writeTextFile(bait + "\\" + name, "[Log]\r\nFile=" + logFile() + "\r\n");
    // The current folder belongs to the whole process. It is put back at the end for later tests,
    // and because Windows will not delete a folder that is some process's current one.
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    SetCurrentDirectoryA(bait.c_str());

    // The first pass has no shared directory; the second stores a relative one, which would
    // resolve against the current folder. Both must count as not installed.
    for (const char* shared : {"", "Shared"}) {
        SCOPED_TRACE(std::string("shared directory \"") + shared + "\"");
        host.sharedDir.clear();
        host.layDown();
        if (*shared) {
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Timberline\\General", 0, KEY_WRITE, &key),
                      ERROR_SUCCESS);
            // The size of a REG_SZ value includes its terminator, hence the + 1.
            RegSetValueExA(key, "Shared Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(shared),
                           static_cast<DWORD>(strlen(shared) + 1));
            RegCloseKey(key);
        }
        // The recorder belongs to the fixture, so the note of the first pass would otherwise be
        // counted in the second.
        shown.notes.clear();
        ScopedMessages scope(shown);
        hostenv::resetHostNotInstalledNotice();
        EXPECT_FALSE(ts.Load());
        EXPECT_EQ(shown.notes, std::vector<std::string>{kNotInstalled});
        EXPECT_EQ(ts.SystemDir(), folder.path("System"));
        // Asked by bare name, which finds a loaded module of that name whatever folder it came
        // from.
        EXPECT_EQ(GetModuleHandleA("tsxCore.dll"), nullptr);
        EXPECT_EQ(readTextFile(logFile()), ""); // never called
    }
    SetCurrentDirectoryA(previous);
}

TEST_F(HostTest, AFaultInTheCoreLibraryIsShownAndLoadGoesOn)
{
    // One function from each stage of Load: initialising, reading code definitions and reading
    // file locations.
    for (const char* function : {"tsx_ad_initialize", "tsx_ad_get_xc_section_def", "tsx_ad_get_xc_file_def"}) {
        SCOPED_TRACE(function);
        // Assigned rather than appended, so that only this pass's function faults.
        host.coreSettings = "[Fault]\r\nIn=" + std::string(function) + "\r\n";
        host.tsIni = "[General]\r\nDate Style=3\r\n";
        shown.errors.clear();
        EXPECT_FALSE(load());
        ASSERT_EQ(shown.errors.size(), 1u);
        // Only the start is compared, since the address that follows differs from run to run.
        EXPECT_EQ(shown.errors[0].rfind("The host core library failed in " + std::string(function) +
                                            ": access violation at 0x", 0),
                  0u)
            << shown.errors[0];
        // The library has to be released after a fault too, or it would stay mapped into the
        // process and the next pass would meet it.
        EXPECT_FALSE(ts.libraryLoaded());
        EXPECT_EQ(GetModuleHandleA(folder.path("Shared\\tsxCore.dll").c_str()), nullptr);
        EXPECT_EQ(ts.SystemDir(), folder.path("System")); // what came before the fault stays
    }
}

TEST_F(HostTest, LibraryWithoutCodeDefinitionsStopsAtTheSegmentation)
{
    host.coreLibrary = tools::standInCoreLibrary(tools::CoreLibraryVariant::WithoutSectionDefinitions);
    host.tsIni = "[General]\r\nDate Style=3\r\n";
    setShortDateFormat("d.m.yy");
    EXPECT_FALSE(load());
    // Initialisation was reached, but no file location was asked for, and the date format stays as
    // set above. Load gives up at the missing function instead of skipping it.
    EXPECT_NE(calls().find("initialize"), std::string::npos);
    EXPECT_EQ(calls().find("file "), std::string::npos);
    EXPECT_EQ(ts.FileLocation().ReportLoc, "");
    EXPECT_EQ(ts.nfl().APM, "");
    EXPECT_EQ(shortDateFormat(), "d.m.yy");
    EXPECT_FALSE(ts.libraryLoaded());
}

TEST_F(HostTest, RefusedInitialisationStillReadsTheInstallation)
{
    host.tsIni = "[General]\r\nDate Style=2\r\n";
    // A refusal makes Load return false but does not stop it: masks, locations and date format are
    // still filled in.
    EXPECT_FALSE(load("[Initialize]\r\nResult=7\r\n[Code 16.1]\r\nLength=4\r\n[Code 16.2]\r\nLength=6\r\n"));
    // Lengths 4 and 6 without punctuation. The backslash that would escape the separator is
    // written all the same, with nothing of its own after it.
    EXPECT_EQ(ts.JobFormat(), "AAAA\\AAAAAA;0;_");
    EXPECT_EQ(ts.FileLocation().ReportLoc, host.companyDir);
    EXPECT_EQ(ts.TSShortdateFormat(), "dd-mm-yyyy");
}

TEST_F(HostTest, SessionObjectThatCannotBeCreatedEndsLoadBeforeTheRegistry)
{
    ts.setLoadTsSession(true);
    ts.setAccessCode("00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(load());
    // No message and no version: with the registry key missing, Load still reports version 9, so
    // here it ended earlier than that.
    EXPECT_TRUE(shown.notes.empty());
    EXPECT_EQ(ts.SystemDir(), "");
    EXPECT_EQ(ts.TSVersion(), "");
}

// The INI fuzzer's corpus through the real settings files: the date style TS.INI and TSWIN.INI give
// is the one the portable reading of their values gives. Values the INI syntax itself reads (quotes,
// line ends) are left to the fuzzer.
TEST(IniCorpusThroughTheSettingsFiles, TheDateStyleIsTheOneItsValuesGive)
{
    // Without the fixture nothing restores the format that SetTSShortdateFormat changes, so the
    // test saves it itself.
    const std::string savedFormat = shortDateFormat();
    pond::fuzz::forEachCorpusInput(POND_INI_CORPUS, [](const std::string& name, const std::string& bytes) {
        const std::vector<std::string_view> values = pond::fuzz::settingValues(bytes);
        // Value 0 is the storage, 1 the style for TS.INI and 2 the style for TSWIN.INI. The return
        // leaves only the callback, so the input is skipped and the corpus goes on.
        for (std::size_t i = 0; i < 3; ++i)
            for (char c : pond::fuzz::valueAt(values, i))
                if (c == '"' || c == '\'' || (static_cast<unsigned char>(c) < ' ' && c != '\t') ||
                    static_cast<unsigned char>(c) > 0x7E)
                    return;
        ScratchFolder folder;
        tools::writeTextFile(folder.path("TS.INI"), "[General]\r\nPreferences Storage=" +
                                                        std::string(pond::fuzz::valueAt(values, 0)) +
                                                        "\r\nDate Style=" + std::string(pond::fuzz::valueAt(values, 1)) +
                                                        "\r\n");
        tools::writeTextFile(folder.path("TSWIN.INI"),
                             "[General]\r\nDate Style=" + std::string(pond::fuzz::valueAt(values, 2)) + "\r\n");
        hostenv::TTSSet ts;
        // Both directories are the same folder: TS.INI is looked up in the system directory and
        // TSWIN.INI in the data folder.
        ts.setSystemDir(folder.path());
        ts.setPathToData(folder.path());
        ts.SetTSShortdateFormat();
        // The expected style, worked out without any file. Values 2, 5, 3 choose the TSWIN.INI
        // style 3, yyyy-mm-dd; an unreadable storage counts as 1 and chooses the 5, dd/mm/yyyy.
        int storage = settingNumber(pond::fuzz::valueAt(values, 0)).value_or(1);
        int style = settingNumber(pond::fuzz::valueAt(values, storage == 1 ? 1 : 2)).value_or(1);
        EXPECT_EQ(ts.TSShortdateFormat(), hostDateStyleFormat(style)) << name;
    });
    setShortDateFormat(savedFormat);
}
