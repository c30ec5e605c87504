/*
 * Shows a catalog in a list and hands the chosen rows to another program through the clipboard and
 * three registered window messages. The constructor registers the names, creates the window and
 * its controls, and in a scripted run starts a timer. A request message stores the asking window
 * in requester_; a button click or the posted kSendNow then leads to sendSelection, which fills
 * the clipboard, sends the performed message and waits for the result. In a scripted run finish
 * stores the exit code and destroys the window, and WM_DESTROY passes that code to
 * PostQuitMessage.
 */
#include "CatalogWindow.h"

#include "platform/core/Errors.h"
#include "platform/win/Clipboard.h"

#include <commctrl.h>

namespace pond::tools {

namespace {

enum : int { kListId = 100, kSendId = 101 };
enum : UINT { kSendNow = WM_APP + 1 };
const UINT_PTR kRequestTimer = 1;

// Both registration calls return 0 on failure. A 0 let through would equal WM_NULL, and onMessage
// would then take a stray null message for part of the link.
UINT registered(UINT number)
{
    if (!number)
        throw Error("Could not register the catalog link's names");
    return number;
}

std::string hex(const void* handle)
{
    char text[32];
    // The cast keeps the low 32 bits, which is enough because Windows handles have no more than 32
    // significant bits. 0x1A2B becomes "00001A2B".
    wsprintfA(text, "%08lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)));
    return text;
}

} // namespace

CatalogWindow::CatalogWindow(Catalog catalog, CatalogOptions options)
    : catalog_(std::move(catalog)), options_(std::move(options))
{
    // The peer registers the same names; the numbers are the session's, never fixed ones.
    linkRequest_ = registered(RegisterWindowMessageA("RUD Automated LINK Request"));
    linkPerformed_ = registered(RegisterWindowMessageA("RUD Automated LINK Performed"));
    linkCancelled_ = registered(RegisterWindowMessageA("RUD Automated LINK Canceled"));
    selectionFormat_ = registered(RegisterClipboardFormatA("RUD LINK Ver 1.0"));
    // The names are registered before this call because onMessage compares each message with them,
    // and the first messages arrive while the window is being created.
    create("PondrickCatalogStandIn", options_.title, WS_OVERLAPPEDWINDOW, 900, 600);
    createControls();
    if (options_.sendOnRequest)
        SetTimer(hwnd(), kRequestTimer, options_.timeoutMs, nullptr);
}

void CatalogWindow::createControls()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // With LVS_OWNERDATA the list stores no text and asks for each cell through LVN_GETDISPINFOA.
    // The zero sizes are filled in by layOut.
    list_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0, 0,
                            0, 0, hwnd(), reinterpret_cast<HMENU>(kListId), instance, nullptr);
    sendButton_ = CreateWindowExA(0, "BUTTON", "&Send to requesting program",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0, hwnd(),
                                  reinterpret_cast<HMENU>(kSendId), instance, nullptr);
    status_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0, 0, 0, hwnd(), nullptr,
                              instance, nullptr);
    if (!list_ || !sendButton_ || !status_)
        throw Error("Could not create the catalog window's controls");
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    for (HWND control : {list_, sendButton_, status_})
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);

    for (std::size_t column = 0; column < catalog_.columns().size(); ++column) {
        LVCOLUMNA definition = {};
        definition.mask = LVCF_TEXT | LVCF_WIDTH;
        definition.pszText = const_cast<char*>(catalog_.columns()[column].c_str());
        definition.cx = column == 3 ? 220 : column == 1 ? 160 : 90;
        ListView_InsertColumn(list_, static_cast<int>(column), &definition);
    }
    // The count must be set before the loop below selects rows, since an owner-data list knows its
    // rows only by this number.
    ListView_SetItemCountEx(list_, static_cast<int>(catalog_.size()), LVSICF_NOINVALIDATEALL);
    for (std::size_t row : options_.rows)
        if (row < catalog_.size())
            ListView_SetItemState(list_, static_cast<int>(row), LVIS_SELECTED, LVIS_SELECTED);
    setStatus(std::to_string(catalog_.size()) + " catalog items. Waiting for a program to ask for a link.");
    layOut();
}

void CatalogWindow::layOut()
{
    RECT client;
    GetClientRect(hwnd(), &client);
    const int bar = 36;
    MoveWindow(list_, 0, 0, client.right, client.bottom > bar ? client.bottom - bar : 0, TRUE);
    MoveWindow(sendButton_, 8, client.bottom - bar + 6, 200, 24, TRUE);
    MoveWindow(status_, 220, client.bottom - bar + 10, client.right > 230 ? client.right - 230 : 0, 18, TRUE);
}

