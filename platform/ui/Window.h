#pragma once
// The base of every window we create: one trampoline that finds the C++ object from its HWND and one
// virtual dispatch per class. No exception leaves a window procedure: it becomes the error box.
#include "platform/ui/Commands.h"

#include <windows.h>

#include <string>

namespace pond::ui {

class Window : public CommandTarget {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND hwnd() const { return hwnd_; }
    static Window* fromHandle(HWND hwnd);

    void setContextHelpId(int id);
    std::string text() const;
    void setText(const std::string& text);

protected:
    // Registers the class once per process: kClassPrefix + name, with our trampoline.
    static std::string registerClass(const char* name, UINT style = CS_HREDRAW | CS_VREDRAW,
                                     HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    void create(const std::string& className, const std::string& title, DWORD style, DWORD exStyle, RECT bounds,
                HWND parent, HMENU menu = nullptr);

    // The class's messages; whatever it does not handle goes to defaultProc. A control's WM_NOTIFY,
    // WM_COMMAND and WM_CONTEXTMENU reach the control itself first (ReflectedControl); the base's
    // onMessage hands the rest to the typed hooks below, WM_COMMAND to the command table (Commands.h).
    virtual LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool onNotify(NMHDR& header, LRESULT& result) { return false; }
    virtual void onSize(int width, int height) {}
    virtual LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after the window is gone (WM_NCDESTROY); the object may delete itself here.
    virtual void onDestroyed() {}

private:
    static LRESULT CALLBACK trampoline(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
};

// Unregisters every window class registerClass registered; the library runs it when it is unloaded,
// so a later load registers its classes afresh with its own window procedure.
void unregisterWindowClasses();

// After a fault abandoned the objects behind our windows: detaches every window of ours on this
// thread from its object and destroys it, and removes the status bar's hook, so nothing reaches the
// lost objects again.
void abandonWindows();

} // namespace pond::ui
