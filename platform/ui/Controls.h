#pragma once
// Thin wrappers over common controls: a handful of one-line methods with the names the windows use.
// They do not own their HWND: the parent window destroys its controls.
#include <windows.h>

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

// A green progress bar advanced by one per row of a long run.
class ProgressGauge {
public:
    void create(HWND parent, RECT bounds);
    HWND hwnd() const { return hwnd_; }
    void setRange(int maximum);
    void setPosition(int position);
    void step();
    int position() const;

private:
    HWND hwnd_ = nullptr;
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

    // The hint a window shows in the status bar while the pointer is over it; forgotten when the
    // window is destroyed.
    static void setHint(HWND window, const std::string& hint);
    static std::string hintOf(HWND window);

    // Removes the hook that follows the pointer (the bar's destruction does it otherwise).
    static void releaseHook();

private:
    static LRESULT CALLBACK mouseHook(int code, WPARAM wParam, LPARAM lParam);
    static std::string textOf(HWND bar);

    HWND hwnd_ = nullptr;
};

// Runs `action` when the window is destroyed (WM_NCDESTROY). The window must belong to this thread.
void whenDestroyed(HWND window, void (*action)(HWND window, void* context), void* context);

} // namespace pond::ui
