/*
 * Checks which context number a help request carries and in which form it reaches the viewer. The
 * test builds a three-level tree of real windows that are not shown, numbers some of them, and
 * sends HELPINFO records for the innermost one through a HelpRouter into a viewer that only
 * records.
 */
#include "platform/ui/HelpRouter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace pond::ui;

namespace {

struct Shown {
    std::string kind, file;
    int context;
};

class RecordingViewer final : public HelpViewer {
public:
    void showTopic(const std::string& file, int context) override { shown.push_back({"topic", file, context}); }
    void showPopup(const std::string& file, const std::string& popups, int context, POINT) override
    {
        // File and popup source are joined into one string, so a single comparison covers both;
        // the point is left out of the record.
        shown.push_back({"popup", file + "::/" + popups, context});
    }
    std::vector<Shown> shown;
};

HELPINFO helpOn(HWND window)
{
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = window;
    return info;
}

} // namespace

TEST(HelpRouter, ContextOfTheControlOrTheNearestWindowAroundIt)
{
    HWND outer = CreateWindowExA(0, "STATIC", "outer", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND group = CreateWindowExA(0, "STATIC", "group", WS_CHILD, 0, 0, 50, 50, outer, nullptr, nullptr, nullptr);
    HWND radio = CreateWindowExA(0, "BUTTON", "radio", WS_CHILD, 0, 0, 20, 20, group, nullptr, nullptr, nullptr);
    SetWindowContextHelpId(outer, 100);

    RecordingViewer viewer;
    HelpRouter router;
    router.setViewer(&viewer);
    router.setHelpFile("C:\\Host\\WINHELP\\Pond.chm");

    // Neither the radio button nor the group has a number yet, so 100 comes from two levels up.
    // Once the group has 13, it is nearer and wins.
    EXPECT_EQ(HelpRouter::contextOf(radio), 100);
    SetWindowContextHelpId(group, 13);
    EXPECT_EQ(HelpRouter::contextOf(radio), 13);

    router.onHelp(helpOn(radio)); // F1
    router.enterHelpMode();       // the title bar's help button, then a click on the control
    router.onHelp(helpOn(radio));
    SetWindowContextHelpId(group, 0);
    SetWindowContextHelpId(outer, 0);
    router.onHelp(helpOn(radio)); // nothing has a number: nothing is shown

    // Two entries from three requests: the last one came after both numbers were set to 0. The
    // assertion is fatal because the lines below index the vector.
    ASSERT_EQ(viewer.shown.size(), 2u);
    EXPECT_EQ(viewer.shown[0].kind, "topic");
    EXPECT_EQ(viewer.shown[0].file, "C:\\Host\\WINHELP\\Pond.chm");
    EXPECT_EQ(viewer.shown[0].context, 13);
    EXPECT_EQ(viewer.shown[1].kind, "popup");
    EXPECT_EQ(viewer.shown[1].file, "C:\\Host\\WINHELP\\Pond.chm::/CSHelp.txt");
    EXPECT_EQ(viewer.shown[1].context, 13);
    // Destroying the outer window takes its two descendants with it.
    DestroyWindow(outer);
}
