#pragma once
// Plays the add-on's main window in the catalog link, for tests of a catalog application: asks for a
// link, takes the selection off the clipboard when told it is there, and answers.
#include "ToolWindow.h"

#include "link/win/LinkProtocol.h"

#include <functional>
#include <optional>
#include <string>

namespace pond::tools {

class LinkPeer final : public ToolWindow {
public:
    LinkPeer(); // a hidden top-level window: broadcasts reach it
    ~LinkPeer() override;

    void requestLink();  // broadcasts the link request with our handle
    void cancelLink();   // broadcasts the link's end with our handle

    // Handles messages until a selection has arrived that no earlier wait has seen, or `milliseconds`
    // have passed; true when one came.
    bool waitForSelection(unsigned milliseconds);
    // Handles this thread's messages until `done` holds or `milliseconds` have passed.
    static bool pumpUntil(const std::function<bool()>& done, unsigned milliseconds);

    LRESULT answer = 1;                  // our answer to "link performed"
    unsigned answerAfterMs = 0;          // how long the answer takes, as a long import would
    std::optional<std::string> received; // the last selection text, as far as its first zero byte
    HWND sender = nullptr;               // wParam of the last "link performed"
    int performedCount = 0;
    int requestsSeen = 0;                // link requests broadcast by anyone, ours included
    HWND lastRequester = nullptr;        // wParam of the last of them

private:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onError(const std::string& text) override { lastError_ = text; }

    link::LinkMessages names_;
    std::string lastError_;
    int awaited_ = 0;
};

} // namespace pond::tools
