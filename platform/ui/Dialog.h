#pragma once
// Modal dialogs from templates in our resources. The caller sets public fields, runs the dialog and
// reads the fields back when it returns IDOK.
#include "platform/ui/Commands.h"

#include <windows.h>

#include <string>

namespace pond::ui {

class Dialog : public CommandTarget {
public:
    explicit Dialog(int templateId) : templateId_(templateId) {}
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Shows the dialog modally over `owner`, centred on it; returns the id it ended with.
    INT_PTR runModal(HWND owner);
    HWND hwnd() const { return hwnd_; }
    HWND item(int id) const { return GetDlgItem(hwnd_, id); }
    void end(INT_PTR result) { EndDialog(hwnd_, result); }

    // Sets the client area to `width` by `height` pixels at 96 DPI.
    void setClientSize(int width, int height);

    // The dialog currently being shown, for tests that drive it.
    static Dialog* current();

protected:
    // Centred on the screen instead of over its owner.
    void setCentredOnScreen() { centredOnScreen_ = true; }
    virtual void onInit() {}
    // Commands go to the command table (Commands.h); IDOK and IDCANCEL end the dialog unless it
    // handles them.
    virtual INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) { return FALSE; }

private:
    static INT_PTR CALLBACK trampoline(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    int templateId_;
    HWND hwnd_ = nullptr;
    HWND owner_ = nullptr;
    Dialog* outer_ = nullptr;
    bool centredOnScreen_ = false;
};

} // namespace pond::ui