LRESULT CatalogWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == linkRequest_) {
        // The latest request wins: a second program that asks replaces the first as the receiver.
        requester_ = reinterpret_cast<HWND>(wParam);
        setStatus("Link requested by window " + hex(requester_) + ". Select items and send them.");
        // Not from inside the requester's broadcast: it waits for every window to return first.
        if (options_.sendOnRequest && !sent_)
            PostMessageA(hwnd(), kSendNow, 0, 0);
        return 0;
    }
    if (message == linkCancelled_) {
        // Only the window that holds the link can end it; a cancel from another window changes
        // nothing.
        if (requester_ && reinterpret_cast<HWND>(wParam) == requester_) {
            requester_ = nullptr;
            setStatus("The link has ended.");
        }
        return 0;
    }
    switch (message) {
    case kSendNow:
        sendSelection();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kSendId && HIWORD(wParam) == BN_CLICKED)
            sendSelection();
        return 0;
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lParam)->idFrom == kListId)
            return onListNotify(reinterpret_cast<NMHDR*>(lParam));
        break;
    case WM_TIMER:
        if (wParam == kRequestTimer) {
            // A Windows timer repeats until it is killed, and this one is needed once. If
            // something was already sent, the timeout no longer applies.
            KillTimer(hwnd(), kRequestTimer);
            if (!sent_)
                finish(kNoLinkRequest);
        }
        return 0;
    case WM_SIZE:
        layOut();
        return 0;
    case WM_DESTROY:
        // exitCode_ is still 0 when the user closes the window before finish has run.
        PostQuitMessage(exitCode_);
        return 0;
    }
    return ToolWindow::onMessage(message, wParam, lParam);
}

LRESULT CatalogWindow::onListNotify(NMHDR* header)
{
    if (header->code == LVN_GETDISPINFOA) {
        // lstrcpynA cuts the text to cchTextMax characters, final zero included, so a long field
        // is shortened and cannot overrun the list's buffer.
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(header)->item;
        if ((item.mask & LVIF_TEXT) && item.iItem >= 0 && static_cast<std::size_t>(item.iItem) < catalog_.size())
            lstrcpynA(item.pszText,
                      catalog_.field(static_cast<std::size_t>(item.iItem), static_cast<std::size_t>(item.iSubItem)).c_str(),
                      item.cchTextMax);
    }
    return 0;
}

// Starts at -1 so that row 0 is included, then searches on after each hit until -1 comes back. The
// rows are therefore in ascending order, whatever order they were clicked in.
std::vector<std::size_t> CatalogWindow::selectedRows() const
{
    std::vector<std::size_t> rows;
    for (int at = ListView_GetNextItem(list_, -1, LVNI_SELECTED); at >= 0;
         at = ListView_GetNextItem(list_, at, LVNI_SELECTED))
        rows.push_back(static_cast<std::size_t>(at));
    return rows;
}

void CatalogWindow::sendSelection()
{
    if (!requester_ || !IsWindow(requester_)) {
        setStatus("No program has asked for a link.");
        return;
    }
    std::vector<std::size_t> rows = selectedRows();
    // A scripted run or a fixed text goes out even with no row selected; only a manual send of
    // rows needs a selection.
    if (!options_.sendOnRequest && !options_.text && rows.empty()) {
        setStatus("Select the items to send first.");
        return;
    }
    // Set before the clipboard is tried, so a failed attempt also keeps the timer and later
    // requests from starting another automatic send.
    sent_ = true;
    try {
        // The session lives only inside the try block and is gone before SendMessageA. A requester
        // such as LinkPeer opens a session of its own while it handles that message.
        win::ClipboardSession clipboard(hwnd());
        clipboard.empty();
        clipboard.place(selectionFormat_, win::GlobalMemory::withText(options_.text ? *options_.text
                                                                                    : catalog_.selectionText(rows)));
    } catch (const Error& error) {
        setStatus(std::string("Could not place the selection on the clipboard: ") + error.what());
        if (options_.sendOnRequest)
            finish(kClipboardFailed);
        return;
    }
    setStatus("Selection of " + std::to_string(rows.size()) + " items sent; waiting for the answer.");
    // Waits for the answer however long the requester's import takes, as the catalog applications do:
    // a large selection takes longer than any timeout we could choose.
    LRESULT answer = SendMessageA(requester_, linkPerformed_, reinterpret_cast<WPARAM>(hwnd()), 0);
    // SendMessageA also returns 0 when the window has vanished, and 0 can be a real answer, so the
    // window itself is checked.
    bool delivered = IsWindow(requester_) != FALSE;
    if (!delivered)
        setStatus("The requesting program did not answer.");
    else
        setStatus("The requesting program answered " + std::to_string(static_cast<long>(answer)) + ".");
    if (options_.sendOnRequest)
        finish(delivered ? static_cast<int>(answer) : kNoAnswer);
}

void CatalogWindow::setStatus(const std::string& text)
{
    if (status_)
        SetWindowTextA(status_, text.c_str());
}

void CatalogWindow::finish(int code)
{
    // Stored first because DestroyWindow sends WM_DESTROY before it returns, and that handler
    // reads exitCode_.
    exitCode_ = code;
    DestroyWindow(hwnd());
}

} // namespace pond::tools
