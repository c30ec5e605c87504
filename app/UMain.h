#pragma once
// TMain1: the add-on's MDI main window. Its construction registers the catalog link's clipboard
// format and messages, reads the host system folder and lays down the private store on first use;
// FormCreate then loads the host settings and opens the data.
#include "hostenv/TSSet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Mdi.h"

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

    // Raises "You still have active windows open..." while a child window is open.
    void FormCloseQuery();

    std::string sCmd, sELEC, sPLMB, sHVAC;
    int nFound = 0;
    UINT16 CF_MyFormat = 0;
    UINT WM_Link_Performed = 0;
    UINT WM_Link_Request = 0;
    UINT WM_Link_Cancelled = 0;
    std::string SYSDir;

    hostenv::TTSSet TS1;
    ui::StatusBar SB1;

protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    RECT clientArea() override;

private:
    void LoadSysDir();
    void copynewfiles();
    void command(int id);
    // The one-child rule of the window-opening commands.
    void requireNoChildWindows() const;

    HFONT font_ = nullptr;
};

// The main window while the export runs; set before its construction starts.
extern TMain1* Main1;

// The main window's caption.
inline constexpr const char* kMainCaption = "KATLEX Item Import For Timberline Office PO / IV";

} // namespace pond::app
