#include "platform/ui/ReflectedControl.h"

#include <mutex>
#include <unordered_map>

namespace pond::ui {

namespace {
// The controls that answer their own notifications, by window. Held in the process and not as a
// window property: every WM_NOTIFY of every window asks, a list view sends one for each cell it
// paints, and under Wine each property look-up is a round trip to the server.
struct Registered {
    std::mutex lock;
    std::unordered_map<HWND, ReflectedControl*> controls;
};

Registered& registered() {
    static Registered table;
    return table;
}
} // namespace

ReflectedControl::~ReflectedControl() { stopReflecting(); }

ReflectedControl* ReflectedControl::of(HWND control) {
    if (!control)
        return nullptr;
    Registered& table = registered();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.controls.find(control);
    return found == table.controls.end() ? nullptr : found->second;
}

void ReflectedControl::reflectFrom(HWND control) {
    stopReflecting();
    if (!control)
        return;
    Registered& table = registered();
    std::lock_guard<std::mutex> hold(table.lock);
    table.controls[control] = this;
    control_ = control;
}

void ReflectedControl::stopReflecting() {
    if (!control_)
        return;
    Registered& table = registered();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.controls.find(control_);
    if (found != table.controls.end() && found->second == this)
        table.controls.erase(found);
    control_ = nullptr;
}

bool reflectToControl(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (ReflectedControl* control = header ? ReflectedControl::of(header->hwndFrom) : nullptr)
            return control->onReflectedNotify(*header, result);
        return false;
    }
    case WM_COMMAND:
        // Menus and accelerators send a null lParam, which finds no object and leaves the command
        // to the parent.
        if (ReflectedControl* control = ReflectedControl::of(reinterpret_cast<HWND>(lParam)))
            return control->onReflectedCommand(HIWORD(wParam), result);
        return false;
    case WM_CONTEXTMENU:
        if (ReflectedControl* control = ReflectedControl::of(reinterpret_cast<HWND>(wParam))) {
            // The casts to short keep the sign: on a monitor left of the primary one, 0xFFF6 means
            // -10.
            POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (control->onReflectedContextMenu(screen)) {
                result = 0;
                return true;
            }
        }
        return false;
    }
    return false;
}

} // namespace pond::ui
