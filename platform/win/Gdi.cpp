#include "Gdi.h"

namespace pond::win {

int screenPixelsPerInch()
{
    WindowDC screen(nullptr);
    return screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
}

Font createFont(const char* face, int points)
{
    return Font(CreateFontA(-MulDiv(points, screenPixelsPerInch(), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_SWISS, face));
}

} // namespace pond::win
