// The Send To PO/IV window's "Undo last run": the question, the undo with its own block in the day's
// log, and the lists it leaves, shown in a read-only text box.
#include "pricepush/window/Uitemimport.h"

#include "platform/core/Errors.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "pricepush/window/ItemImportRes.h"
#include "pricepush/window/HostRun.h"
#include "pricepush/log/Tlogger.h"
#include "resources/help/HelpIds.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace pond::pricepush {

namespace {

class UndoListing final : public ui::Dialog {
public:
    explicit UndoListing(std::string text) : Dialog(IDD_UNDO_LISTING), text_(std::move(text)) {}

protected:
    void onInit() override
    {
        SetWindowContextHelpId(hwnd(), IDH_UNDO);
        SetDlgItemTextA(hwnd(), IDE_UNDO_LISTING, text_.c_str());
        SetFocus(item(IDOK));
    }

private:
    std::string text_;
};

} // namespace

UndoEnvironment TItemImport::undoEnvironment(HostRunLog& undoLog)
{
    const PushEnvironment host = hostEnvironment(context_.systemFolder, undoLog);
    UndoEnvironment setting;
    setting.systemFolder = context_.systemFolder;
    setting.dataLocation = context_.dataLocation;
    setting.userId = context_.userId;
    setting.today = host.today;
    setting.currency = host.currency;
    setting.log = host.log;
    setting.existingLog = host.existingLog;
    setting.showListing = [this](const std::string& text) { UndoListing(text).runModal(hwnd()); };
    // The gauge only: the undo lets no message through, so nothing else runs meanwhile.
    auto steps = std::make_shared<std::pair<std::int64_t, std::int64_t>>(0, 1);
    setting.startProgress = [this, steps](std::int64_t range) {
        range = std::clamp<std::int64_t>(range, 0, INT_MAX);
        *steps = {0, std::max<std::int64_t>(1, range / 500)};
        G1.setRange(static_cast<int>(range));
        G1.setPosition(0);
        ShowWindow(G1.hwnd(), SW_SHOW);
        UpdateWindow(G1.hwnd());
    };
    setting.step = [this, steps] {
        if (++steps->first % steps->second == 0) {
            G1.setPosition(static_cast<int>(std::min<std::int64_t>(steps->first, INT_MAX)));
            UpdateWindow(G1.hwnd());
        }
    };
    setting.endProgress = [this] {
        G1.setPosition(0);
        ShowWindow(G1.hwnd(), SW_HIDE);
    };
    return setting;
}

void TItemImport::undoLastRunClick()
{
    if (running_)
        return;
    if (!data::DMKATLEX)
        throw Error("The add-on's data files are not open");
    // The block of this window's runs goes into the day's log before the undo's own.
    logger->close();
    HostRunLog undoLog(LogPlace{context_.systemFolder, context_.userId, context_.companyName, kUndoLogTitle});
    ui::WaitCursor hourglass;
    undoLastRun(*data::DMKATLEX, undoEnvironment(undoLog));
}

void TItemImport::completeInterruptedUndo()
{
    if (!data::DMKATLEX)
        return;
    HostRunLog undoLog(LogPlace{context_.systemFolder, context_.userId, context_.companyName, kUndoLogTitle});
    pricepush::completeInterruptedUndo(*data::DMKATLEX, undoEnvironment(undoLog));
}

} // namespace pond::pricepush
