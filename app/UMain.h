#pragma once
// TMain1: the add-on's MDI main window. Its construction registers the catalog link's clipboard
// format and messages, reads the host system folder and lays down the private store on first use;
// FormCreate then loads the host settings and opens the data.
#include "link/win/CatalogProducts.h"
#include "link/win/LinkProtocol.h"
#include "hostenv/TSSet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Mdi.h"
#include "platform/win/Gdi.h"
#include "pricepush/window/Uitemimport.h"

#include <string>

namespace pond::app {

class TMain1 : public ui::MdiFrame {
public:
    // Builds the window and runs the construction steps; raises when the private store cannot be laid down.
    TMain1();
    ~TMain1() override;

    // The start-up handler; an error in it is shown and the window opens all the same.
    void FormCreate();

    // Menu commands.
    void Open1Click();
    void Exit1Click();
    void updateitmasterClick();
    void vendetailsClick();
    void importitmClick();
    void updatesClick();
    void Contents1Click();
    void About1Click();

    // Opens the Send To PO/IV window in normal mode; it frees itself when it closes.
    pricepush::TItemImport& runkatlex();
    // The catalog update run: the product lookup with the update programs, the industry choice, the
    // files handed to the program and its start; false when the user cancelled the choice.
    bool runupdate();
    // Writes "EDPLIST" and the status file (once) in the system's folder and the control file
    // "\TSP\pondrick.cu" on the install drive; raises naming the file that cannot be written.
    void createupdatefile(char atype, const std::string& ainstdrive);
    // The digits among the first 13 characters of a catalog code.
    static std::string extractdash(const std::string& Fcode);
    // The system's folder: the host system directory followed by "Pondrick".
    std::string systemFolder() const;

    // Raises "You still have active windows open..." while a child window is open.
    void FormCloseQuery();
    // The menu's commands, taken away while a Send To PO/IV run goes on and given back after it.
    void enableCommands(bool enabled);

    // The catalog link: the products found since the window opened (sCmd, sELEC, sPLMB, sHVAC,
    // nFound) and the registered link messages and clipboard format.
    link::ProductSlots products;
    link::LinkMessages links;
    std::string SYSDir;

    hostenv::TTSSet TS1;
    ui::StatusBar SB1;

protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    RECT clientArea() override;

private:
    void LoadSysDir();
    // The company the status bar names: the host's company name, or else its data folder's name.
    std::string companyShown() const;
    void copynewfiles();
    // The menu's commands to their handlers.
    void registerCommands();
    // A catalog application has put a selection on the clipboard.
    LRESULT onLinkPerformed();
    // Reads the selection from the clipboard into the selection table and captures it into the link
    // files; false when the import stopped with an error (already shown).
    bool Import();
    // Send To PO/IV in update mode, once the update program has been started.
    void openUpdateWindow();
    // The one-child rule of the window-opening commands.
    void requireNoChildWindows();

    win::Font font_; // the status bar's
};

// The main window while the export runs; set before its construction starts.
extern TMain1* Main1;

// The main window's caption.
inline constexpr const char* kMainCaption = "KATLEX Item Import For Timberline Office PO / IV";

} // namespace pond::app
