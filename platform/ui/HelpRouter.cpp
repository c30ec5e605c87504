/*
 * Turns help requests into HTML Help calls. onHelp() picks a window, contextOf() finds its number,
 * and the viewer shows a topic or, in help mode, a popup. The help file, viewer and mode live in
 * one router shared by the whole module, so the file has to be set before the first request.
 */
#include "HelpRouter.h"

#include <htmlhelp.h>

namespace pond::ui {

namespace {

class HtmlHelpViewer final : public HelpViewer {
public:
    void showTopic(const std::string& helpFile, int context) override
    {
        HtmlHelpA(GetDesktopWindow(), helpFile.c_str(), HH_HELP_CONTEXT, static_cast<DWORD_PTR>(context));
    }
    void showPopup(const std::string& helpFile, const std::string& popupFile, int context, POINT at) override
    {
        HH_POPUP popup{};
        popup.cbStruct = sizeof popup;
        popup.idString = static_cast<UINT>(context);
        popup.pt = at;
        // -1 in the colours and margins asks HTML Help for its defaults.
        popup.clrForeground = static_cast<COLORREF>(-1);
        popup.clrBackground = static_cast<COLORREF>(-1);
        popup.rcMargins = {-1, -1, -1, -1};
        // For "app.chm" and "CSHelp.txt" this gives "app.chm::/CSHelp.txt", the text file inside
        // the compiled help.
        std::string topics = helpFile + "::/" + popupFile;
        HtmlHelpA(GetDesktopWindow(), topics.c_str(), HH_DISPLAY_TEXT_POPUP, reinterpret_cast<DWORD_PTR>(&popup));
    }
};

} // namespace

HelpRouter& helpRouter()
{
    static HelpRouter router;
    return router;
}

HelpViewer& HelpRouter::viewer()
{
    static HtmlHelpViewer htmlHelp;
    return viewer_ ? *viewer_ : htmlHelp;
}

int HelpRouter::contextOf(HWND window)
{
    // Up through the parents; past a top-level window without a number, on through its owner, so a
    // dialog without a topic of its own opens the topic of the window that opened it.
    for (HWND w = window; w && w != GetDesktopWindow();) {
        if (DWORD id = GetWindowContextHelpId(w))
            return static_cast<int>(id);
        HWND parent = GetAncestor(w, GA_PARENT);
        w = parent && parent != GetDesktopWindow() ? parent : GetWindow(w, GW_OWNER);
    }
    // Reached when a window has neither parent nor owner left to try; callers take 0 as nothing to
    // show.
    return 0;
}

void HelpRouter::showContext(int context)
{
    if (context != 0)
        viewer().showTopic(helpFile_, context);
}

void HelpRouter::onHelp(const HELPINFO& info)
{
    // For a menu item the handle is a menu, not a window, so the focused control stands in.
    HWND target = info.iContextType == HELPINFO_WINDOW ? static_cast<HWND>(info.hItemHandle) : GetFocus();
    int context = contextOf(target);
    if (helpMode_) {
        // Help mode lasts for one request, even when the clicked window has no number.
        helpMode_ = false;
        if (context != 0)
            viewer().showPopup(helpFile_, "CSHelp.txt", context, info.MousePos);
        return;
    }
    showContext(context);
}

} // namespace pond::ui
