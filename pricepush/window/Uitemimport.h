#pragma once
// TItemImport: the Send To PO/IV window. It pushes catalog prices into the host's item master and
// supplier items by the three choices the user makes in it, over the selection table (normal mode)
// or over the trade file an update issue left (update mode), and logs every change. The window is
// split by concern: its controls and saved choices here and in Uitemimport.cpp, its runs in
// ItemImportRun.cpp (with Stop and the summary below the groups), the rules themselves in PricePush.h.
#include "platform/ui/Controls.h"
#include "platform/ui/DialogPanel.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mdi.h"
#include "pricepush/window/HostRun.h"
#include "pricepush/rules/PricePush.h"
#include "pricepush/undo/PushUndo.h"

#include <functional>
#include <memory>
#include <string>

namespace pond::pricepush {

// What the opener knows that the window needs.
struct ItemImportContext {
    std::string systemFolder; // the system's folder: the trade file and the "logs" folder lie in it
    std::string userId;       // the host user, named in the log
    std::string companyName;  // the company, named in the log
    std::string dataLocation; // the company's data folder: its runs are told apart by it
    std::function<void(HWND)> savePlacement; // the window's placement, stored when it closes
    // Takes the frame's commands away while a run goes on (false) and gives them back after it
    // (true): a command's box or dialog would hold the run, and with it the host's tables, open.
    std::function<void(bool enabled)> enableFrameCommands;
};

class TItemImport : public ui::MdiChild {
public:
    TItemImport(ui::MdiFrame& frame, ItemImportContext context);
    ~TItemImport() override;

    bool UpdateMode = false;

    ui::RadioGroup UpdateRG, ItemPrice, RGVendor;
    ui::ProgressGauge G1;
    ui::Button BitBtn1, update, btnHelp;
    ui::Button btnUndo; // "Undo last run"
    ui::Button btnStop; // "&Stop": enabled while a run goes on, as Escape ends it between two items
    HWND summaryBox = nullptr; // the last run's summary, read-only
    ui::Button preview; // "&Preview": the changes "&Update" would make, before any is made

    // Handlers.
    void FormShow();      // the saved choices, when there are any
    // "&Update": the datasets refreshed, the changes counted and the user asked (Yes, No or Preview),
    // then the run.
    void updateClick();
    // The run of the current mode; with `kept`, of only the catalog lines a preview kept.
    void GetDataFile(std::optional<KeptLines> kept = std::nullopt);
    void BitBtn1Click();  // "&Finish": the choices saved, the window closed
    void btnHelpClick();
    void previewClick();  // the datasets refreshed, the changes found, the preview shown

    // The choices as the controls show them: the three groups, the flag threshold and the option
    // to leave flagged lines out.
    PushChoices choices() const;
    void setFlagPercent(int percent);
    void undoLastRunClick(); // "Undo last run": the last run's changes put back, after a question
    void FormClose();     // the log written, the placement saved; the window then goes
    void stopClick();     // "&Stop" or Escape during a run: it ends after the item being pushed

    // The last run of this window: its summary and whether the summary file was written.
    const HostRunResult& lastRun() const { return lastRun_; }
    bool running() const { return running_; }

    // Closes the window as its close box does: the choices are not saved.
    void close();

    HWND panel() const { return panel_.hwnd(); }

protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FormCreate();
    void layOut();
    void registerCommands();
    PushEnvironment environment();
    UndoEnvironment undoEnvironment(HostRunLog& undoLog);
    // An undo a killed window left half done is completed when a window opens.
    void completeInterruptedUndo();
    // While a run goes on only Stop takes input; the other controls come back after it.
    void enableForRun(bool running);
    void showSummary();
    // The preview of the choices made, on the datasets as they stand.
    void showPreview();
    // The company's last run as the summary files keep it, whichever window or console run made it.
    void showLastFiledRun();

    ItemImportContext context_;
    ui::MdiFrame& frame_;
    ui::DialogPanel panel_; // the controls, as ItemImport.rc lays them out
    ui::AnchorLayout anchors_; // the panel's controls, in the panel's design size
    std::unique_ptr<HostRunLog> logger;
    HostRunResult lastRun_;
    bool closing_ = false;
    bool running_ = false;
    bool stopRequested_ = false;
    bool closeAfterRun_ = false;
};

// Whether a Send To PO/IV run is going on in this process: while it pumps messages for its gauge and
// Stop, nothing else may change the tables it walks (a catalog selection is refused meanwhile).
bool pushRunning();
// Whether a window's system command (WM_SYSCOMMAND's wParam) runs a loop of its own (a menu, moving,
// sizing, the help pointer), which would keep a running push's batch open until it ends.
bool blocksDuringRun(WPARAM systemCommand);

// Opens Send To PO/IV as an MDI child of `frame`; the window frees itself when it closes.
TItemImport& openItemImport(ui::MdiFrame& frame, ItemImportContext context);

// Where the window keeps the user's choices, under HKEY_CURRENT_USER.
inline constexpr const char* kDefaultsKey = "\\SOFTWARE\\Norvane\\Katlex\\defaults";
// The value there that keeps the flag threshold, in whole per cent, and its default.
inline constexpr const char* kFlagPercentValue = "flagpercent";
inline constexpr int kDefaultFlagPercent = 25;

} // namespace pond::pricepush
