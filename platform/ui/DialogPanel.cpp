/*
 * Hosts a dialog template as a child window. create() hands the object to the dialog,
 * WM_INITDIALOG stores it in DWLP_USER, and later messages find it there. Each is offered first to
 * the control it concerns; after that WM_COMMAND goes to the command target and WM_HELP to the
 * help router.
 */
#include "DialogPanel.h"

#include "platform/core/Errors.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Module.h"
#include "platform/ui/ReflectedControl.h"

#include <string>

namespace pond::ui {

DialogPanel::~DialogPanel()
{
    if (hwnd_) {
        // Nothing the panel still gets on its way out reaches this object.
        SetWindowLongPtrA(hwnd_, DWLP_USER, 0);
        DestroyWindow(hwnd_);
    }
}

void DialogPanel::create(HWND parent, int templateId, CommandTarget& commands)
{
    // Set before the window exists, since procedure() uses it for any WM_COMMAND once the object
    // is stored. Only the pointer is kept, so the target must outlive the panel's window.
    commands_ = &commands;
    if (!CreateDialogParamA(moduleInstance(), MAKEINTRESOURCEA(templateId), parent, &DialogPanel::procedure,
                            reinterpret_cast<LPARAM>(this)))
        throw Error("Could not create the controls of panel " + std::to_string(templateId));
}

INT_PTR CALLBACK DialogPanel::procedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<DialogPanel*>(lParam);
        self->hwnd_ = panel;
        SetWindowLongPtrA(panel, DWLP_USER, lParam);
        return FALSE; // the window that holds the panel sets the focus
    }
    auto* self = reinterpret_cast<DialogPanel*>(GetWindowLongPtrA(panel, DWLP_USER));
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG has stored the object.
    if (!self)
        return FALSE;
    if (message == WM_NCDESTROY) {
        // A parent may destroy the panel first; the destructor then finds no handle to destroy.
        self->hwnd_ = nullptr;
        return FALSE;
    }
    INT_PTR result = FALSE;
    guarded([&] {
        LRESULT reflected = 0;
        if (reflectToControl(message, wParam, lParam, reflected)) {
            // A dialog procedure returns only whether it handled the message; the control's actual
            // answer travels in DWLP_MSGRESULT.
            SetWindowLongPtrA(panel, DWLP_MSGRESULT, reflected);
            result = TRUE;
            return;
        }
        switch (message) {
        case WM_COMMAND:
            result = self->commands_->runCommand(LOWORD(wParam), HIWORD(wParam));
            break;
        case WM_HELP:
            helpRouter().onHelp(*reinterpret_cast<HELPINFO*>(lParam));
            result = TRUE;
            break;
        }
    });
    return result;
}

} // namespace pond::ui
