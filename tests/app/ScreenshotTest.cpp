// Opens the add-on through the host launcher stand-in, as the host does, and keeps pictures of the
// main window and the About box under artifacts/ in the build folder for a person to look at.
#include "AppFixture.h"

#include <windows.h>

#include <cstdio>

using namespace pond::test;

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

    std::string command = "\"" + pond::tools::programFolder() + "pondrick-launch.exe\" --dll \"" + host.sharedDir +
                          "\\Pondrick.dll\" --data \"" + host.companyDir + "\" --user MARIA --screenshots \"" + shots +
                          "\"";
    SetEnvironmentVariableA("PONDRICK_PASSWORD", "s3cret!");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION launched{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &launched));
    DWORD waited = WaitForSingleObject(launched.hProcess, 60000);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(launched.hProcess, 1);
        WaitForSingleObject(launched.hProcess, 5000);
    }
    DWORD exitCode = 1;
    GetExitCodeProcess(launched.hProcess, &exitCode);
    CloseHandle(launched.hThread);
    CloseHandle(launched.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the launcher did not end";
    EXPECT_EQ(exitCode, 0u);

    for (const char* name : {"\\main-window.bmp", "\\about-box.bmp", "\\item-links.bmp", "\\vendor-links.bmp",
                             "\\vendor-lookup.bmp"}) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExA((shots + name).c_str(), GetFileExInfoStandard, &data)) << name;
        EXPECT_GT(data.nFileSizeLow, 40000u) << name; // a real picture, not an empty one
    }
}
