#include "CatalogInstall.h"

#include "CatalogGenerator.h"

#include "platform/core/Errors.h"
#include "platform/win/OsError.h"
#include "tools/demoinstall/HostInstallation.h"

#include <windows.h>

namespace pond::tools {

namespace {

struct Product {
    Trade trade;
    const char* folder;
    const char* program; // without extension: the program's .EXE, its catalog .CAT
    const char* iniFile;
    const char* section; // as the products write them
};

const Product kProducts[] = {
    {Trade::Electrical, "Electrical", "TFWELEC", "TFWELEC.INI", "Database"},
    {Trade::Plumbing, "Plumbing", "TFWPLMB", "TFWPLMB.INI", "database"},
    {Trade::HVAC, "HVAC", "TFWHVAC", "TFWHVAC.INI", "database"},
};

// Returns the path with a closing backslash so that file names can be appended directly. A path
// that already ends in one is kept, and an empty one stays empty.
std::string windowsFolder()
{
    char folder[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    std::string path = folder;
    return path.empty() || path.back() == '\\' ? path : path + "\\";
}

} // namespace

std::string standInCatalogApplication() { return programFolder() + "catalogapp.exe"; }
std::string standInUpdateProgram() { return programFolder() + "updater.exe"; }

void CatalogInstallation::layDown() const
{
    const std::string program = standIn.empty() ? standInCatalogApplication() : standIn;
    const std::string updateProgram = updater.empty() ? standInUpdateProgram() : updater;
    std::string base = root;
    // An empty root gets no backslash, so the product folders are then relative to the current
    // directory instead of the drive's root.
    if (!base.empty() && base.back() != '\\')
        base += '\\';
    // The products' update programs take their control file from "\TSP" on their drive.
    if (base.size() >= 2 && base[1] == ':')
        createFolders(base.substr(0, 2) + "\\TSP");
    for (const Product& product : kProducts) {
        const std::string folder = base + product.folder + "\\";
        createFolders(folder);
        const std::string target = folder + product.program + ".EXE";
        // FALSE lets the copy replace an existing file, so laying down over an earlier
        // installation renews its programs.
        if (!CopyFileA(program.c_str(), target.c_str(), FALSE))
            throw Error("Could not copy " + program + " to " + target + ": " + win::systemErrorText(GetLastError()));
        // updELEC.EXE beside TFWELEC.EXE
        const std::string update = folder + "upd" + std::string(product.program).substr(3) + ".EXE";
        if (!CopyFileA(updateProgram.c_str(), update.c_str(), FALSE))
            throw Error("Could not copy " + updateProgram + " to " + update + ": " + win::systemErrorText(GetLastError()));
        writeTextFile(folder + product.program + ".CAT", generateCatalog(product.trade, items));
        writeTextFile(windowsFolder() + product.iniFile,
                      std::string("[") + product.section + "]\r\nDirectory=" + folder + "\r\n");
    }
}

void removeCatalogIniFiles()
{
    for (const Product& product : kProducts)
        DeleteFileA((windowsFolder() + product.iniFile).c_str());
}

} // namespace pond::tools
