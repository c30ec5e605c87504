#include "linkwindows/common/ProgressFeedback.h"

#include <algorithm>
#include <climits>

namespace pond::links {

namespace {

// Every this many rows the clock is read; the bar and the window are painted when enough time passed.
constexpr std::int64_t kRowsBetweenLooks = 256;
constexpr DWORD kPaintInterval = 125; // milliseconds

// Paints what is waiting to be painted, and nothing else: input waits for the end of the run.
void paintPending()
{
    MSG msg;
    for (int i = 0; i < 64 && PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i)
        DispatchMessageA(&msg);
}

} // namespace

ProgressFeedback::~ProgressFeedback()
{
    if (running_)
        SetCursor(previousCursor_);
}

void ProgressFeedback::begin(std::int64_t total)
{
    position_ = 0;
    gauge_.setRange(static_cast<int>(std::clamp<std::int64_t>(total, 0, INT_MAX)));
    gauge_.setPosition(0);
    ShowWindow(gauge_.hwnd(), SW_SHOW);
    UpdateWindow(gauge_.hwnd());
    if (!running_)
        previousCursor_ = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    running_ = true;
    lastPaint_ = GetTickCount();
}

void ProgressFeedback::step()
{
    if (++position_ % kRowsBetweenLooks == 0 && GetTickCount() - lastPaint_ >= kPaintInterval)
        bringUpToDate();
}

void ProgressFeedback::bringUpToDate()
{
    gauge_.setPosition(static_cast<int>(std::min<std::int64_t>(position_, INT_MAX)));
    paintPending();
    lastPaint_ = GetTickCount();
}

void ProgressFeedback::finish(bool normalEnd)
{
    if (normalEnd) {
        gauge_.setPosition(0);
        ShowWindow(gauge_.hwnd(), SW_HIDE);
    } else {
        gauge_.setPosition(static_cast<int>(std::min<std::int64_t>(position_, INT_MAX)));
    }
    if (running_)
        SetCursor(previousCursor_);
    running_ = false;
}

} // namespace pond::links
