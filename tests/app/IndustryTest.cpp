/*
 * Runs the industry dialog as a user would and checks what choose returns. The call blocks in the
 * dialog's own loop, so each test first arms a thread timer, whose callback finds the open dialog
 * through Dialog::current() and works on it from inside that loop. The action travels from the
 * test to the callback in a static slot, so one dialog is driven at a time.
 */
#include "app/Uindustry.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Module.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using pond::app::Tindustry;

namespace {

// A timer callback gets no pointer from its caller, so the action waits here between whenShown and
// the tick that runs it.
std::function<void(Tindustry&)>& nextDialogAction()
{
    static std::function<void(Tindustry&)> action;
    return action;
}

void CALLBACK driveDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A tick that comes before the dialog is current does nothing and leaves the timer on, so the
    // next one tries again. The timer is killed before the action, which may itself let messages
    // through.
    if (auto* dialog = dynamic_cast<Tindustry*>(pond::ui::Dialog::current())) {
        KillTimer(nullptr, timer);
        nextDialogAction()(*dialog);
    }
}

// Runs `action` on the industry dialog once it is shown.
void whenShown(std::function<void(Tindustry&)> action)
{
    nextDialogAction() = std::move(action);
    SetTimer(nullptr, 0, 30, &driveDialog);
}

} // namespace

TEST(IndustryDialog, OffersTheItemsInOrderWithTheFirstPreselected)
{
    std::vector<std::string> offered;
    // No item has the index -2, so the 0 expected below can only have been read from the dialog.
    int preselected = -2;
    whenShown([&](Tindustry& dialog) {
        offered = dialog.rgtype().items();
        preselected = dialog.rgtype().itemIndex();
        char caption[64] = {};
        GetWindowTextA(dialog.hwnd(), caption, sizeof caption);
        EXPECT_STREQ(caption, "Open KATLEX");
        EXPECT_EQ(pond::ui::HelpRouter::contextOf(dialog.rgtype().button(1)), 13);
        // OK has no number of its own: 100 is the number of the dialog around it, shared with the
        // item link window.
        EXPECT_EQ(pond::ui::HelpRouter::contextOf(dialog.item(IDOK)), 100);
        RECT client;
        GetClientRect(dialog.hwnd(), &client);
        EXPECT_EQ(client.right, pond::ui::scaled(171));
        EXPECT_EQ(client.bottom, pond::ui::scaled(160));
        SendMessageA(dialog.rgtype().button(2), BM_CLICK, 0, 0);
        SendMessageA(dialog.item(IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(Tindustry::choose({"HVAC", "Plumbing", "Electrical"}, nullptr), "Electrical");
    EXPECT_EQ(offered, (std::vector<std::string>{"HVAC", "Plumbing", "Electrical"}));
    EXPECT_EQ(preselected, 0);

    whenShown([](Tindustry& dialog) { SendMessageA(dialog.item(IDOK), BM_CLICK, 0, 0); });
    EXPECT_EQ(Tindustry::choose({"Plumbing"}, nullptr), "Plumbing");

    whenShown([](Tindustry& dialog) { SendMessageA(dialog.item(IDCANCEL), BM_CLICK, 0, 0); });
    EXPECT_EQ(Tindustry::choose({"HVAC", "Plumbing"}, nullptr), std::nullopt);
}

TEST(IndustryDialog, WorksFromTheKeyboard)
{
    // Keys go to the control with the focus, as typed; the dialog's own navigation answers them.
    auto press = [](UINT key) {
        // The keys of a case are posted before the loop handles the first, so with Down and Enter
        // both go to the radio button focused at the start.
        HWND focus = GetFocus();
        PostMessageA(focus, WM_KEYDOWN, key, 0);
        PostMessageA(focus, WM_KEYUP, key, 0xC0000000);
    };
    struct Case {
        const char* name;
        std::vector<UINT> keys;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {"Enter takes the preselected item", {VK_RETURN}, "HVAC"},
        {"Escape cancels", {VK_ESCAPE}, std::nullopt},
        {"arrow keys move within the group", {VK_DOWN, VK_RETURN}, "Plumbing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UINT> keys = c.keys;
        whenShown([keys, press](Tindustry&) {
            for (UINT key : keys)
                press(key);
        });
        EXPECT_EQ(Tindustry::choose({"HVAC", "Plumbing", "Electrical"}, nullptr), c.chosen);
    }
}

TEST(IndustryDialog, TheArrowsStayAmongTheRadioButtonsAndAmongTheButtons)
{
    // Each step: a key to the focused control, then the control that must have the focus.
    struct Step {
        UINT key;
        const char* focused; // a radio button's text, or a button's
    };
    static const Step steps[] = {{VK_DOWN, "Plumbing"}, {VK_DOWN, "Electrical"}, {VK_DOWN, "HVAC"},
                                 {VK_TAB, "OK"},        {VK_TAB, "Cancel"},      {VK_DOWN, "OK"},
                                 {VK_DOWN, "Cancel"},   {VK_UP, "OK"},           {VK_TAB, "Cancel"},
                                 {VK_TAB, "HVAC"}};
    // Static, because a member function of a local class cannot use the automatic variables around
    // it.
    static std::vector<std::string> seen;
    static size_t next;
    seen.clear();
    next = 0;
    // One key per tick of the dialog's own loop, the focus read before the next key.
    struct Driver {
        static void CALLBACK tick(HWND, UINT, UINT_PTR timer, DWORD)
        {
            auto* dialog = dynamic_cast<Tindustry*>(pond::ui::Dialog::current());
            if (!dialog)
                return;
            // Ten steps take eleven ticks: the first has no key to check, the eleventh reads the
            // focus the last key left and ends the dialog. Windows delivers a timer message after
            // posted input, so each key is answered before the next tick.
            if (next > 0) {
                char text[64] = {};
                GetWindowTextA(GetFocus(), text, sizeof text);
                seen.push_back(text);
            }
            if (next == std::size(steps)) {
                KillTimer(nullptr, timer);
                dialog->end(IDCANCEL);
                return;
            }
            HWND focus = GetFocus();
            PostMessageA(focus, WM_KEYDOWN, steps[next].key, 1);
            PostMessageA(focus, WM_KEYUP, steps[next].key, 0xC0000001);
            ++next;
        }
    };
    SetTimer(nullptr, 0, 60, &Driver::tick);
    Tindustry::choose({"HVAC", "Plumbing", "Electrical"}, nullptr);
    std::vector<std::string> expected;
    for (const Step& step : steps)
        expected.push_back(step.focused);
    EXPECT_EQ(seen, expected) << "never the group box \"Industry Type\"";
}
