#pragma once
// The base of the tools' top-level windows: one trampoline finds the object from its HWND and calls
// its one dispatch. No exception leaves the window procedure.
#include <windows.h>

#include <string>

namespace pond::tools {

class ToolWindow {
public:
    ToolWindow() = default;
    virtual ~ToolWindow();
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    HWND hwnd() const { return hwnd_; }

protected:
    // A top-level window of the class `className` (registered once per process). Raises pond::Error.
    void create(const char* className, const std::string& title, DWORD style, int width, int height);
    virtual LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // An exception thrown by onMessage ends up here; the message then yields 0.
    virtual void onError(const std::string& text);

private:
    static LRESULT CALLBACK trampoline(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
};

} // namespace pond::tools
