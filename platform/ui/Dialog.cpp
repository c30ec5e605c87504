#include "Dialog.h"

#include "platform/core/Errors.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Module.h"
#include "platform/ui/ReflectedControl.h"

namespace pond::ui {

namespace {
Dialog*& shown()
{
    static Dialog* dialog = nullptr;
    return dialog;
}
} // namespace

Dialog* Dialog::current() { return shown(); }

INT_PTR Dialog::runModal(HWND owner)
{
    owner_ = owner;
    outer_ = shown();
    INT_PTR result = DialogBoxParamA(moduleInstance(), MAKEINTRESOURCEA(templateId_), owner, &Dialog::trampoline,
                                     reinterpret_cast<LPARAM>(this));
    // Puts the enclosing dialog back before the failure check, so current() is right even when
    // this throws.
    shown() = outer_;
    hwnd_ = nullptr;
    // DialogBoxParamA reports failure as -1, so a dialog must not pass -1 to end().
    if (result == -1)
        throw Error("Could not show dialog " + std::to_string(templateId_));
    return result;
}

void Dialog::setClientSize(int width, int height)
{
    RECT frame{0, 0, scaled(width), scaled(height)};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_EXSTYLE)));
    // AdjustWindowRectEx moves left and top below zero, so the outer size is the difference of the
    // edges, not right and bottom alone.
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK Dialog::trampoline(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Dialog* self = reinterpret_cast<Dialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lParam);
        self->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        shown() = self;
    }
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is stored yet.
    if (!self)
        return FALSE;
    INT_PTR result = FALSE;
    guarded([&] { result = self->dispatch(message, wParam, lParam); });
    return result;
}

INT_PTR Dialog::dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT reflected = 0;
    if (reflectToControl(message, wParam, lParam, reflected)) {
        SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, reflected);
        return TRUE;
    }
    switch (message) {
    case WM_INITDIALOG: {
        onInit();
        // Centre over the owner, or the screen when there is none.
        RECT box, over;
        GetWindowRect(hwnd_, &box);
        if (centredOnScreen_ || !owner_ || !GetWindowRect(owner_, &over))
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &over, 0);
        int width = box.right - box.left, height = box.bottom - box.top;
        SetWindowPos(hwnd_, nullptr, over.left + (over.right - over.left - width) / 2,
                     over.top + (over.bottom - over.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND: {
        if (dispatchCommand(wParam))
            return TRUE;
        const int id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL) {
            end(id);
            return TRUE;
        }
        return FALSE;
    }
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CONTEXTHELP)
            helpRouter().enterHelpMode();
        return FALSE;
    case WM_HELP:
        helpRouter().onHelp(*reinterpret_cast<HELPINFO*>(lParam));
        return TRUE;
    }
    return onMessage(message, wParam, lParam);
}

} // namespace pond::ui
