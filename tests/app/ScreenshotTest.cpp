// Opens the add-on through the host launcher stand-in, as the host does, and keeps pictures of the
// main window, the About box and every work window at the main window's first size under artifacts/
// in the build folder for a person to look at.
#include "AppFixture.h"

#include <windows.h>

#include <cstdio>

using namespace pond::test;

namespace {

// Runs the launcher with the add-on of the shared folder and `options`; its exit code, or
// WAIT_TIMEOUT when it had to be stopped.
DWORD runLauncher(const pond::tools::HostInstallation& host, const std::string& options)
{
    std::string command = "\"" + pond::tools::programFolder() + "pondrick-launch.exe\" --dll \"" + host.sharedDir +
                          "\\Pondrick.dll\" --data \"" + host.companyDir + "\" --user MARIA " + options;
    SetEnvironmentVariableA("PONDRICK_PASSWORD", "s3cret!");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION launched{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &launched))
        return GetLastError();
    DWORD waited = WaitForSingleObject(launched.hProcess, 100000);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(launched.hProcess, 1);
        WaitForSingleObject(launched.hProcess, 5000);
    }
    DWORD exitCode = 1;
    GetExitCodeProcess(launched.hProcess, &exitCode);
    CloseHandle(launched.hThread);
    CloseHandle(launched.hProcess);
    return waited == WAIT_OBJECT_0 ? exitCode : WAIT_TIMEOUT;
}

} // namespace

TEST_F(AppTest, MainWindowAndAboutBoxScreenshots)
{
    host.addOnLibrary = pond::tools::programFolder() + "Pondrick.dll";
    host.layDown();
    const std::string shots = pond::tools::programFolder() + "..\\artifacts";
    CreateDirectoryA(shots.c_str(), nullptr);
    DeleteFileA((shots + "\\main-window.bmp").c_str());
    DeleteFileA((shots + "\\about-box.bmp").c_str());
    DeleteFileA((shots + "\\item-links.bmp").c_str());
    DeleteFileA((shots + "\\vendor-links.bmp").c_str());
    DeleteFileA((shots + "\\vendor-lookup.bmp").c_str());
    DeleteFileA((shots + "\\send-to-poiv-preview.bmp").c_str());
    DeleteFileA((shots + "\\send-to-poiv.bmp").c_str());

    EXPECT_EQ(runLauncher(host, "--screenshots \"" + shots + "\""), 0u);
    for (const char* name :
         {"\\main-window.bmp", "\\about-box.bmp", "\\item-links.bmp", "\\vendor-links.bmp", "\\vendor-lookup.bmp",
          "\\send-to-poiv.bmp", "\\send-to-poiv-preview.bmp"}) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExA((shots + name).c_str(), GetFileExInfoStandard, &data)) << name;
        EXPECT_GT(data.nFileSizeLow, 40000u) << name; // a real picture, not an empty one
    }
}

TEST_F(AppTest, TheAddOnRunsAgainAfterTheHostUnloadedIt)
{
    host.addOnLibrary = pond::tools::programFolder() + "Pondrick.dll";
    host.layDown();
    // Load, call, free, load, call: 3 would say the window classes outlived the library.
    EXPECT_EQ(runLauncher(host, "--calls 2"), 0u);
}
