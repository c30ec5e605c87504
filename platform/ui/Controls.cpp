#include "Controls.h"

#include "platform/core/Errors.h"
#include "platform/ui/Module.h"
#include "platform/win/Gdi.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace pond::ui {

namespace {

struct DestroyAction {
    void (*action)(HWND, void*);
    void* context;
};

// WM_NCDESTROY is the last message a window gets, so the action runs once and its record is freed
// here. The message is still passed on, which gives other watchers of the same window their turn.
LRESULT CALLBACK destroyWatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data)
{
    if (message == WM_NCDESTROY) {
        auto* watch = reinterpret_cast<DestroyAction*>(data);
        RemoveWindowSubclass(window, &destroyWatch, id);
        watch->action(window, watch->context);
        delete watch;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

void whenDestroyed(HWND window, void (*action)(HWND, void*), void* context)
{
    // Each watch needs its own id: Windows treats a second subclass with the same procedure and id
    // as an update of the first.
    static UINT_PTR nextId = 1;
    auto* watch = new DestroyAction{action, context};
    if (!SetWindowSubclass(window, &destroyWatch, nextId++, reinterpret_cast<DWORD_PTR>(watch))) {
        delete watch;
        throw Error("Could not watch a window for its destruction");
    }
}

void Button::setGlyph(int bitmapId)
{
    HANDLE image = LoadImageA(moduleInstance(), MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, LR_LOADTRANSPARENT |
                                                                                                   LR_LOADMAP3DCOLORS);
    if (!image)
        return;
    // The button only shows the bitmap; it stays ours to free.
    HANDLE previous = reinterpret_cast<HANDLE>(
        SendMessageA(hwnd_, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image)));
    if (previous && previous != image)
        DeleteObject(previous);
    whenDestroyed(hwnd_, [](HWND, void* bitmap) { DeleteObject(static_cast<HGDIOBJ>(bitmap)); }, image);
}

void RadioGroup::create(HWND dialog, int groupBoxId, int firstItemId, const std::vector<std::string>& items)
{
    HWND box = GetDlgItem(dialog, groupBoxId);
    if (!box)
        throw Error("Radio group " + std::to_string(groupBoxId) + " is missing from its dialog");
    RECT area;
    GetWindowRect(box, &area);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    const int margin = scaled(10), top = scaled(18);
    const int rowHeight = items.empty() ? 0 : (area.bottom - area.top - top - scaled(6)) / static_cast<int>(items.size());
    items_ = items;
    HWND after = box;
    for (size_t i = 0; i < items.size(); ++i) {
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0);
        HWND button = CreateWindowExA(0, "BUTTON", items[i].c_str(), style, area.left + margin,
                                      area.top + top + static_cast<int>(i) * rowHeight, area.right - area.left - 2 * margin,
                                      scaled(17), dialog,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(firstItemId + static_cast<int>(i))),
                                      moduleInstance(), nullptr);
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SetWindowPos(button, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = button;
        buttons_.push_back(button);
    }
    // The arrow keys move among the buttons of one group: the box before them and the control after
    // them each begin a group of their own, so the arrows never reach them from a radio button, nor
    // the buttons from the controls around.
    for (HWND edge : {box, GetWindow(after, GW_HWNDNEXT)})
        if (edge)
            SetWindowLongA(edge, GWL_STYLE, GetWindowLongA(edge, GWL_STYLE) | WS_GROUP);
}

