// The Send To PO/IV window: its controls, the user's saved choices, help, and closing.
#include "pricepush/window/Uitemimport.h"

#include "platform/core/Errors.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Module.h"
#include "platform/win/Registry.h"
#include "pricepush/window/ItemImportRes.h"
#include "pricepush/undo/PushUndo.h"
#include "resources/help/HelpIds.h"
#include "pricepush/log/Tlogger.h"

#include <algorithm>

namespace pond::pricepush {

namespace {

const UINT kCompleteUndo = WM_APP + 1;

// The window's outer size at 96 DPI until its panel gives the size of its design.
constexpr int kItemImportWidth = 565, kItemImportHeight = 390;
// The summary keeps at least this height in pixels at 96 DPI when the window is made smaller.
constexpr int kSmallestSummary = 40;

// Help context numbers.
constexpr int kCostMethodHelp = IDH_COST_METHOD, kItemPriceHelp = IDH_PRICE_SELECTION,
              kVendorPriceHelp = IDH_VENDOR_PRICE, kUpdateHelp = IDH_UPDATE, kWindowHelp = IDH_SEND_TO_POIV,
              kFlagsHelp = IDH_FLAGS, kPreviewHelp = IDH_PREVIEW, kStopHelp = IDH_STOP, kUndoHelp = IDH_UNDO;

void setGroupHelp(HWND panel, int groupBoxId, const ui::RadioGroup& group, int context)
{
    SetWindowContextHelpId(GetDlgItem(panel, groupBoxId), static_cast<DWORD>(context));
    for (size_t i = 0; i < group.items().size(); ++i)
        SetWindowContextHelpId(group.button(static_cast<int>(i)), static_cast<DWORD>(context));
}

// A stored index is taken only when the group has such an item.
void restoreChoice(const win::RegistryKey& key, const char* name, ui::RadioGroup& group)
{
    std::optional<int> index = key.readInteger(name);
    if (index && *index >= 0 && *index < static_cast<int>(group.items().size()))
        group.setItemIndex(*index);
}

} // namespace

TItemImport::TItemImport(ui::MdiFrame& frame, ItemImportContext context)
    : context_(std::move(context)), frame_(frame),
      logger(std::make_unique<HostRunLog>(LogPlace{context_.systemFolder, context_.userId, context_.companyName}))
{
    // Taller than the groups need by the run's summary below them.
    createChild(frame, "Send To PO/IV", {kItemImportWidth, kItemImportHeight}, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    // The title bar's help button shows only on a window without minimise and maximise buttons.
    SetWindowLongA(hwnd(), GWL_EXSTYLE, GetWindowLongA(hwnd(), GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
    SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    setContextHelpId(kWindowHelp);

    registerCommands();
    panel_.create(hwnd(), IDD_ITEM_IMPORT, *this);
    ItemPrice.create(panel(), IDG_ITEM_PRICE, IDR_ITEM_PRICE_FIRST, itemPriceTexts());
    RGVendor.create(panel(), IDG_RG_VENDOR, IDR_RG_VENDOR_FIRST, vendorPriceTexts());
    UpdateRG.create(panel(), IDG_UPDATE_RG, IDR_UPDATE_RG_FIRST, costMethodTexts());
    for (ui::RadioGroup* group : {&UpdateRG, &ItemPrice, &RGVendor})
        group->setItemIndex(0);
    setGroupHelp(panel(), IDG_UPDATE_RG, UpdateRG, kCostMethodHelp);
    setGroupHelp(panel(), IDG_ITEM_PRICE, ItemPrice, kItemPriceHelp);
    setGroupHelp(panel(), IDG_RG_VENDOR, RGVendor, kVendorPriceHelp);

    RECT gauge;
    GetWindowRect(GetDlgItem(panel(), IDC_G1), &gauge);
    MapWindowPoints(nullptr, panel(), reinterpret_cast<POINT*>(&gauge), 2);
    G1.create(panel(), gauge);
    ShowWindow(G1.hwnd(), SW_HIDE);

    BitBtn1 = ui::Button(GetDlgItem(panel(), IDB_BITBTN1));
    update = ui::Button(GetDlgItem(panel(), IDB_UPDATE));
    btnHelp = ui::Button(GetDlgItem(panel(), IDB_BTNHELP));
    btnStop = ui::Button(GetDlgItem(panel(), IDB_STOP));
    btnUndo = ui::Button(GetDlgItem(panel(), IDB_UNDO_LAST_RUN));
    summaryBox = GetDlgItem(panel(), IDE_SUMMARY);
    SetWindowContextHelpId(btnStop.hwnd(), kStopHelp);
    SetWindowContextHelpId(btnUndo.hwnd(), kUndoHelp);
    SetWindowContextHelpId(summaryBox, kUpdateHelp);
    // The summary's second column, in dialog units.
    const int secondColumn = 180;
    SendMessageA(summaryBox, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&secondColumn));
    preview = ui::Button(GetDlgItem(panel(), IDB_PREVIEW));
    SendDlgItemMessageA(panel(), IDE_FLAG_PERCENT, EM_LIMITTEXT, 4, 0);
    setFlagPercent(kDefaultFlagPercent);
    SetWindowContextHelpId(update.hwnd(), kUpdateHelp);
    SetWindowContextHelpId(btnHelp.hwnd(), kWindowHelp);
    SetWindowContextHelpId(preview.hwnd(), kPreviewHelp);
    for (int flagControl : {IDT_FLAG_PERCENT, IDE_FLAG_PERCENT, IDT_PER_CENT, IDC_LEAVE_OUT})
        SetWindowContextHelpId(GetDlgItem(panel(), flagControl), kFlagsHelp);
    // The panel as its template lays it out is the design: the summary takes what the window gives
    // beyond it, the rest stays where it is. The window opens at that size, within the main window.
    anchors_.captureChildren(panel(), [this](HWND control) {
        return control == summaryBox ? ui::kAnchorAll : ui::kAnchorTopLeft;
    });
    const SIZE opened = ui::fittedToMdiClient(hwnd(), ui::outerSize(hwnd(), anchors_.design()));
    SetWindowPos(hwnd(), nullptr, 0, 0, opened.cx, opened.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    layOut();

    FormCreate();
    ui::guarded([this] { FormShow(); });
    showLastFiledRun();
    SetFocus(ItemPrice.button(0));
    // An undo a killed window left half done is completed once this window shows.
    PostMessageA(hwnd(), kCompleteUndo, 0, 0);
}

TItemImport::~TItemImport() = default;

void TItemImport::FormCreate()
{
    UpdateMode = false;
    // A journal a killed window left goes into its day's log before this window logs anything; the
    // run journals of the company's killed runs first say which of their batches committed.
    if (data::DMKATLEX)
        settleKilledRuns(*data::DMKATLEX, context_.systemFolder, context_.dataLocation);
    recoverUpdateLogs(context_.systemFolder);
    if (!data::DMKATLEX)
        throw Error("The add-on's data files are not open");
    PricePush(*data::DMKATLEX, {}).openDatasets();
}

void TItemImport::layOut()
{
    RECT area;
    GetClientRect(hwnd(), &area);
    MoveWindow(panel(), 0, 0, area.right, area.bottom, TRUE);
    anchors_.apply(area);
}

void TItemImport::FormShow()
{
    win::RegistryKey key = win::RegistryKey::openCurrentUser(kDefaultsKey);
    if (!key)
        return;
    restoreChoice(key, "vendor", RGVendor);
    restoreChoice(key, "itemprice", ItemPrice);
    restoreChoice(key, "updaterg", UpdateRG);
    std::optional<int> percent = key.readInteger(kFlagPercentValue);
    if (percent && *percent >= 1 && *percent <= 9999)
        setFlagPercent(*percent);
}

PushChoices TItemImport::choices() const
{
    PushChoices chosen;
    chosen.UpdateRG = std::max(0, UpdateRG.itemIndex());
    chosen.ItemPrice = std::max(0, ItemPrice.itemIndex());
    chosen.RGVendor = std::max(0, RGVendor.itemIndex());
    chosen.costMethodText = UpdateRG.items()[static_cast<size_t>(chosen.UpdateRG)];
    BOOL read = FALSE;
    const UINT percent = GetDlgItemInt(panel(), IDE_FLAG_PERCENT, &read, FALSE);
    // An empty or zero threshold would flag every change: the default stands instead.
    chosen.flagPercent = read && percent >= 1 ? percent : kDefaultFlagPercent;
    chosen.leaveOutFlagged = IsDlgButtonChecked(panel(), IDC_LEAVE_OUT) == BST_CHECKED;
    return chosen;
}

void TItemImport::setFlagPercent(int percent) { SetDlgItemInt(panel(), IDE_FLAG_PERCENT, static_cast<UINT>(percent), FALSE); }

void TItemImport::BitBtn1Click()
{
    win::RegistryKey key = win::RegistryKey::createCurrentUser(kDefaultsKey);
    key.writeInteger("vendor", RGVendor.itemIndex());
    key.writeInteger("itemprice", ItemPrice.itemIndex());
    key.writeInteger("updaterg", UpdateRG.itemIndex());
    key.writeInteger(kFlagPercentValue, static_cast<int>(choices().flagPercent));
    close();
}

void TItemImport::btnHelpClick() { ui::helpRouter().showContext(kWindowHelp); }

void TItemImport::close() { PostMessageA(hwnd(), WM_CLOSE, 0, 0); }

void TItemImport::FormClose()
{
    // Writes the day's log; a log that cannot be written troubles nobody here.
    logger->close();
    if (context_.savePlacement)
        ui::guarded([this] { context_.savePlacement(hwnd()); });
}

void TItemImport::registerCommands()
{
    commands_.on(IDB_BITBTN1, [this] { BitBtn1Click(); });
    commands_.on(IDB_UPDATE, [this] { updateClick(); });
    commands_.on(IDB_PREVIEW, [this] { previewClick(); });
    commands_.on(IDB_BTNHELP, [this] { btnHelpClick(); });
    commands_.on(IDB_STOP, [this] { stopClick(); });
    commands_.on(IDB_UNDO_LAST_RUN, [this] { undoLastRunClick(); });
    // Escape, as dialog navigation in the window hands it on.
    commands_.on(IDCANCEL, [this] {
        if (running_)
            stopClick();
    });
}

LRESULT TItemImport::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kCompleteUndo:
        ui::guarded([this] { completeInterruptedUndo(); });
        return 0;
    case WM_SIZE:
        if (panel())
            layOut();
        break;
    case WM_GETMINMAXINFO:
        if (panel()) {
            LRESULT result = MdiChild::onMessage(message, wParam, lParam);
            // The groups and buttons whole, and a few lines of the summary.
            RECT summary = anchors_.boundsIn(summaryBox, RECT{0, 0, anchors_.design().cx, anchors_.design().cy});
            const int spare = std::max(0, static_cast<int>(summary.bottom - summary.top) - ui::scaled(kSmallestSummary));
            const SIZE smallest = ui::outerSize(hwnd(), {anchors_.design().cx, anchors_.design().cy - spare});
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {smallest.cx, smallest.cy};
            return result;
        }
        break;
    case WM_SYSCOMMAND:
        if (running_ && blocksDuringRun(wParam))
            return 0; // Stop, Escape and the close box still end the run
        if ((wParam & 0xFFF0) == SC_CONTEXTHELP)
            ui::helpRouter().enterHelpMode();
        break;
    case WM_CLOSE:
        if (running_) {
            // The run ends between two items first; the window closes once it has.
            stopRequested_ = closeAfterRun_ = true;
            return 0;
        }
        if (!closing_) {
            closing_ = true;
            FormClose();
            SendMessageA(GetParent(hwnd()), WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd()), 0);
        }
        return 0;
    }
    return MdiChild::onMessage(message, wParam, lParam);
}

TItemImport& openItemImport(ui::MdiFrame& frame, ItemImportContext context)
{
    // The window frees itself when it is destroyed; until then the MDI client holds it.
    auto window = std::make_unique<TItemImport>(frame, std::move(context));
    return *window.release();
}

} // namespace pond::pricepush
