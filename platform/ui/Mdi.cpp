#include "Mdi.h"

#include "platform/core/Errors.h"
#include "platform/ui/Module.h"

#include <algorithm>

namespace pond::ui {

std::vector<HWND> MdiFrame::children() const
{
    std::vector<HWND> found;
    for (HWND child = client_ ? GetWindow(client_, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT))
        if (!GetWindow(child, GW_OWNER)) // icon titles of minimised children are owned windows
            found.push_back(child);
    return found;
}

void MdiFrame::createFrame(const std::string& title, DWORD style, RECT bounds, HMENU menu)
{
    create(registerClass("MdiFrame", CS_HREDRAW | CS_VREDRAW, reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1)), title,
           style | WS_CLIPCHILDREN, 0, bounds, nullptr, menu);
}

LRESULT MdiFrame::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        CLIENTCREATESTRUCT ccs{};
        ccs.idFirstChild = 0xFF00;
        // Children keep the styles they ask for: one with a help button has no minimise and maximise buttons.
        client_ = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                  WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE | MDIS_ALLCHILDSTYLES,
                                  0, 0, 0, 0, hwnd(),
                                  nullptr, moduleInstance(), &ccs);
        if (!client_)
            return -1;
        return 0;
    }
    case WM_SIZE: {
        RECT area = clientArea();
        MoveWindow(client_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        return 0;
    }
    case WM_ACTIVATE:
        // A message box or a dialog takes the activation: the active child keeps its focused control.
        if (LOWORD(wParam) == WA_INACTIVE && client_) {
            HWND active = reinterpret_cast<HWND>(SendMessageA(client_, WM_MDIGETACTIVE, 0, 0));
            if (auto* child = dynamic_cast<MdiChild*>(Window::fromHandle(active)))
                child->rememberFocus();
        }
        break;
    case WM_DESTROY:
        // Wakes the loop so it sees the frame gone. Not WM_QUIT: that would end the host's own loop
        // once the add-on has returned.
        if (running_)
            PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
        return 0;
    }
    return Window::onMessage(message, wParam, lParam);
}

RECT MdiFrame::clientArea()
{
    RECT area;
    GetClientRect(hwnd(), &area);
    return area;
}

LRESULT MdiFrame::defaultProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefFrameProcA(hwnd(), client_, message, wParam, lParam);
}

void MdiFrame::dispatch(MSG& msg, HACCEL accelerators)
{
    if (client_ && TranslateMDISysAccel(client_, &msg))
        return;
    if (accelerators && hwnd() && TranslateAcceleratorA(hwnd(), accelerators, &msg))
        return;
    HWND active = client_ ? reinterpret_cast<HWND>(SendMessageA(client_, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    if (active && (GetWindowLongA(active, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)) {
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && pressButtonForEnter(active, msg))
            return;
        if (IsDialogMessageA(active, &msg))
            return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

namespace {
bool isDialog(HWND window)
{
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    return lstrcmpA(name, "#32770") == 0;
}

bool pressable(HWND button) { return button && IsWindowVisible(button) && IsWindowEnabled(button); }

// As the dialog manager presses a button for Enter: its click told to its parent, the focus left
// where it is (BM_CLICK would move it onto the button).
void press(HWND button)
{
    if (pressable(button))
        SendMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
}
} // namespace

bool MdiFrame::pressButtonForEnter(HWND active, const MSG& msg)
{
    HWND focus = GetFocus();
    if (!focus || !IsChild(active, focus))
        return false;
    const LRESULT code = SendMessageA(focus, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))
        return false;
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        press(focus);
        return true;
    }
    // The nearest dialog (a panel of controls) or the child itself names the default button.
    for (HWND around = GetParent(focus); around; around = around == active ? nullptr : GetParent(around)) {
        if (around != active && !isDialog(around))
            continue;
        const LRESULT found = SendMessageA(around, DM_GETDEFID, 0, 0);
        if (HIWORD(found) != DC_HASDEFID)
            continue;
        press(GetDlgItem(around, LOWORD(found)));
        return true;
    }
    return false;
}

void MdiFrame::runMessageLoop(HACCEL accelerators)
{
    running_ = true;
    accelerators_ = accelerators;
    MSG msg;
    while (hwnd()) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The host asked its thread to quit: close our window and leave the request for its loop.
            running_ = false;
            if (hwnd())
                DestroyWindow(hwnd());
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0)
            break;
        dispatch(msg, accelerators);
    }
    running_ = false;
}

void MdiFrame::processPendingMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Left for the loop that owns it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        dispatch(msg, accelerators_);
    }
    // The frame went while its own loop waits further out, perhaps inside GetMessage handling a
    // message another program sent: the wake-up posted when it was destroyed was taken here, so the
    // loop gets another, or it would wait for a message that never comes.
    if (running_ && !hwnd())
        PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
}

SIZE mdiClientSize(HWND child)
{
    RECT area{};
    GetClientRect(GetParent(child), &area);
    return {area.right, area.bottom};
}

SIZE fittedToMdiClient(HWND child, SIZE size)
{
    const SIZE room = mdiClientSize(child);
    if (room.cx <= 0 || room.cy <= 0)
        return size;
    return {std::min(size.cx, room.cx), std::min(size.cy, room.cy)};
}

void MdiChild::createChild(MdiFrame& frame, const std::string& title, SIZE size, DWORD style)
{
    RECT area;
    GetClientRect(frame.client(), &area);
    // Opened whole inside the client area: a larger design shrinks to it (a frame not yet shown has
    // no client area to go by).
    int width = scaled(size.cx), height = scaled(size.cy);
    if (area.right > 0 && area.bottom > 0) {
        width = std::min<int>(width, area.right);
        height = std::min<int>(height, area.bottom);
    }
    int left = (area.right - width) / 2, top = (area.bottom - height) / 2;
    RECT bounds{left > 0 ? left : 0, top > 0 ? top : 0, 0, 0};
    bounds.right = bounds.left + width;
    bounds.bottom = bounds.top + height;
    create(registerClass("MdiChild"), title, style | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
           WS_EX_MDICHILD | WS_EX_CONTROLPARENT, bounds, frame.client());
}

void MdiChild::rememberFocus()
{
    HWND focus = GetFocus();
    if (focus && IsChild(hwnd(), focus))
        lastFocus_ = focus;
}

LRESULT MdiChild::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MDIACTIVATE:
        if (reinterpret_cast<HWND>(wParam) == hwnd())
            rememberFocus(); // another child takes over
        break;
    case WM_SETFOCUS: {
        // The child itself takes no keys: the focus goes on to the control that had it, or the first.
        LRESULT result = Window::onMessage(message, wParam, lParam);
        HWND target = lastFocus_;
        if (!target || !IsWindow(target) || !IsChild(hwnd(), target) || !IsWindowVisible(target) ||
            !IsWindowEnabled(target))
            target = GetNextDlgTabItem(hwnd(), nullptr, FALSE);
        if (target && target != hwnd() && GetFocus() == hwnd())
            SetFocus(target);
        return result;
    }
    }
    return Window::onMessage(message, wParam, lParam);
}

LRESULT MdiChild::defaultProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Keyboard navigation treats a child holding controls as a dialog: the mnemonic of a group box or
    // a label moves the focus by this message, which only dialogs answer on their own.
    if (message == WM_NEXTDLGCTL) {
        HWND target = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hwnd(), GetFocus(), wParam != 0);
        if (target)
            SetFocus(target);
        return 0;
    }
    return DefMDIChildProcA(hwnd(), message, wParam, lParam);
}

} // namespace pond::ui
