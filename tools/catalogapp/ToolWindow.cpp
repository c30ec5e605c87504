/*
 * Ties a C++ object to a window. create passes the object's pointer to CreateWindowExA, trampoline
 * stores it in the window's user data at WM_NCCREATE, and later messages reach onMessage through
 * it until WM_NCDESTROY breaks the tie.
 */
#include "ToolWindow.h"

#include "platform/core/Errors.h"

#include <exception>

namespace pond::tools {

ToolWindow::~ToolWindow()
{
    if (hwnd_) {
        // Cut the tie first: the derived part is already destroyed here, so the messages sent by
        // DestroyWindow must not reach onMessage.
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void ToolWindow::create(const char* className, const std::string& title, DWORD style, int width, int height)
{
    HINSTANCE instance = GetModuleHandleA(nullptr); // the tools are programs, never loaded as a DLL
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    // A second window of the same class finds it registered and skips this block.
    if (!GetClassInfoExA(instance, className, &windowClass)) {
        windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = trampoline;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = className;
        if (!RegisterClassExA(&windowClass))
            throw Error(std::string("Could not register the window class ") + className);
    }
    if (!CreateWindowExA(0, className, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, width, height, nullptr,
                         nullptr, instance, this))
        throw Error("Could not create the window " + title);
}

LRESULT ToolWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd_, message, wParam, lParam);
}

void ToolWindow::onError(const std::string& text) { MessageBoxA(hwnd_, text.c_str(), "Error", MB_OK | MB_ICONERROR); }

LRESULT CALLBACK ToolWindow::trampoline(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* window = static_cast<ToolWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        window->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<ToolWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE, when no object is stored yet.
    if (!window)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        // Clearing hwnd_ keeps the destructor from destroying a window that has already closed.
        window->hwnd_ = nullptr;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // An exception must not pass through the system code that called this procedure.
    try {
        return window->onMessage(message, wParam, lParam);
    } catch (const std::exception& e) {
        window->onError(e.what());
    } catch (...) {
        window->onError("Unexpected error");
    }
    return 0;
}

} // namespace pond::tools
