#include "platform/ui/HelpRouter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <htmlhelp.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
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

    EXPECT_EQ(HelpRouter::contextOf(radio), 100);
    // A window it opened without a number of its own (a dialog, a lookup) takes the opener's.
    HWND owned = CreateWindowExA(0, "STATIC", "owned", WS_POPUP, 0, 0, 50, 50, outer, nullptr, nullptr, nullptr);
    HWND field = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 20, 20, owned, nullptr, nullptr, nullptr);
    EXPECT_EQ(HelpRouter::contextOf(field), 100);
    SetWindowContextHelpId(owned, 210);
    EXPECT_EQ(HelpRouter::contextOf(field), 210);
    DestroyWindow(owned);
    SetWindowContextHelpId(group, 13);
    EXPECT_EQ(HelpRouter::contextOf(radio), 13);

    router.onHelp(helpOn(radio)); // F1
    router.enterHelpMode();       // the title bar's help button, then a click on the control
    router.onHelp(helpOn(radio));
    SetWindowContextHelpId(group, 0);
    SetWindowContextHelpId(outer, 0);
    router.onHelp(helpOn(radio)); // nothing has a number: nothing is shown

    ASSERT_EQ(viewer.shown.size(), 2u);
    EXPECT_EQ(viewer.shown[0].kind, "topic");
    EXPECT_EQ(viewer.shown[0].file, "C:\\Host\\WINHELP\\Pond.chm");
    EXPECT_EQ(viewer.shown[0].context, 13);
    EXPECT_EQ(viewer.shown[1].kind, "popup");
    EXPECT_EQ(viewer.shown[1].file, "C:\\Host\\WINHELP\\Pond.chm::/CSHelp.txt");
    EXPECT_EQ(viewer.shown[1].context, 13);
    DestroyWindow(outer);
}

// The help file as built: every context number of the help ids header opens a help window through
// HTML Help, and the map inside the file sends it to the topic the project names for it.
namespace {

const std::string kHelpSources = POND_HELP_SOURCES; // resources/help, as Wine sees it
const std::string kHelpFile = POND_HELP_FILE;       // the compiled Pond.chm

std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The project's [ALIAS] section: the topic of each context name.
std::map<std::string, std::string> topicsOfProject()
{
    std::map<std::string, std::string> topics;
    bool inAliases = false;
    for (const std::string& line : linesOf(kHelpSources + "/Pond.hhp")) {
        if (!line.empty() && line[0] == '[')
            inAliases = line == "[ALIAS]";
        else if (size_t equals = line.find('='); inAliases && equals != std::string::npos)
            topics[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return topics;
}

} // namespace

// The compiled map itself (numbers to topic names) is read back by tests/app/check-help-map.
TEST(HelpFile, EveryContextNumberOpensAHelpWindow)
{
    const std::map<std::string, int> numbers = pond::test::helpContextNumbers();
    const std::map<std::string, std::string> topics = topicsOfProject();
    ASSERT_FALSE(numbers.empty());
    std::set<std::string> topicsTaken;
    for (const auto& [name, number] : numbers) {
        SCOPED_TRACE(name + " " + std::to_string(number));
        auto topic = topics.find(name);
        ASSERT_NE(topic, topics.end()) << "no [ALIAS] entry";
        // The compiler keeps one number per topic file: a second name on a file would lose its number.
        EXPECT_TRUE(topicsTaken.insert(topic->second).second) << topic->second << " serves two numbers";

        HWND window = HtmlHelpA(GetDesktopWindow(), kHelpFile.c_str(), HH_HELP_CONTEXT, static_cast<DWORD_PTR>(number));
        EXPECT_NE(window, nullptr); // one help window, each number showing its topic in it
    }
    HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0);
    // A number the map does not hold opens nothing.
    EXPECT_EQ(HtmlHelpA(GetDesktopWindow(), kHelpFile.c_str(), HH_HELP_CONTEXT, 99999), nullptr);
    HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0);
}

TEST(HelpFile, EveryPopupTopicIsThere)
{
    std::set<int> popups;
    for (const std::string& line : linesOf(kHelpSources + "/CSHelp.txt"))
        if (line.rfind(".topic ", 0) == 0)
            popups.insert(std::stoi(line.substr(7)));
    for (const auto& [name, number] : pond::test::helpContextNumbers())
        EXPECT_TRUE(popups.count(number)) << name << " has no popup topic";
}
