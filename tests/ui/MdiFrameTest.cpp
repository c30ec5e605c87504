// The frame's message loop under Wine: it ends once the frame is gone, however the frame went.
#include "platform/ui/Mdi.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

namespace pond::ui {
namespace {

const UINT kCloseAndPump = WM_APP + 1;

// A frame that, asked by another program's SendMessage, closes itself and handles what is queued,
// as the main window does when a catalog link ends.
class ClosingFrame final : public MdiFrame {
public:
    ClosingFrame() { createFrame("Closing frame", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}, nullptr); }

protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kCloseAndPump) {
            PostMessageA(hwnd(), WM_CLOSE, 0, 0);
            processPendingMessages();
            return 1;
        }
        return MdiFrame::onMessage(message, wParam, lParam);
    }
};

TEST(MdiFrameLoop, EndsWhenTheFrameIsDestroyedInsideAMessageSentFromAnotherThread)
{
    ClosingFrame frame;
    ASSERT_NE(frame.hwnd(), nullptr);
    const HWND window = frame.hwnd();
    const DWORD loopThread = GetCurrentThreadId();
    std::atomic<bool> loopEnded{false}, rescued{false};
    // A sent message is handled inside GetMessage, which returns only for a posted one.
    std::thread sender([&] {
        Sleep(200);
        SendMessageA(window, kCloseAndPump, 0, 0);
        for (int waited = 0; waited < 5000 && !loopEnded; waited += 50)
            Sleep(50);
        if (!loopEnded) { // the loop hangs: woken, so the test can report it
            rescued = true;
            PostThreadMessageA(loopThread, WM_NULL, 0, 0);
        }
    });
    frame.runMessageLoop();
    loopEnded = true;
    sender.join();
    EXPECT_FALSE(rescued) << "the loop went on waiting after its frame was destroyed";
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
} // namespace pond::ui