int RadioGroup::itemIndex() const
{
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (SendMessageA(buttons_[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
            return static_cast<int>(i);
    return -1;
}

// BM_SETCHECK does not uncheck the siblings, so each button is told its state. An index outside
// the list, such as -1, clears them all.
void RadioGroup::setItemIndex(int index)
{
    for (size_t i = 0; i < buttons_.size(); ++i)
        SendMessageA(buttons_[i], BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

namespace {
ProgressGauge::Clock& gaugeClock()
{
    static ProgressGauge::Clock clock;
    return clock;
}
std::chrono::steady_clock::time_point gaugeNow()
{
    return gaugeClock() ? gaugeClock()() : std::chrono::steady_clock::now();
}
// A run shorter than this shows the bar alone; the text is refreshed at most this often.
constexpr std::chrono::seconds kTextAfter{2};
constexpr std::chrono::milliseconds kTextEvery{250};
} // namespace

void ProgressGauge::create(HWND parent, RECT bounds)
{
    hwnd_ = CreateWindowExA(0, PROGRESS_CLASSA, nullptr, WS_CHILD | WS_VISIBLE | PBS_SMOOTH, bounds.left, bounds.top,
                            bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr, moduleInstance(),
                            nullptr);
    SendMessageA(hwnd_, PBM_SETBARCOLOR, 0, RGB(0, 160, 0));
    // The bar draws itself, then its text goes on top; the subclass goes with the window.
    SetWindowSubclass(hwnd_, &ProgressGauge::paintText, 0, reinterpret_cast<DWORD_PTR>(this));
}

ProgressGauge::~ProgressGauge()
{
    // The bar may outlive this object by a few messages: it must not paint through it.
    if (hwnd_)
        RemoveWindowSubclass(hwnd_, &ProgressGauge::paintText, 0);
}

void ProgressGauge::setRange(int maximum)
{
    maximum_ = maximum;
    started_ = gaugeNow();
    shown_ = {};
    text_.clear();
    SendMessageA(hwnd_, PBM_SETRANGE32, 0, maximum);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void ProgressGauge::setPosition(int position)
{
    SendMessageA(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    updateText();
}

void ProgressGauge::step()
{
    SendMessageA(hwnd_, PBM_DELTAPOS, 1, 0);
    updateText();
}

int ProgressGauge::position() const { return static_cast<int>(SendMessageA(hwnd_, PBM_GETPOS, 0, 0)); }

std::string ProgressGauge::progressText(long long done, long long total, std::chrono::seconds elapsed)
{
    const long long seconds = elapsed.count(), hours = seconds / 3600, minutes = seconds / 60 % 60;
    char clock[32];
    if (hours > 0)
        std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", hours, minutes, seconds % 60);
    else
        std::snprintf(clock, sizeof clock, "%lld:%02lld", minutes, seconds % 60);
    return std::to_string(done) + " of " + std::to_string(total) + ", " + clock;
}

void ProgressGauge::setClock(Clock clock) { gaugeClock() = std::move(clock); }

void ProgressGauge::updateText()
{
    const auto now = gaugeNow();
    const int done = position();
    // Back at the start (the end of a run) the bar says nothing.
    if (done == 0 || maximum_ <= 0 || now - started_ < kTextAfter) {
        if (!text_.empty()) {
            text_.clear();
            InvalidateRect(hwnd_, nullptr, TRUE);
        }
        return;
    }
    if (!text_.empty() && now - shown_ < kTextEvery && done < maximum_)
        return;
    shown_ = now;
    text_ = progressText(done, maximum_, std::chrono::duration_cast<std::chrono::seconds>(now - started_));
    InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT CALLBACK ProgressGauge::paintText(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR self)
{
    const auto* gauge = reinterpret_cast<const ProgressGauge*>(self);
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(hwnd, &ProgressGauge::paintText, 0);
    if (message != WM_PAINT || gauge->text_.empty())
        return DefSubclassProc(hwnd, message, wParam, lParam);
    win::PaintDC paint(hwnd);
    const HDC dc = paint.get();
    DefSubclassProc(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    RECT area;
    GetClientRect(hwnd, &area);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(GetParent(hwnd), WM_GETFONT, 0, 0));
    win::SelectedObject selected(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextA(dc, gauge->text_.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return 0;
}

namespace {
std::map<HWND, std::string>& hints()
{
    static std::map<HWND, std::string> table;
    return table;
}
HWND& hintBar()
{
    static HWND bar = nullptr;
    return bar;
}
HHOOK& pointerHook()
{
    static HHOOK hook = nullptr;
    return hook;
}
} // namespace

void StatusBar::create(HWND frame, int height)
{
    hwnd_ = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame, nullptr,
                            moduleInstance(), nullptr);
    if (!hwnd_)
        throw Error("Could not create the status bar");
    SendMessageA(hwnd_, SB_SETMINHEIGHT, static_cast<WPARAM>(scaled(height)), 0);
    SendMessageA(hwnd_, WM_SIZE, 0, 0);
    // The newest bar takes over the hints, while the hook is installed once and shared.
    hintBar() = hwnd_;
    if (!pointerHook())
        pointerHook() = SetWindowsHookExA(WH_GETMESSAGE, &StatusBar::mouseHook, nullptr, GetCurrentThreadId());
}

StatusBar::~StatusBar()
{
    // A bar that a newer one has replaced leaves the hook alone.
    if (hintBar() == hwnd_)
        releaseHook();
}

void StatusBar::releaseHook()
{
    if (pointerHook())
        UnhookWindowsHookEx(pointerHook());
    pointerHook() = nullptr;
    hintBar() = nullptr;
}

int StatusBar::height() const
{
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return r.bottom - r.top;
}

void StatusBar::setText(const std::string& text) { SendMessageA(hwnd_, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str())); }

std::string StatusBar::text() const { return textOf(hwnd_); }
std::string StatusBar::partText(int part) const { return textOf(hwnd_, part); }

void StatusBar::setPanels(std::vector<std::string> texts)
{
    panels_ = std::move(texts);
    layOut();
}

void StatusBar::layOut()
{
    if (!hwnd_)
        return;
    SendMessageA(hwnd_, WM_SIZE, 0, 0);
    if (panels_.empty())
        return;
    std::string hint = text();
    // Each panel as wide as its text in the bar's font, with room for the borders.
    std::vector<int> widths;
    {
        win::WindowDC dc(hwnd_);
        win::SelectedObject font(dc.get(), reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0)));
        for (const std::string& panel : panels_) {
            SIZE extent{};
            GetTextExtentPoint32A(dc.get(), panel.c_str(), static_cast<int>(panel.size()), &extent);
            widths.push_back(extent.cx + scaled(16));
        }
    }
    RECT client{};
    GetClientRect(hwnd_, &client);
    std::vector<int> edges(panels_.size() + 1);
    int right = client.right;
    for (size_t i = panels_.size(); i > 0; --i) {
        edges[i] = i == panels_.size() ? -1 : right;
        right -= widths[i - 1];
    }
    edges[0] = std::max(0, right);
    SendMessageA(hwnd_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    SendMessageA(hwnd_, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(hint.c_str()));
    for (size_t i = 0; i < panels_.size(); ++i)
        SendMessageA(hwnd_, SB_SETTEXTA, i + 1, reinterpret_cast<LPARAM>(panels_[i].c_str()));
}

std::string StatusBar::textOf(HWND bar, int part)
{
    std::string value(static_cast<size_t>(LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, part, 0))) + 1, '\0');
    SendMessageA(bar, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(value.data()));
    value.resize(strlen(value.c_str()));
    return value;
}

void StatusBar::setHint(HWND window, const std::string& hint)
{
    // A handle is reused once its window is gone: a stale entry would give a new window an old hint.
    bool watched = hints().count(window) > 0;
    // The lookup above comes before this insertion, so changing a hint later does not add a second
    // watcher.
    hints()[window] = hint;
    if (!watched)
        whenDestroyed(window, [](HWND gone, void*) { hints().erase(gone); }, nullptr);
}

std::string StatusBar::hintOf(HWND window)
{
    // The nearest ancestor with a hint speaks for a child without one. An empty hint set on a
    // window ends the search and hides those further up.
    for (HWND w = window; w; w = GetParent(w)) {
        auto found = hints().find(w);
        if (found != hints().end())
            return found->second;
    }
    return {};
}

LRESULT CALLBACK StatusBar::mouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && lParam) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if ((msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) && hintBar()) {
            std::string hint = hintOf(msg->hwnd);
            // Compared first so that the bar is not redrawn on each mouse move. Where no hint
            // applies, the empty text clears the bar, including what setText put there.
            if (hint != textOf(hintBar()))
                SendMessageA(hintBar(), SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(hint.c_str()));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace pond::ui
