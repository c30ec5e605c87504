// A catalog product's command line and install drive, from the folder its INI file gives.
#include "link/ProductCommand.h"

#include <gtest/gtest.h>

using namespace pond::link;

TEST(ProductCommand, TheCommandLineIsTheQuotedPathOrNone)
{
    const struct {
        const char* command;
        std::optional<std::string> line;
    } cases[] = {
        {"C:\\Program Files\\Katlex\\TFWELEC.EXE", "\"C:\\Program Files\\Katlex\\TFWELEC.EXE\""},
        {"TFWELEC.EXE", "\"TFWELEC.EXE\""},
        // a quote would end the path and hand the rest over as another program's arguments
        {"C:\\Tools\" /run \"TFWELEC.EXE", std::nullopt},
        {"C:\\a\tb\\TFWELEC.EXE", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(productCommandLine(c.command), c.line) << c.command;
}

TEST(ProductCommand, TheDriveIsALetterOrAServersShare)
{
    const struct {
        const char* path;
        const char* drive;
    } cases[] = {
        {"C:\\RUD\\updELEC.EXE", "C:"},
        {"d:", "d:"},
        {"\\\\server\\share\\RUD\\", "\\\\server\\share"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"RUD\\updELEC.EXE", ""},
        {"", ""},
        {"1:\\RUD", ""},
        {"\\\\server\\", ""},
        {"\\\\\\share", ""},
        // device namespaces and a share of another server's choosing are no drive
        {"\\\\.\\PhysicalDrive0\\", ""},
        {"\\\\?\\C:\\RUD\\", ""},
        {"\\\\server\\..\\other\\share\\", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(driveOf(c.path), c.drive) << c.path;
}
