/*
 * Places controls from their design bounds and measures captions and windows. apply() runs each
 * entry through place(), which handles the two axes separately with placeAxis() and then shifts
 * the result to the area's corner. Positions are worked out afresh from the stored bounds each
 * time, so repeated resizing adds up no rounding errors. Caption measuring goes from
 * shownCaption() through captionExtent() to fittedButtonWidth().
 */
#include "platform/ui/Layout.h"

#include "platform/ui/Module.h"
#include "platform/win/Gdi.h"

#include <algorithm>

namespace pond::ui {

void AnchorLayout::add(HWND control, RECT bounds, unsigned anchors)
{
    if (!control)
        return;
    for (Entry& entry : entries_)
        if (entry.control == control) {
            // Adding a control again replaces its entry, so it is never moved twice in one pass.
            entry = {control, bounds, anchors};
            return;
        }
    entries_.push_back({control, bounds, anchors});
}

namespace {
// One axis: a control's edges for an area `grown` pixels larger (or smaller) than the design.
void placeAxis(LONG& low, LONG& high, bool toLow, bool toHigh, int grown)
{
    if (toLow && toHigh) {
        high += grown;
        // A stretched control shrinks to nothing but never turns inside out: edges 10 and 50 with
        // grown -60 give 10 and -10, corrected to 10 and 10.
        if (high < low)
            high = low;
    } else if (toHigh) {
        low += grown;
        high += grown;
    } else if (!toLow) {
        // Both edges move by the same truncated half, which keeps the size: grown 101 moves each
        // by 50. An axis anchored to its low side only matches no branch and stays put.
        low += grown / 2;
        high += grown / 2;
    }
}
} // namespace

RECT AnchorLayout::place(const Entry& entry, SIZE design, RECT area)
{
    RECT r = entry.bounds;
    const int wider = (area.right - area.left) - design.cx, taller = (area.bottom - area.top) - design.cy;
    placeAxis(r.left, r.right, entry.anchors & kAnchorLeft, entry.anchors & kAnchorRight, wider);
    placeAxis(r.top, r.bottom, entry.anchors & kAnchorTop, entry.anchors & kAnchorBottom, taller);
    // Never above or left of the area: a window below its design size keeps its first controls in view.
    if (r.left < 0) {
        // Moves the right edge by the same amount to keep the width: -20 and 60 become 0 and 80.
        // The right edge must change first, while r.left still holds the offset.
        r.right -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        r.bottom -= r.top;
        r.top = 0;
    }
    OffsetRect(&r, area.left, area.top);
    return r;
}

RECT AnchorLayout::boundsIn(HWND control, RECT area) const
{
    for (const Entry& entry : entries_)
        if (entry.control == control)
            return place(entry, design_, area);
    return {};
}

void AnchorLayout::apply(RECT area) const
{
    HDWP moves = BeginDeferWindowPos(static_cast<int>(entries_.size()));
    for (const Entry& entry : entries_) {
        // Entries outlive their windows; a destroyed control is skipped so that its dead handle
        // cannot fail the whole batch.
        if (!IsWindow(entry.control))
            continue;
        RECT r = place(entry, design_, area);
        if (moves)
            moves = DeferWindowPos(moves, entry.control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
        if (!moves)
            MoveWindow(entry.control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    if (moves)
        EndDeferWindowPos(moves);
}

std::string shownCaption(HWND control)
{
    // One extra character for the terminator GetWindowTextA writes; the resize to the returned
    // length drops it again.
    std::string text(static_cast<size_t>(GetWindowTextLengthA(control)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
    char className[16] = {};
    GetClassNameA(control, className, sizeof className);
    // A static control with SS_NOPREFIX draws each '&' literally, so its text is already what is
    // shown.
    if (lstrcmpiA(className, "Static") == 0 && (GetWindowLongA(control, GWL_STYLE) & SS_NOPREFIX))
        return text;
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the '&' and keeps whatever follows, even another '&': "Save && &Close" becomes
        // "Save & Close". A lone '&' at the end is dropped.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        else if (text[i] == '&')
            continue;
        shown += text[i];
    }
    return shown;
}

SIZE captionExtent(HWND control)
{
    SIZE size{};
    win::WindowDC dc(control);
    if (!dc)
        return size;
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    // WM_GETFONT answers null for a control that draws in the system font.
    win::SelectedObject selected(dc.get(), font ? font : GetStockObject(SYSTEM_FONT));
    std::string caption = shownCaption(control);
    GetTextExtentPoint32A(dc.get(), caption.c_str(), static_cast<int>(caption.size()), &size);
    return size;
}

int fittedButtonWidth(HWND button, int smallest)
{
    // The button's edges and the focus frame inside them take about three pixels a side; the caption
    // gets a character's room either side on top, so it never touches them.
    return std::max(smallest, static_cast<int>(captionExtent(button).cx) + scaled(16));
}

SIZE outerSize(HWND window, SIZE client)
{
    RECT r{0, 0, client.cx, client.cy};
    // Grows the rectangle outward from the client area, so left and top can turn negative and the
    // size must come from differences. FALSE leaves out a menu bar.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    return {r.right - r.left, r.bottom - r.top};
}

} // namespace pond::ui
