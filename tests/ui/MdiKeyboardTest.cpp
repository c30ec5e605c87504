// A work window's keyboard under Wine, driven by posted keys through the frame's own loop: Enter
// presses the focused button or else the default one, the focus comes back to the control that had
// it after a message box, and the arrows stay among a group's radio buttons.
#include "platform/ui/Controls.h"
#include "platform/ui/Mdi.h"
#include "platform/ui/Module.h"
#include "tests/support/Keys.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

namespace pond::ui {
namespace {

constexpr int kRun = 101, kDefault = 102, kCheck = 103, kGroupBox = 104, kFirstRadio = 110, kAfter = 120;

class Frame final : public MdiFrame {
public:
    Frame() { createFrame("Keyboard frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 700, 500}, nullptr); }
};

// A child holding a button, a default button, a check box and a radio group between two controls.
class Child final : public MdiChild {
public:
    explicit Child(MdiFrame& frame)
    {
        createChild(frame, "Keyboard child", {500, 360});
        control("BUTTON", "&Run", BS_PUSHBUTTON | WS_TABSTOP, kRun, {8, 8, 90, 33});
        control("BUTTON", "&Check", BS_AUTOCHECKBOX | WS_TABSTOP, kCheck, {8, 40, 150, 60});
        control("BUTTON", "Group", BS_GROUPBOX, kGroupBox, {8, 64, 200, 160});
        control("BUTTON", "&Finish", BS_DEFPUSHBUTTON | WS_TABSTOP, kDefault, {220, 8, 300, 33});
        control("EDIT", "", WS_BORDER | WS_TABSTOP, kAfter, {220, 64, 300, 86});
        // The group box's place in the Tab order, the radio buttons right after it.
        SetWindowPos(GetDlgItem(hwnd(), kGroupBox), GetDlgItem(hwnd(), kCheck), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        radios.create(hwnd(), kGroupBox, kFirstRadio, {"One", "Two", "Three"});
        radios.setItemIndex(0);
    }
    HWND item(int id) const { return GetDlgItem(hwnd(), id); }

    RadioGroup radios;
    std::map<int, int> pressed;

protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
            ++pressed[LOWORD(wParam)];
        if (message == DM_GETDEFID)
            return MAKELRESULT(kDefault, DC_HASDEFID);
        return MdiChild::onMessage(message, wParam, lParam);
    }

private:
    void control(const char* className, const char* text, DWORD style, int id, RECT r)
    {
        HWND made = CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                    r.right - r.left, r.bottom - r.top, hwnd(),
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), moduleInstance(), nullptr);
        SendMessageA(made, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    }
};

class MdiKeyboardTest : public ::testing::Test {
protected:
    MdiKeyboardTest() : child(*new Child(frame))
    {
        SetForegroundWindow(frame.hwnd());
        frame.processPendingMessages();
    }
    ~MdiKeyboardTest() override { DestroyWindow(child.hwnd()); }

    // A key as typed: to the focused control, through the frame's loop.
    void press(UINT key) { test::pressKey(frame, key); }
    int idOfFocus() const { return GetDlgCtrlID(GetFocus()); }

    Frame frame;
    Child& child;
};

TEST_F(MdiKeyboardTest, EnterPressesTheFocusedButtonAndTheDefaultButtonOtherwise)
{
    SetFocus(child.item(kRun));
    press(VK_RETURN);
    EXPECT_EQ(child.pressed[kRun], 1) << "the focused button";
    EXPECT_EQ(child.pressed[kDefault], 0) << "not the default one";
    EXPECT_EQ(idOfFocus(), kRun);

    press(VK_TAB);
    EXPECT_EQ(idOfFocus(), kCheck);
    press(VK_RETURN);
    EXPECT_EQ(child.pressed[kDefault], 1) << "a check box has the default button pressed";
    EXPECT_EQ(child.pressed[kRun], 1);
    EXPECT_EQ(SendMessageA(child.item(kCheck), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // A disabled default button is not pressed.
    EnableWindow(child.item(kDefault), FALSE);
    press(VK_RETURN);
    EXPECT_EQ(child.pressed[kDefault], 1);
}

TEST_F(MdiKeyboardTest, TheArrowsMoveOnlyAmongTheGroupsRadioButtons)
{
    SetFocus(child.item(kCheck));
    press(VK_TAB);
    EXPECT_EQ(idOfFocus(), kFirstRadio) << "Tab into the group";
    struct Step {
        UINT key;
        int focused;
    };
    for (const Step& step : {Step{VK_DOWN, kFirstRadio + 1}, Step{VK_DOWN, kFirstRadio + 2}, Step{VK_DOWN, kFirstRadio},
                             Step{VK_UP, kFirstRadio + 2}, Step{VK_UP, kFirstRadio + 1}}) {
        press(step.key);
        EXPECT_EQ(idOfFocus(), step.focused) << (step.key == VK_DOWN ? "Down" : "Up");
    }
    // From the control after the group the arrows never reach the group or its box.
    SetFocus(child.item(kAfter));
    press(VK_UP);
    EXPECT_NE(idOfFocus(), kGroupBox);
    EXPECT_TRUE(idOfFocus() < kFirstRadio || idOfFocus() > kFirstRadio + 2) << idOfFocus();
}

// Closes the next message box of this thread with Enter once it shows.
void CALLBACK closeBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = GetActiveWindow();
    char name[16] = {};
    GetClassNameA(box, name, sizeof name);
    if (std::string(name) != "#32770")
        return;
    KillTimer(nullptr, timer);
    PostMessageA(box, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageA(box, WM_KEYUP, VK_RETURN, 0xC0000001);
}

TEST_F(MdiKeyboardTest, TheFocusComesBackToTheControlThatHadItAfterAMessageBox)
{
    for (int id : {kCheck, kFirstRadio + 1, kAfter}) {
        SCOPED_TRACE(id);
        SetFocus(child.item(id));
        SetTimer(nullptr, 0, 50, &closeBox);
        MessageBoxA(frame.hwnd(), "A note", "Keyboard frame", MB_OK | MB_ICONINFORMATION);
        frame.processPendingMessages();
        EXPECT_EQ(idOfFocus(), id);
        EXPECT_NE(GetFocus(), child.hwnd()) << "never the window itself, where no key does anything";
    }
}

} // namespace
} // namespace pond::ui
