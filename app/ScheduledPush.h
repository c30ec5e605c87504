#pragma once
// The body of run_push: a Send To PO/IV run without a window. It signs the user on to the host as
// the main window does, opens the add-on's data, runs the push with the same update log, journal and
// summary file as the window, and reports every note and error through the caller's function, so
// no box appears. Nothing raises and no fault leaves it.
#include "app/PushExport.h"

namespace pond::app {

struct ScheduledPushArguments {
    const char* dataLocation = nullptr;
    const char* userId = nullptr;
    const char* password = nullptr; // copied into the session only, wiped when the call ends
    bool updateRun = false;
    bool leaveOutFlagged = false;
    int UpdateRG = 0, ItemPrice = 0, RGVendor = 0;
    const char* previewFile = nullptr;
    const char* suggestionsFile = nullptr; // instead of a run, the link suggestions as CSV: nothing is changed
    PondPushReport report = nullptr;
};

PondPushResult runScheduledPush(const ScheduledPushArguments& arguments) noexcept;

} // namespace pond::app
