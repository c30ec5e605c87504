// The Send To PO/IV window's "Undo last run": the question, the undo with its own block in the day's
// log, and the lists it leaves, shown in a read-only text box.
#include "pricepush/Uitemimport.h"

#include "platform/core/Errors.h"
#include "platform/ui/Dialog.h"
#include "pricepush/ItemImportRes.h"
#include "pricepush/LoggerView.h"
#include "pricepush/Tlogger.h"

namespace pond::pricepush {

namespace {

class UndoListing final : public ui::Dialog {
public:
    explicit UndoListing(std::string text) : Dialog(IDD_UNDO_LISTING), text_(std::move(text)) {}

protected:
    void onInit() override
    {
        SetDlgItemTextA(hwnd(), IDE_UNDO_LISTING, text_.c_str());
        SetFocus(item(IDOK));
    }

private:
    std::string text_;
};

} // namespace

UndoEnvironment TItemImport::undoEnvironment(std::unique_ptr<Tlogger>& undoLogger, std::unique_ptr<ChangeLog>& view)
{
    PushEnvironment push = environment();
    UndoEnvironment setting;
    setting.systemFolder = context_.systemFolder;
    setting.dataLocation = context_.dataLocation;
    setting.userId = context_.userId;
    setting.today = push.today;
    setting.currency = push.currency;
    setting.log = [this, &undoLogger, &view]() -> ChangeLog& {
        if (!undoLogger) {
            undoLogger = std::make_unique<Tlogger>(
                LogPlace{context_.systemFolder, context_.userId, context_.companyName, kUndoLogTitle});
            view = std::make_unique<LoggerView>(*undoLogger);
        }
        return *view;
    };
    setting.existingLog = [&view]() -> ChangeLog* { return view.get(); };
    setting.showListing = [this](const std::string& text) { UndoListing(text).runModal(hwnd()); };
    setting.startProgress = push.startProgress;
    setting.step = push.step;
    setting.endProgress = push.endProgress;
    return setting;
}

namespace {

// The undo's own update log, its block added to the day's log when the undo ends.
struct UndoLog {
    std::unique_ptr<Tlogger> logger;
    std::unique_ptr<ChangeLog> view;
    ~UndoLog()
    {
        view.reset();
        logger.reset();
    }
};

} // namespace

void TItemImport::undoLastRunClick()
{
    if (!data::DMKATLEX)
        throw Error("The add-on's data files are not open");
    // The block of this window's runs goes into the day's log before the undo's own.
    closeLog();
    UndoLog undoLog;
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    struct CursorBack {
        HCURSOR cursor;
        ~CursorBack() { SetCursor(cursor); }
    } back{previous};
    undoLastRun(*data::DMKATLEX, undoEnvironment(undoLog.logger, undoLog.view));
}

void TItemImport::completeInterruptedUndo()
{
    if (!data::DMKATLEX)
        return;
    UndoLog undoLog;
    pricepush::completeInterruptedUndo(*data::DMKATLEX, undoEnvironment(undoLog.logger, undoLog.view));
}

} // namespace pond::pricepush
