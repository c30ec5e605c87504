#pragma once
// Laying controls out as their window is resized. Each control keeps the distances to the sides of
// its area it is anchored to: anchored left and right it stretches, anchored right only it moves with
// the right side, anchored to neither it keeps its share of the middle; the same up and down. The
// design is the area's size the controls' places were taken at.
//
//     AnchorLayout layout({kDesignWidth, kDesignHeight});
//     layout.add(grid, {0, 41, 345, 400}, kAnchorAll);
//     layout.add(finish, {560, 408, 640, 433}, kAnchorRight | kAnchorBottom);
//     layout.apply(clientRect);   // on WM_SIZE
//
// Sizes here are in pixels of the screen: callers scale their 96-DPI designs first.
#include <windows.h>

#include <string>
#include <vector>

namespace pond::ui {

enum : unsigned {
    kAnchorLeft = 1,
    kAnchorTop = 2,
    kAnchorRight = 4,
    kAnchorBottom = 8,
    kAnchorTopLeft = kAnchorLeft | kAnchorTop,
    kAnchorAll = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom,
};

class AnchorLayout {
public:
    AnchorLayout() = default;
    explicit AnchorLayout(SIZE design) : design_(design) {}

    void setDesign(SIZE design) { design_ = design; }
    SIZE design() const { return design_; }
    // `bounds` in the design's area, from its top left corner.
    void add(HWND control, RECT bounds, unsigned anchors);
    // Takes the controls' places as they are now in `parent`'s client area, whose size becomes the
    // design: every child of `parent` is added with the anchors `anchorsOf` gives it.
    template <typename AnchorsOf>
    void captureChildren(HWND parent, AnchorsOf anchorsOf)
    {
        RECT client{};
        GetClientRect(parent, &client);
        design_ = {client.right, client.bottom};
        for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            RECT r{};
            GetWindowRect(child, &r);
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
            add(child, r, anchorsOf(child));
        }
    }
    // Moves every control for an area of `area`'s size at `area`'s place.
    void apply(RECT area) const;
    // Where `control` goes in `area` (its design bounds when it was not added).
    RECT boundsIn(HWND control, RECT area) const;

private:
    struct Entry {
        HWND control;
        RECT bounds;
        unsigned anchors;
    };
    static RECT place(const Entry& entry, SIZE design, RECT area);

    SIZE design_{};
    std::vector<Entry> entries_;
};

// The caption of a control as it is drawn: without the '&' of its mnemonic ("&&" stays one '&').
std::string shownCaption(HWND control);
// The size of a control's caption on one line, in its own font (WM_GETFONT).
SIZE captionExtent(HWND control);
// The width a push button needs to show its caption whole: the caption, its margins and the focus
// frame, and at least `smallest` pixels.
int fittedButtonWidth(HWND button, int smallest);

// The outer size of a window whose client area is `client`, by its styles.
SIZE outerSize(HWND window, SIZE client);

} // namespace pond::ui
