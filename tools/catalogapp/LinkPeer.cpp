/*
 * Plays the requesting side of the link: broadcasts requests and cancels, and on a performed
 * message copies the clipboard text, counts it and returns the preset answer. waitForSelection
 * pumps messages until that count passes awaited_.
 */
#include "LinkPeer.h"

#include "link/Selection.h"
#include "platform/win/Clipboard.h"

namespace pond::tools {

LinkPeer::LinkPeer() : names_(link::LinkMessages::registerAll())
{
    create("PondrickLinkPeer", "Link peer", WS_OVERLAPPEDWINDOW, 200, 100);
}

LinkPeer::~LinkPeer() = default;

void LinkPeer::requestLink() { link::broadcastLinkMessage(names_.WM_Link_Request, hwnd()); }

void LinkPeer::cancelLink() { link::broadcastLinkMessage(names_.WM_Link_Cancelled, hwnd()); }

bool LinkPeer::waitForSelection(unsigned milliseconds)
{
    // The selection may well have come already, while our own broadcast was waiting for the others.
    if (!pumpUntil([&] { return performedCount > awaited_; }, milliseconds))
        return false;
    // Selections that came together are all marked as seen: with awaited_ at 1 and performedCount
    // at 3, the next wait needs a fourth.
    awaited_ = performedCount;
    return true;
}

bool LinkPeer::pumpUntil(const std::function<bool()>& done, unsigned milliseconds)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays right when the tick count wraps to 0.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
        MSG message;
        // The queue is emptied before the next wait, which wakes only for new input.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return true;
}

LRESULT LinkPeer::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The test for nonzero keeps an unregistered name from matching WM_NULL.
    if (message == names_.WM_Link_Request && message) {
        ++requestsSeen;
        lastRequester = reinterpret_cast<HWND>(wParam);
        return 0;
    }
    if (message != names_.WM_Link_Performed || !message)
        return ToolWindow::onMessage(message, wParam, lParam);
    sender = reinterpret_cast<HWND>(wParam);
    // Cleared first, so a missing format leaves no old text behind.
    received.reset();
    {
        win::ClipboardSession clipboard(hwnd());
        if (clipboard.holds(names_.CF_MyFormat)) {
            win::GlobalLock lock(clipboard.data(names_.CF_MyFormat));
            if (lock)
                received = std::string(link::zeroTerminated(lock.bytes()));
        }
    }
    ++performedCount;
    if (answerAfterMs)
        Sleep(answerAfterMs);
    return answer;
}

} // namespace pond::tools
