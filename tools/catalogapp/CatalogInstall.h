#pragma once
// Installs the three stand-in catalog applications, each with its update program, the way the real products lie on a workstation:
// each program in its own folder with its catalog, and its INI file in the Windows folder naming that
// folder.
#include <cstddef>
#include <string>

namespace pond::tools {

struct CatalogInstallation {
    std::string root;            // the products go to root\Electrical\, root\Plumbing\, root\HVAC\ .
    std::size_t items = 3000;    // catalog items per trade
    std::string standIn;         // the built stand-in program; empty: the one beside the running program
    std::string updater;         // the built stand-in update program, installed as updELEC.EXE and so on;
                                 // empty: the one beside the running program

    // Also makes the "\TSP" folder on root's drive, where the update programs read their control file.
    // Raises pond::Error naming what could not be written. Returns nothing; the INI files are
    // "\TFWELEC.INI", "\TFWPLMB.INI", "\TFWHVAC.INI" in the Windows folder.
    void layDown() const;
};

// The Windows folder's INI files of the three products, deleted where they exist.
void removeCatalogIniFiles();

// The stand-in programs the build puts beside the programs.
std::string standInCatalogApplication();
std::string standInUpdateProgram();

} // namespace pond::tools
