#pragma once
// Thin wrappers over common controls: a handful of one-line methods with the names the windows use.
// They do not own their HWND: the parent window destroys its controls.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pond::ui {

class Button {
public:
    explicit Button(HWND hwnd = nullptr) : hwnd_(hwnd) {}
    HWND hwnd() const { return hwnd_; }
    // Shows the bitmap of our resources beside the caption; the bitmap is freed with the button.
    void setGlyph(int bitmapId);
    void click() { SendMessageA(hwnd_, BM_CLICK, 0, 0); }

private:
    HWND hwnd_;
};

// Radio buttons laid out inside a group box, the box's text being the group's caption.
class RadioGroup {
public:
    RadioGroup() = default;
    // Fills the group box `groupBoxId` of `dialog` with one button per item, ids from firstItemId on.
    void create(HWND dialog, int groupBoxId, int firstItemId, const std::vector<std::string>& items);
    int itemIndex() const; // -1 when none is checked
    void setItemIndex(int index);
    const std::vector<std::string>& items() const { return items_; }
    HWND button(int index) const { return buttons_.at(static_cast<size_t>(index)); }

private:
    std::vector<HWND> buttons_;
    std::vector<std::string> items_;
};

// A green progress bar advanced by one per row of a long run. Once a run has taken two seconds, the
// bar also says how far it is and how long it has taken ("120 of 2500, 0:03").
class ProgressGauge {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ProgressGauge() = default;
    ~ProgressGauge();
    ProgressGauge(const ProgressGauge&) = delete;
    ProgressGauge& operator=(const ProgressGauge&) = delete;

    void create(HWND parent, RECT bounds);
    HWND hwnd() const { return hwnd_; }
    // Starts a run over `maximum` rows: its clock starts, the bar says nothing yet.
    void setRange(int maximum);
    void setPosition(int position);
    void step();
    int position() const;
    // What the bar says now: empty during a run's first two seconds.
    const std::string& text() const { return text_; }

    // The text for `done` rows of `total` after `elapsed`.
    static std::string progressText(long long done, long long total, std::chrono::seconds elapsed);
    // The clock every gauge reads; an empty one puts the steady clock back (tests step it by hand).
    static void setClock(Clock clock);

private:
    void updateText();
    static LRESULT CALLBACK paintText(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR self);

    HWND hwnd_ = nullptr;
    int maximum_ = 0;
    std::chrono::steady_clock::time_point started_{}, shown_{};
    std::string text_;
};

// The frame's status bar. It shows the hint of the control under the pointer in any of our windows.
class StatusBar {
public:
    StatusBar() = default;
    ~StatusBar();
    StatusBar(const StatusBar&) = delete;
    StatusBar& operator=(const StatusBar&) = delete;

    void create(HWND frame, int height);
    HWND hwnd() const { return hwnd_; }
    int height() const;
    void setText(const std::string& text);
    std::string text() const;

    // Fixed panels right of the hint (the company, the user), each as wide as its text; the hint
    // keeps the rest of the bar. Laid out again by `layOut` when the frame's size changes.
    void setPanels(std::vector<std::string> texts);
    // The text of a panel: 0 the hint, 1 on the panels.
    std::string partText(int part) const;
    void layOut();

    // The hint a window shows in the status bar while the pointer is over it; forgotten when the
    // window is destroyed.
    static void setHint(HWND window, const std::string& hint);
    static std::string hintOf(HWND window);

    // Removes the hook that follows the pointer (the bar's destruction does it otherwise).
    static void releaseHook();

private:
    static LRESULT CALLBACK mouseHook(int code, WPARAM wParam, LPARAM lParam);
    static std::string textOf(HWND bar, int part = 0);

    HWND hwnd_ = nullptr;
    std::vector<std::string> panels_;
};

// The hourglass for a scope; the cursor before it comes back at its end.
class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

// Runs `action` when the window is destroyed (WM_NCDESTROY). The window must belong to this thread.
void whenDestroyed(HWND window, void (*action)(HWND window, void* context), void* context);

} // namespace pond::ui
