// The add-on's Windows Installer package as a deployment tool drives it: msiexec installs it silently
// into a host installation that has no add-on yet, the host's launcher then runs the add-on from
// the installed files and links a catalog selection; a later package upgrades it in place, a repair
// puts back a deleted file, and removing it leaves every company's data where it was.
#include "data/DataSources.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/win/Process.h"
#include "tests/support/TestSupport.h"
#include "tools/catalogapp/CatalogInstall.h"
#include "tools/demoinstall/HostInstallation.h"
#include "tools/odbcdriver/StandInDriver.h"

#include <windows.h>
#include <msi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace pond::test {
namespace {

const char* const kUpgradeCode = "{6F1C3B52-8D4E-4A7B-9E21-3C5D7A9B0F48}";

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Runs a command line and waits for it; its exit code (STILL_ACTIVE when it had to be ended). The
// process and everything it starts run in a job that ends with the call, so nothing it started
// outlives the test, even after a timeout.
DWORD run(std::string commandLine, DWORD milliseconds = 90000)
{
    win::UniqueHandle<win::KernelHandleTraits> job(CreateJobObjectA(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process))
        return GetLastError() | 0x80000000u;
    AssignProcessToJobObject(job.get(), process.hProcess);
    ResumeThread(process.hThread);
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateJobObject(job.get(), 9);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

std::string package(const char* file) { return tools::programFolder() + file; }

DWORD msiexec(const std::string& arguments) { return run("msiexec " + arguments); }

// The installed products of the add-on's upgrade code, each with its version.
std::vector<std::pair<std::string, std::string>> installedVersions()
{
    std::vector<std::pair<std::string, std::string>> found;
    char code[39] = {};
    for (DWORD i = 0; MsiEnumRelatedProductsA(kUpgradeCode, 0, i, code) == ERROR_SUCCESS; ++i) {
        char version[64] = {};
        DWORD size = sizeof version;
        MsiGetProductInfoA(code, INSTALLPROPERTY_VERSIONSTRING, version, &size);
        found.emplace_back(code, version);
    }
    return found;
}

// The DLL's own version resource, as "major.minor.patch".
std::string fileVersion(const std::string& path)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!size || !GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length))
        return "";
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS));
}

std::string readAccessCode()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Norvane\\Pondrick", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    char value[128] = {};
    DWORD size = sizeof value - 1;
    RegQueryValueExA(key, "Session Access Code", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return value;
}

// A host installation with its company and the three catalog products, but without the add-on: what
// an office has before it deploys the package.
class Package : public ::testing::Test {
protected:
    Package()
    {
        host.systemDir = folder.path("System");
        host.sharedDir = folder.path("Shared");
        host.companyDir = folder.path("Company");
        host.tsIni = "[General]\r\nPreferences Storage=1\r\nDate Style=4\r\n";
        host.coreLibrary = tools::standInCoreLibrary();
        host.coreSettings = tools::demoCoreSettings();
        host.hostDatabases = true;
        host.vendors = {{"       100", "Graybar Supply Co."}, {"BORDER", "Border States Electric"}};
        host.layDown();
        tools::registerOdbcDriver(data::kEngineOdbcDriver, tools::standInOdbcSetupLibrary());
        catalogs.root = folder.path("Katlex");
        catalogs.items = 40;
        catalogs.layDown();
    }
    ~Package() override
    {
        for (const auto& [code, version] : installedVersions())
            msiexec("/x " + code + " /qn");
        tools::removeCatalogIniFiles();
        tools::removeOdbcDriver(data::kEngineOdbcDriver);
        tools::removeHostKey();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Norvane\\Pondrick");
        SetEnvironmentVariableA("POND_CATALOGAPP_SCRIPT", nullptr);
    }

    std::string installed(const std::string& relative) const { return folder.path(relative); }
    std::string store(const std::string& file = "") const { return host.companyDir + "\\PVData\\TRData\\" + file; }

