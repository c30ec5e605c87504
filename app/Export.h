#pragma once
// What stands between the host and the add-on: whatever the start-up or the main window raises, a C++
// error or a fault, ends as one message box and a clean return to the host.
#include <string_view>

namespace pond::app {

struct ExportArguments {
    const char* dataLocation;
    const char* userId;
    const char* password; // copied into the session only, never into a temporary
};

// The body of show_katlex. Never raises, and no fault leaves it.
void runExport(const ExportArguments& arguments) noexcept;

// Whether a call of show_katlex is going on in this process (its main window is open): the session
// and the data module are its own meanwhile, and a run without a window is refused.
bool exportActive() noexcept;

// The library is being unloaded: wipes the session and unregisters the window classes.
void onLibraryUnload(bool processEnding) noexcept;

} // namespace pond::app
