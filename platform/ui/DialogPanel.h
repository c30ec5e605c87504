#pragma once
// A panel: the controls a dialog template lays out, as a child window of one of our windows (a work
// window whose controls its .rc places). Its commands go to the command table of the window that
// holds it, as the window's own do; F1 on its controls to the help router.
#include "platform/ui/Commands.h"

#include <windows.h>

namespace pond::ui {

class DialogPanel {
public:
    DialogPanel() = default;
    ~DialogPanel();
    DialogPanel(const DialogPanel&) = delete;
    DialogPanel& operator=(const DialogPanel&) = delete;

    // Creates the panel from template `templateId` inside `parent`; raises when it cannot.
    void create(HWND parent, int templateId, CommandTarget& commands);
    HWND hwnd() const { return hwnd_; }

private:
    static INT_PTR CALLBACK procedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    CommandTarget* commands_ = nullptr;
};

} // namespace pond::ui
