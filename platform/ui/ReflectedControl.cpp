/*
 * Links a control's window to the object that answers its messages, through a window property
 * holding the object's pointer. reflectFrom sets the property and stopReflecting or the destructor
 * removes it. reflectToControl, called with a parent's message, looks the sender up and lets its
 * object answer.
 */
#include "platform/ui/ReflectedControl.h"

namespace pond::ui {

namespace {
constexpr const char* kProperty = "Pondrick.ReflectedControl";
}

ReflectedControl::~ReflectedControl() { stopReflecting(); }

ReflectedControl* ReflectedControl::of(HWND control) {
    return control ? static_cast<ReflectedControl*>(GetPropA(control, kProperty)) : nullptr;
}

void ReflectedControl::reflectFrom(HWND control) {
    stopReflecting();
    // control_ is set only if the property was stored, so it stays null after a failure.
    if (control && SetPropA(control, kProperty, this))
        control_ = control;
}

void ReflectedControl::stopReflecting() {
    // The control may be gone already, or another object may have registered for it since; that
    // registration must stay.
    if (control_ && IsWindow(control_) && GetPropA(control_, kProperty) == this)
        RemovePropA(control_, kProperty);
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
