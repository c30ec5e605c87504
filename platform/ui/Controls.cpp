#include "Controls.h"

#include "platform/core/Errors.h"
#include "platform/ui/Module.h"

#include <commctrl.h>

#include <cstring>
#include <map>

namespace pond::ui {

namespace {

struct DestroyAction {
    void (*action)(HWND, void*);
    void* context;
};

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

void RadioGroup::setItemIndex(int index)
{
    for (size_t i = 0; i < buttons_.size(); ++i)
        SendMessageA(buttons_[i], BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

void ProgressGauge::create(HWND parent, RECT bounds)
{
    hwnd_ = CreateWindowExA(0, PROGRESS_CLASSA, nullptr, WS_CHILD | WS_VISIBLE | PBS_SMOOTH, bounds.left, bounds.top,
                            bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr, moduleInstance(),
                            nullptr);
    SendMessageA(hwnd_, PBM_SETBARCOLOR, 0, RGB(0, 160, 0));
}

void ProgressGauge::setRange(int maximum) { SendMessageA(hwnd_, PBM_SETRANGE32, 0, maximum); }
void ProgressGauge::setPosition(int position) { SendMessageA(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0); }
void ProgressGauge::step() { SendMessageA(hwnd_, PBM_DELTAPOS, 1, 0); }
int ProgressGauge::position() const { return static_cast<int>(SendMessageA(hwnd_, PBM_GETPOS, 0, 0)); }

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
    hintBar() = hwnd_;
    if (!pointerHook())
        pointerHook() = SetWindowsHookExA(WH_GETMESSAGE, &StatusBar::mouseHook, nullptr, GetCurrentThreadId());
}

StatusBar::~StatusBar()
{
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

std::string StatusBar::textOf(HWND bar)
{
    std::string value(static_cast<size_t>(LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, 0, 0))) + 1, '\0');
    SendMessageA(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(value.data()));
    value.resize(strlen(value.c_str()));
    return value;
}

void StatusBar::setHint(HWND window, const std::string& hint)
{
    // A handle is reused once its window is gone: a stale entry would give a new window an old hint.
    bool watched = hints().count(window) > 0;
    hints()[window] = hint;
    if (!watched)
        whenDestroyed(window, [](HWND gone, void*) { hints().erase(gone); }, nullptr);
}

std::string StatusBar::hintOf(HWND window)
{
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
            if (hint != textOf(hintBar()))
                SendMessageA(hintBar(), SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(hint.c_str()));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace pond::ui