    // The host's launcher starts the add-on from the shared folder; its visit links the first five
    // items of the catalog the industry dialog preselects. The rows that reached the selection table.
    std::int64_t launchAndLink()
    {
        SetEnvironmentVariableA("PONDRICK_PASSWORD", "s3cret!");
        SetEnvironmentVariableA("POND_CATALOGAPP_SCRIPT", "--rows 1-5");
        CreateDirectoryA(folder.path("shots").c_str(), nullptr);
        const DWORD code = run(inQuotes(tools::programFolder() + "pondrick-launch.exe") + " --dll " +
                               inQuotes(installed("Shared\\Pondrick.dll")) + " --data " + inQuotes(host.companyDir) +
                               " --user MARIA --screenshots " + inQuotes(folder.path("shots")) + " --visit link");
        EXPECT_EQ(code, 0u);
        db::Database store(db::AliasFolders{this->store(), this->store()});
        db::Table selection(store, "TRImport");
        selection.open();
        return selection.recordCount();
    }

    ScratchFolder folder;
    tools::HostInstallation host;
    tools::CatalogInstallation catalogs;
};

TEST_F(Package, InstallsSilentlyAndTheAddOnRunsFromWhatItInstalled)
{
    ASSERT_EQ(msiexec("/i " + inQuotes(package("Pondrick.msi")) + " /qn"), 0u);

    for (const char* file : {"Shared\\Pondrick.dll", "Shared\\pondrick-push.exe", "System\\MISC\\TREpdata.epd",
                             "System\\WINHELP\\Pond.chm", "System\\WINHELP\\CSHelp.txt"})
        EXPECT_TRUE(exists(installed(file))) << file;
    // The console program runs from where it was installed, with the DLL beside it.
    EXPECT_EQ(run(inQuotes(installed("Shared\\pondrick-push.exe")) + " --help"), 0u);
    EXPECT_EQ(readAccessCode(), "4c81e2d7-03b9-4f5e-a6d2-98b7c0e15d64");
    EXPECT_EQ(GetFileAttributesA(installed("System\\Pondrick").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)); // where the update run and the logs write
    const auto products = installedVersions();
    ASSERT_EQ(products.size(), 1u);
    // The package carries the DLL's own version.
    EXPECT_EQ(products[0].second, fileVersion(installed("Shared\\Pondrick.dll")));

    EXPECT_EQ(launchAndLink(), 5);
    EXPECT_TRUE(exists(store("file.ddf"))); // the first start laid the store down from the installed archive
}

// The text of the first message box the process shows, which is then answered with OK.
struct BoxSeen {
    DWORD processId = 0;
    HWND box = nullptr;
};

BOOL CALLBACK findBox(HWND window, LPARAM param)
{
    auto& seen = *reinterpret_cast<BoxSeen*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (owner == seen.processId && IsWindowVisible(window) && std::string(className) == "#32770") {
        seen.box = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collectText(HWND child, LPARAM param)
{
    char text[1024] = {};
    GetWindowTextA(child, text, sizeof text);
    *reinterpret_cast<std::string*>(param) += text;
    return TRUE;
}

// Runs a command line that may show a message box; the box's text and the command's exit code.
std::pair<std::string, DWORD> runAnsweringBox(std::string commandLine)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return {"", GetLastError() | 0x80000000u};
    std::string text;
    for (int waited = 0; waited < 60000; waited += 50) {
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0)
            break;
        BoxSeen seen{process.dwProcessId, nullptr};
        EnumWindows(&findBox, reinterpret_cast<LPARAM>(&seen));
        if (seen.box && text.empty()) {
            EnumChildWindows(seen.box, &collectText, reinterpret_cast<LPARAM>(&text));
            PostMessageA(seen.box, WM_COMMAND, IDOK, 0);
        }
    }
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 9);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {text, code};
}

