#pragma once
// GDI objects and device contexts, each released once by its owner: fonts, brushes and bitmaps we
// create (DeleteObject), a context we create (DeleteDC), a window's device context (GetDC/ReleaseDC),
// a window's paint context (BeginPaint/EndPaint), and an object selected into a context for a scope.
#include "Handle.h"

#include <windows.h>

namespace pond::win {

template <class Object>
struct GdiObjectTraits {
    using Type = Object;
    static Type null() { return nullptr; }
    static void release(Type object) { DeleteObject(object); }
};

using Font = UniqueHandle<GdiObjectTraits<HFONT>>;
using Brush = UniqueHandle<GdiObjectTraits<HBRUSH>>;
using Bitmap = UniqueHandle<GdiObjectTraits<HBITMAP>>;

struct MemoryDcTraits {
    using Type = HDC;
    static Type null() { return nullptr; }
    static void release(Type dc) { DeleteDC(dc); }
};

// A context we create (CreateCompatibleDC) to draw into a bitmap.
using MemoryDC = UniqueHandle<MemoryDcTraits>;

// The device context of `window`, or of the screen for nullptr; false when there is none.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC()
    {
        if (dc_)
            ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// The context WM_PAINT paints `window` with.
class PaintDC {
public:
    explicit PaintDC(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    ~PaintDC() { EndPaint(window_, &paint_); }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;

    HDC get() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// `object` selected into `dc` for the scope; the object it replaced is selected again at the end.
// Nothing is selected when either is missing.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~SelectedObject()
    {
        if (previous_)
            SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// The screen's pixels per logical inch (LOGPIXELSY); 0 when the screen cannot be asked.
int screenPixelsPerInch();

// A font of `face` at `points` points on this screen, as the window definitions name them.
Font createFont(const char* face, int points);

} // namespace pond::win
