/*
 * Works out which catalog products are present by probing the Windows folder for each product's
 * INI file, and starts the one the user picks. A fixed product table drives lookUp, which fills
 * one command slot per industry; industryItems and commandFor only read those slots, so a lookup
 * has to come first. GetINIData runs the whole path: look up, choose, start, then broadcast the
 * link request.
 */
#include "link/win/CatalogProducts.h"
#include "link/ProductCommand.h"

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/win/File.h"
#include "platform/win/IniFile.h"
#include "platform/win/Process.h"

namespace pond::link {

namespace {

// Rows stand in the order of the Industry enumerators, because productOf uses the enumerator's
// value as index: Industry::Plumbing is 1 and takes the second row. Each letter must equal the
// first character of its name, since GetINIData passes on only that character of the chosen item.
const std::array<CatalogProduct, 3> kProducts = {{
    {Industry::Electrical, "Electrical", 'E', "\\TFWELEC.INI", "Database", "TFWELEC.EXE", "updELEC.EXE"},
    {Industry::Plumbing, "Plumbing", 'P', "\\TFWPLMB.INI", "database", "TFWPLMB.EXE", "updPLMB.EXE"},
    {Industry::HVAC, "HVAC", 'H', "\\TFWHVAC.INI", "database", "TFWHVAC.EXE", "updHVAC.EXE"},
}};

const CatalogProduct& productOf(Industry industry) { return kProducts[static_cast<std::size_t>(industry)]; }

// A catalog application waits for input within a few seconds of its start.
const unsigned kStartWaitMs = 10000;

} // namespace

const char* const kNoCatalogProducts =
    "There are no KATLEX applications installed on this machine or the *.ini files could not be read";

const std::array<CatalogProduct, 3>& catalogProducts() { return kProducts; }

std::string Getwin32path() { return win::windowsFolder(); }

std::string& ProductSlots::slot(Industry industry)
{
    switch (industry) {
    case Industry::Electrical: return sELEC;
    case Industry::Plumbing: return sPLMB;
    case Industry::HVAC: break;
    }
    return sHVAC;
}

const std::string& ProductSlots::slot(Industry industry) const { return const_cast<ProductSlots*>(this)->slot(industry); }

std::vector<Industry> ProductSlots::lookUp(ProgramKind kind)
{
    std::vector<Industry> found;
    const std::string windowsFolder = Getwin32path();
    for (const CatalogProduct& product : kProducts) {
        const std::string iniPath = windowsFolder + product.iniFile;
        if (!fileExists(iniPath))
            continue;
        // Both kinds share one slot per industry, so a lookup for UpdateProgram replaces the
        // catalog application's command until a lookup of the other kind finds the product again.
        sCmd = productCommand(win::IniFile(iniPath).readString(product.section, "Directory", ""),
                              kind == ProgramKind::CatalogApplication ? product.catalogApplication
                                                                      : product.updateProgram);
        slot(product.industry) = sCmd;
        ++nFound;
        found.push_back(product.industry);
    }
    return found;
}

std::vector<std::string> ProductSlots::industryItems() const
{
    std::vector<std::string> items;
    for (Industry industry : {Industry::HVAC, Industry::Plumbing, Industry::Electrical})
        if (!slot(industry).empty())
            items.push_back(productOf(industry).name);
    return items;
}

std::string ProductSlots::commandFor(char letter) const
{
    for (const CatalogProduct& product : kProducts)
        if (product.letter == letter)
            return slot(product.industry);
    return {};
}

void startProductCommand(const std::string& command)
{
    if (command.empty())
        return; // no product chosen: nothing to start
    std::optional<std::string> commandLine = productCommandLine(command);
    if (!commandLine)
        throw Error("The catalog program \"" + command + "\" named in its settings file is not a program's path");
    win::Process program = win::Process::start(*commandLine, SW_SHOWNORMAL);
    program.waitForInputIdle(kStartWaitMs);
}

void GetINIData(ProductSlots& slots, const IndustryChoice& choose, const LinkMessages& names, HWND mainWindow)
{
    slots.lookUp(ProgramKind::CatalogApplication);
    if (slots.nFound == 0)
        throw Error(kNoCatalogProducts);
    std::optional<std::string> chosen = choose(slots.industryItems());
    if (!chosen)
        return;
    // An empty string has no front(), so it is passed as '\0', which matches no product letter:
    // commandFor returns an empty command and nothing is started. Choosing "HVAC" passes 'H'.
    startProductCommand(slots.commandFor(chosen->empty() ? '\0' : chosen->front()));
    broadcastLinkMessage(names.WM_Link_Request, mainWindow);
}

} // namespace pond::link