TEST_F(Package, RefusesWhereTheHostIsNotInstalledAndSaysWhy)
{
    tools::removeHostKey();
    // Silently: it fails and writes nothing.
    EXPECT_NE(msiexec("/i " + inQuotes(package("Pondrick.msi")) + " /qn"), 0u);
    EXPECT_TRUE(installedVersions().empty());
    EXPECT_EQ(readAccessCode(), "");
    // With its interface: the user is told why.
    const auto [text, code] = runAnsweringBox("msiexec /i " + inQuotes(package("Pondrick.msi")) + " /qb");
    EXPECT_NE(code, 0u);
    EXPECT_NE(text.find("Timberline does not appear to be installed"), std::string::npos) << text;
    EXPECT_TRUE(installedVersions().empty());
}

TEST_F(Package, AnInstallWithItsUserInterfaceWorksToo)
{
    ASSERT_EQ(msiexec("/i " + inQuotes(package("Pondrick.msi")) + " /qb"), 0u);
    EXPECT_TRUE(exists(installed("Shared\\Pondrick.dll")));
    EXPECT_EQ(installedVersions().size(), 1u);
}

TEST_F(Package, UpgradesInPlaceRepairsAndRemovesWithoutTouchingCompanyData)
{
    ASSERT_EQ(msiexec("/i " + inQuotes(package("Pondrick.msi")) + " /qn"), 0u);
    ASSERT_EQ(launchAndLink(), 5);
    // What the add-on made at run time: the store with its links, the day's log, a saved choice.
    const std::string logs = installed("System\\Pondrick\\logs\\");
    CreateDirectoryA(logs.c_str(), nullptr);
    std::ofstream(logs + "TU24122026.log") << "Item Master File updated\r\n";
    HKEY choices = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Norvane\\Katlex\\defaults", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &choices, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(choices, "UpdateRG", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    RegCloseKey(choices);

    // A later version replaces the first: one product remains, the later one.
    const std::string firstVersion = installedVersions().at(0).second;
    ASSERT_EQ(msiexec("/i " + inQuotes(package("Pondrick-next.msi")) + " /qn"), 0u);
    const auto afterUpgrade = installedVersions();
    ASSERT_EQ(afterUpgrade.size(), 1u);
    EXPECT_NE(afterUpgrade[0].second, firstVersion);
    EXPECT_TRUE(exists(installed("Shared\\Pondrick.dll")));

    // A repair puts back what a user deleted. (Wine's msiexec does not repair by product code, so
    // this goes through the installer's own call, as deployment tools do.)
    ASSERT_TRUE(DeleteFileA(installed("Shared\\Pondrick.dll").c_str()));
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    ASSERT_EQ(MsiReinstallProductA(afterUpgrade[0].first.c_str(),
                                   REINSTALLMODE_FILEMISSING | REINSTALLMODE_FILEOLDERVERSION |
                                       REINSTALLMODE_MACHINEDATA | REINSTALLMODE_PACKAGE),
              static_cast<UINT>(ERROR_SUCCESS));
    EXPECT_TRUE(exists(installed("Shared\\Pondrick.dll")));

    // Removing it takes what it installed and nothing else.
    ASSERT_EQ(msiexec("/x " + afterUpgrade[0].first + " /qn"), 0u);
    EXPECT_TRUE(installedVersions().empty());
    for (const char* file : {"Shared\\Pondrick.dll", "Shared\\pondrick-push.exe", "System\\MISC\\TREpdata.epd",
                             "System\\WINHELP\\Pond.chm", "System\\WINHELP\\CSHelp.txt"})
        EXPECT_FALSE(exists(installed(file))) << file;
    EXPECT_EQ(readAccessCode(), "");
    EXPECT_TRUE(exists(installed("Shared\\tsxCore.dll"))); // the host's own files stay
    EXPECT_TRUE(exists(logs + "TU24122026.log"));
    HKEY kept = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Norvane\\Katlex\\defaults", 0, KEY_READ, &kept), ERROR_SUCCESS);
    if (kept)
        RegCloseKey(kept);
    RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Norvane\\Katlex\\defaults");
    db::Database store(db::AliasFolders{this->store(), this->store()});
    for (const char* table : {"TRImport", "KATLEX"}) {
        db::Table rows(store, table);
        rows.open();
        EXPECT_EQ(rows.recordCount(), 5) << table;
    }
}

} // namespace
} // namespace pond::test
