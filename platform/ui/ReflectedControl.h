#pragma once
// A control that answers its own notifications. The window base and the dialog base hand every
// WM_NOTIFY, WM_COMMAND and WM_CONTEXTMENU that comes from a control's window to the object that
// registered for it, before their own hooks see it; so a grid answers its own LVN_GETDISPINFO.
#include <windows.h>

namespace pond::ui {

class ReflectedControl {
public:
    ReflectedControl() = default;
    ReflectedControl(const ReflectedControl&) = delete;
    ReflectedControl& operator=(const ReflectedControl&) = delete;

    // True when the control handled it; `result` is then the message's result.
    virtual bool onReflectedNotify(NMHDR& header, LRESULT& result) { return false; }
    virtual bool onReflectedCommand(int code, LRESULT& result) { return false; }
    virtual bool onReflectedContextMenu(POINT screen) { return false; }

    // The object registered for `control`, or nullptr.
    static ReflectedControl* of(HWND control);

protected:
    ~ReflectedControl();
    void reflectFrom(HWND control); // the control's messages now come here
    void stopReflecting();

private:
    HWND control_ = nullptr;
};

// For the window and dialog bases: hands a parent's message to the control it came from. True when
// the control handled it.
bool reflectToControl(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

} // namespace pond::ui
