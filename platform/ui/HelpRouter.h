#pragma once
// Help by context number over HTML Help. F1 shows the topic of the focused control or, when it has
// no context number, of the nearest control or window around it that has one; the help button of a
// dialog's title bar shows that number's popup topic from "CSHelp.txt".
#include <windows.h>

#include <string>

namespace pond::ui {

// Where topics end up: HTML Help in the product, a recorder in tests.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    virtual void showTopic(const std::string& helpFile, int context) = 0;
    virtual void showPopup(const std::string& helpFile, const std::string& popupFile, int context, POINT at) = 0;
};

class HelpRouter {
public:
    void setHelpFile(const std::string& file) { helpFile_ = file; }
    const std::string& helpFile() const { return helpFile_; }

    // The viewer is not owned; nullptr puts HTML Help back.
    void setViewer(HelpViewer* viewer) { viewer_ = viewer; }

    // The context number of the window, or of the nearest parent (or owner, past a top-level window)
    // that has one; 0 for none.
    static int contextOf(HWND window);

    void showContext(int context);
    // Answers WM_HELP: a click in help mode shows the popup, F1 the topic.
    void onHelp(const HELPINFO& info);
    // Called when a window enters help mode through its title bar's help button.
    void enterHelpMode() { helpMode_ = true; }

private:
    HelpViewer& viewer();

    std::string helpFile_;
    HelpViewer* viewer_ = nullptr;
    bool helpMode_ = false;
};

HelpRouter& helpRouter();

} // namespace pond::ui
