#pragma once
// The MDI frame and its children. A child frees itself when its window is destroyed.
#include "platform/ui/Window.h"

#include <vector>

namespace pond::ui {

class MdiFrame : public Window {
public:
    HWND client() const { return client_; }
    std::vector<HWND> children() const;
    int childCount() const { return static_cast<int>(children().size()); }

    // Runs the message loop until this frame is destroyed. Keyboard: MDI accelerators (Ctrl+F4,
    // Ctrl+Tab), the frame's accelerators, and dialog navigation inside the active child. A WM_QUIT
    // (the host's quit request) destroys the frame and is posted again for the host's own loop.
    void runMessageLoop(HACCEL accelerators = nullptr);
    // Handles every message already queued for this thread, the way the loop would, and returns.
    void processPendingMessages();

protected:
    // Creates the frame and its MDI client.
    void createFrame(const std::string& title, DWORD style, RECT bounds, HMENU menu);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The area the client gets, after bars docked to the frame.
    virtual RECT clientArea();

private:
    void dispatch(MSG& msg, HACCEL accelerators);
    // Enter in the active child presses the focused push button, else the default button of the
    // dialog or child around the focus; false when neither is there or the focused control takes Enter.
    static bool pressButtonForEnter(HWND active, const MSG& msg);

    HWND client_ = nullptr;
    HACCEL accelerators_ = nullptr;
    bool running_ = false;
};

class MdiChild : public Window {
public:
    // Keeps the control that has the focus, so that the focus goes back to it when the child has it
    // again (after a message box, a dialog or another window had it).
    void rememberFocus();
    HWND rememberedFocus() const { return lastFocus_; }

protected:
    // Creates the child in the frame's client, `size` being its outer size at 96 DPI, centred; a size
    // larger than the client area shrinks to it.
    void createChild(MdiFrame& frame, const std::string& title, SIZE size, DWORD style = WS_OVERLAPPEDWINDOW);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onDestroyed() override { delete this; }

private:
    HWND lastFocus_ = nullptr;
};

// The size of the frame's MDI client area, where `child` opens; zero before the frame is first shown.
SIZE mdiClientSize(HWND child);
// `size` shrunk to the MDI client area of `child`, where there is one.
SIZE fittedToMdiClient(HWND child, SIZE size);

} // namespace pond::ui
