#include "Window.h"

#include "platform/core/Errors.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Module.h"
#include "platform/ui/ReflectedControl.h"

#include <set>
#include <vector>

namespace pond::ui {

namespace {
std::set<std::string>& registeredClasses()
{
    static std::set<std::string> names;
    return names;
}

// GWLP_USERDATA of a foreign window may hold anything, so the class prefix is checked before that
// slot is read as a Window or cleared.
bool isOurs(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return std::string(name).rfind(kClassPrefix, 0) == 0;
}

BOOL CALLBACK detach(HWND window, LPARAM)
{
    if (isOurs(window))
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    return TRUE;
}

BOOL CALLBACK collectOurs(HWND window, LPARAM found)
{
    if (isOurs(window))
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}
} // namespace

Window::~Window()
{
    if (hwnd_) {
        HWND hwnd = hwnd_;
        // Detached before DestroyWindow, so the messages it sends cannot call into an object
        // already being destroyed. onDestroyed therefore does not run on this path.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        DestroyWindow(hwnd);
    }
}

Window* Window::fromHandle(HWND hwnd)
{
    if (!isOurs(hwnd))
        return nullptr;
    return reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void Window::setContextHelpId(int id) { SetWindowContextHelpId(hwnd_, static_cast<DWORD>(id)); }

std::string Window::text() const
{
    // The extra character makes room for the terminator GetWindowTextA writes; resizing to the
    // copied length drops it. "abc" needs 4 characters and ends up with 3.
    std::string value(static_cast<size_t>(GetWindowTextLengthA(hwnd_)) + 1, '\0');
    value.resize(static_cast<size_t>(GetWindowTextA(hwnd_, value.data(), static_cast<int>(value.size()))));
    return value;
}

void Window::setText(const std::string& text) { SetWindowTextA(hwnd_, text.c_str()); }


void unregisterWindowClasses()
{
    // The windows of these classes must be gone first, as Windows does not unregister a class
    // still in use.
    for (const std::string& name : registeredClasses())
        UnregisterClassA(name.c_str(), moduleInstance());
    registeredClasses().clear();
}

void abandonWindows()
{
    StatusBar::releaseHook();
    std::vector<HWND> windows;
    // Top-level windows are collected first and destroyed later, so the enumeration does not run
    // while windows disappear.
    EnumThreadWindows(GetCurrentThreadId(), &collectOurs, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
        // Every window is detached, children included, before the first one is destroyed, since
        // destruction sends messages to the others too.
        detach(window, 0);
        EnumChildWindows(window, &detach, 0);
    }
    for (HWND window : windows)
        if (IsWindow(window))
            DestroyWindow(window);
}

std::string Window::registerClass(const char* name, UINT style, HBRUSH background)
{
    std::set<std::string>& registered = registeredClasses();
    std::string className = std::string(kClassPrefix) + name;
    if (registered.count(className))
        return className;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = &Window::trampoline;
    wc.hInstance = moduleInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = className.c_str();
    wc.hIcon = LoadIcon(moduleInstance(), MAKEINTRESOURCE(1));
    // A class that already exists under this name counts as registered. Any other failure throws
    // before the name is remembered, so a later call tries again.
    if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Error("Could not register the window class " + className);
    registered.insert(className);
    return className;
}

void Window::create(const std::string& className, const std::string& title, DWORD style, DWORD exStyle, RECT bounds,
                    HWND parent, HMENU menu)
{
    // hwnd_ is not set here but by the trampoline during this call, so WM_CREATE handlers can
    // already use hwnd().
    HWND hwnd = CreateWindowExA(exStyle, className.c_str(), title.c_str(), style, bounds.left, bounds.top,
                                bounds.right - bounds.left, bounds.bottom - bounds.top, parent, menu, moduleInstance(),
                                this);
    if (!hwnd)
        throw Error("Could not create the window \"" + title + "\"");
}

LRESULT Window::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_HELP:
        helpRouter().onHelp(*reinterpret_cast<HELPINFO*>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (dispatchCommand(wParam))
            return 0;
        break;
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (onNotify(*reinterpret_cast<NMHDR*>(lParam), result))
            return result;
        break;
    }
    case WM_SIZE:
        onSize(LOWORD(lParam), HIWORD(lParam));
        break;
    }
    return defaultProc(message, wParam, lParam);
}

LRESULT Window::defaultProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::trampoline(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* self = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        void* param = cs->lpCreateParams;
        // For an MDI child, lpCreateParams points to an MDICREATESTRUCT, and the pointer given to
        // CreateWindowExA sits in its lParam.
        if (cs->dwExStyle & WS_EX_MDICHILD)
            param = reinterpret_cast<void*>(reinterpret_cast<MDICREATESTRUCTA*>(param)->lParam);
        self = static_cast<Window*>(param);
        if (self) {
            self->hwnd_ = hwnd;
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    }
    // Taken by messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, and by detached
    // windows.
    if (!self)
        return DefWindowProcA(hwnd, message, wParam, lParam);

    LRESULT result = 0;
    // An exception must not cross the system's calling code. It is shown instead, and result stays
    // as it was.
    bool handled = guarded([&] {
        if (!reflectToControl(message, wParam, lParam, result))
            result = self->onMessage(message, wParam, lParam);
    });
    // FALSE stops the creation, so CreateWindowExA returns null and create throws.
    if (!handled && message == WM_NCCREATE)
        result = FALSE;

    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        // Cleared before onDestroyed, because the object may delete itself there and its
        // destructor would otherwise destroy the window again. self must not be used after that
        // call.
        self->hwnd_ = nullptr;
        guarded([&] { self->onDestroyed(); });
    }
    return result;
}

} // namespace pond::ui
