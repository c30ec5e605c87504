// The feedback of the link windows' long runs under Wine: the bar, the hourglass, and a window kept
// painted while input waits for the end of the run.
#include "linkwindows/common/ProgressFeedback.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <windows.h>

namespace {

int paints = 0;
int keys = 0;

LRESULT CALLBACK countingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        ++paints;
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (message == WM_KEYDOWN)
        ++keys;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST(ProgressFeedback, ALongRunPaintsWhatWaitsButLeavesInputQueued)
{
    InitCommonControls();
    WNDCLASSA wc{};
    wc.lpfnWndProc = countingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PondrickFeedbackTest";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "run", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(window);
    UpdateWindow(window);
    MSG pending;
    while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&pending);

    pond::ui::ProgressGauge gauge;
    gauge.create(window, {10, 10, 200, 30});
    ShowWindow(gauge.hwnd(), SW_HIDE);
    pond::links::ProgressFeedback feedback(gauge);

    feedback.begin(1000);
    EXPECT_TRUE(IsWindowVisible(gauge.hwnd()));
    EXPECT_EQ(gauge.position(), 0);
    paints = keys = 0;
    InvalidateRect(window, nullptr, TRUE);
    PostMessageA(window, WM_KEYDOWN, VK_SPACE, 0);
    for (int i = 0; i < 255; ++i)
        feedback.step();
    Sleep(200); // longer than the time between two looks at the window
    feedback.step();
    EXPECT_EQ(gauge.position(), 256);
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(keys, 0);

    feedback.finish(false); // an error: the bar stays where the run stopped
    EXPECT_TRUE(IsWindowVisible(gauge.hwnd()));
    EXPECT_EQ(gauge.position(), 256);
    feedback.begin(10);
    feedback.step();
    feedback.finish(true);
    EXPECT_FALSE(IsWindowVisible(gauge.hwnd()));
    EXPECT_EQ(gauge.position(), 0);

    while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&pending);
    EXPECT_EQ(keys, 1);
    DestroyWindow(window);
}

} // namespace
