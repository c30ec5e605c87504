#pragma once
#include <windows.h>

namespace pond::ui {

// The module our code lives in (Pondrick.dll, or a test program linking the same code). Resources,
// dialogs and window classes always come from here: the host's process is not ours.
HINSTANCE moduleInstance();

// Window class names carry this prefix, since the host's process is shared.
inline constexpr const char* kClassPrefix = "Pondrick.";

// Pixels at 96 dots per inch, scaled to the screen's DPI.
int scaled(int pixels);

} // namespace pond::ui
