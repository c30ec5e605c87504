// The one command dispatch of our windows under Wine: a command reaches the handler its window's
// table names for it (a click, a menu item, an accelerator, one notification of a control, a range of
// ids), reaches no other, and what the table does not name goes on to the window's default handling.
// A handler's error becomes the error box and leaves the window procedure no further.
#include "platform/core/Errors.h"
#include "platform/ui/Window.h"
#include "platform/ui/Module.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace pond::ui {
namespace {

constexpr int kRun = 201, kSearch = 202, kFirstOfRow = 210, kLastOfRow = 212, kFailing = 215, kUnnamed = 220;

// A window whose table names a button, one notification of an edit, a row of ids and a failing
// command; it records what ran and what went on to its default handling.
class CommandWindow final : public Window {
public:
    CommandWindow()
    {
        commands_.on(kRun, [this] { ran.push_back("run"); });
        commands_.on(kSearch, EN_CHANGE, [this] { ran.push_back("search changed"); });
        commands_.onRange(kFirstOfRow, kLastOfRow, [this](int id) { ran.push_back("row " + std::to_string(id)); });
        commands_.on(kFailing, [] { throw Error("The command failed"); });
        create(registerClass("CommandsTest"), "Commands", WS_OVERLAPPEDWINDOW, 0, RECT{0, 0, 300, 200}, nullptr);
        button = control("BUTTON", "&Run", BS_PUSHBUTTON, kRun);
        search = control("EDIT", "", WS_BORDER, kSearch);
    }

    std::vector<std::string> ran;
    std::vector<std::pair<int, int>> unhandled; // id and code
    HWND button = nullptr, search = nullptr;

protected:
    LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND)
            unhandled.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return Window::defaultProc(message, wParam, lParam);
    }

private:
    HWND control(const char* className, const char* text, DWORD style, int id)
    {
        return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20, hwnd(),
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), moduleInstance(), nullptr);
    }
};

TEST(CommandTable, EachCommandReachesTheHandlerItsWindowNamesAndNoOther)
{
    struct Case {
        const char* what;
        int id, code;
        std::vector<std::string> ran;
        bool unhandled;
    };
    const Case cases[] = {
        {"a menu item", kRun, 0, {"run"}, false},
        {"an accelerator", kRun, 1, {"run"}, false},
        {"another notification of the button", kRun, BN_SETFOCUS, {}, true},
        {"the edit's change", kSearch, EN_CHANGE, {"search changed"}, false},
        {"another notification of the edit", kSearch, EN_SETFOCUS, {}, true},
        {"the first id of the row", kFirstOfRow, 0, {"row 210"}, false},
        {"the last id of the row", kLastOfRow, 0, {"row 212"}, false},
        {"an id past the row", kLastOfRow + 1, 0, {}, true},
        {"an id no one named", kUnnamed, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandWindow window;
        ASSERT_NE(window.hwnd(), nullptr);
        SendMessageA(window.hwnd(), WM_COMMAND, MAKEWPARAM(c.id, c.code), 0);
        EXPECT_EQ(window.ran, c.ran);
        EXPECT_EQ(window.unhandled.size(), c.unhandled ? 1u : 0u);
    }
}

TEST(CommandTable, ControlsReachTheTableByTheirOwnNotifications)
{
    CommandWindow window;
    ASSERT_NE(window.button, nullptr);
    SendMessageA(window.button, BM_CLICK, 0, 0);
    SetWindowTextA(window.search, "A");
    EXPECT_EQ(window.ran, (std::vector<std::string>{"run", "search changed"}));
}

TEST(CommandTable, AHandlersErrorIsShownAndTheWindowGoesOn)
{
    test::RecordedMessages recorded;
    ScopedMessages scope(recorded);
    CommandWindow window;
    EXPECT_EQ(SendMessageA(window.hwnd(), WM_COMMAND, kFailing, 0), 0);
    EXPECT_EQ(recorded.errors, (std::vector<std::string>{"The command failed."}));
    SendMessageA(window.hwnd(), WM_COMMAND, kRun, 0);
    EXPECT_EQ(window.ran, (std::vector<std::string>{"run"}));
}

} // namespace
} // namespace pond::ui
