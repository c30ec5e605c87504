#pragma once
// The stand-in catalog application's window: the catalog's items in a list, a Send button, and the
// catalog's side of the link. It remembers the window that asked for a link, puts the selection on the
// clipboard, tells that window and waits for its answer; the link ends when that window cancels it.
#include "Catalog.h"
#include "ToolWindow.h"

#include <optional>
#include <string>
#include <vector>

namespace pond::tools {

// Exit codes of a scripted run; otherwise the exit code is the requesting window's answer.
enum CatalogExit : int {
    kNoLinkRequest = 2, // no window asked for a link in time
    kNoAnswer = 3,      // the requesting window went away before it answered
    kBadStart = 4,      // bad command line or catalog file
    kClipboardFailed = 5,
};

struct CatalogOptions {
    std::string title;
    std::vector<std::size_t> rows;    // selected at the start, 0-based
    std::optional<std::string> text;  // sent in place of the selected rows, byte for byte
    bool sendOnRequest = false;       // scripted: send as soon as a link is requested, then close
    unsigned timeoutMs = 30000;       // scripted: how long to wait for the request (the answer is awaited)
};

class CatalogWindow final : public ToolWindow {
public:
    CatalogWindow(Catalog catalog, CatalogOptions options);
    // The exit code of a scripted run, once the window has closed.
    int exitCode() const { return exitCode_; }

private:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void createControls();
    void layOut();
    LRESULT onListNotify(NMHDR* header);
    void sendSelection();
    std::vector<std::size_t> selectedRows() const;
    void setStatus(const std::string& text);
    void finish(int code);

    Catalog catalog_;
    CatalogOptions options_;
    UINT linkRequest_ = 0;
    UINT linkPerformed_ = 0;
    UINT linkCancelled_ = 0;
    UINT selectionFormat_ = 0;
    HWND requester_ = nullptr;
    HWND list_ = nullptr;
    HWND sendButton_ = nullptr;
    HWND status_ = nullptr;
    bool sent_ = false;
    int exitCode_ = 0;
};

} // namespace pond::tools
