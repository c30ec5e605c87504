#pragma once
// The Katlex catalog products installed on this machine, found through their INI files in the Windows
// folder, and the start of the chosen one ("&Open KATLEX").
#include "link/win/LinkProtocol.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pond::link {

enum class Industry { Electrical, Plumbing, HVAC };
enum class ProgramKind { CatalogApplication, UpdateProgram };

struct CatalogProduct {
    Industry industry;
    const char* name;    // the industry dialog's item
    char letter;         // the item's first character
    const char* iniFile; // below the Windows folder
    const char* section; // holding "Directory", the product's program folder
    const char* catalogApplication;
    const char* updateProgram;
};

// In lookup order: Electrical, Plumbing, HVAC.
const std::array<CatalogProduct, 3>& catalogProducts();

// The Windows folder as the system reports it.
std::string Getwin32path();

extern const char* const kNoCatalogProducts;

// The main window's record of the products found since it opened: each slot holds a product's full
// command, empty while the product has never been found. A product found once stays offered.
struct ProductSlots {
    std::string sCmd; // the command being built
    std::string sELEC;
    std::string sPLMB;
    std::string sHVAC;
    int nFound = 0; // INI files found, added up over every lookup

    std::string& slot(Industry industry);
    const std::string& slot(Industry industry) const;

    // Refills the slot of every product whose INI file is there now, with the product's folder joined
    // to the program's name as they stand (no separator added), and counts it. Returns the products
    // found by this lookup, in lookup order.
    std::vector<Industry> lookUp(ProgramKind kind);

    // The industry dialog's items: HVAC, Plumbing, Electrical, each when its slot is filled.
    std::vector<std::string> industryItems() const;
    // The command of the product whose letter this is ("H", "P", "E"); empty for any other.
    std::string commandFor(char letter) const;
};

// The user's choice among the items (in the order given, the first preselected): the chosen item's
// text, or nothing when the user cancelled.
using IndustryChoice = std::function<std::optional<std::string>(const std::vector<std::string>& items)>;

// Looks the products up, lets the user choose, starts the chosen catalog application and asks it to
// link back to `mainWindow`. Raises pond::Error when no product has been found since start-up; a
// cancelled choice starts and sends nothing.
void GetINIData(ProductSlots& slots, const IndustryChoice& choose, const LinkMessages& names, HWND mainWindow);

// Starts a product's command with its window shown, and returns once the program waits for input (or
// has failed to start), so that a message sent next finds its window. The result is not reported; a
// command no program path can spell (productCommandLine) is refused with pond::Error and not started.
void startProductCommand(const std::string& command);

} // namespace pond::link
