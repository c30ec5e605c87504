#include "Export.h"

#include "app/DataModuleStart.h"
#include "app/Session.h"
#include "app/UMain.h"
#include "platform/core/Messages.h"
#include "platform/ui/ActivationContext.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Window.h"
#include "platform/win/StructuredGuard.h"

#include <windows.h>

#include <atomic>

namespace pond::app {

namespace {

std::atomic<int> activeExports{0};

// Counts a call of show_katlex as going on for as long as it lives.
struct ActiveExport {
    ActiveExport() { ++activeExports; }
    ~ActiveExport() { --activeExports; }
    ActiveExport(const ActiveExport&) = delete;
    ActiveExport& operator=(const ActiveExport&) = delete;
};

// A fault left the main window's objects behind on the abandoned stack: close what they held so the
// host's later messages and our next call find nothing of them.
void abandonAfterFault() noexcept
{
    ui::abandonWindows();
    CloseClipboard(); // in case the fault came while the selection was being read
    Main1 = nullptr;
    try {
        // A second fault here leaves the data module's memory lost; nothing reaches it again.
        (void)win::catchFaults([] { freeDataModule(); });
    } catch (...) {
    }
}

} // namespace

bool exportActive() noexcept { return activeExports.load() > 0; }

void runExport(const ExportArguments& arguments) noexcept
{
    const ActiveExport active;
    try {
        ui::ActivationContext styles;
        ui::ScopedActivation activation(styles);
        auto fault = win::catchFaults([&] {
            ui::guarded([&] {
                Session& state = session();
                state.Datalocation = arguments.dataLocation ? arguments.dataLocation : "";
                state.TsUserid = arguments.userId ? arguments.userId : "";
                state.setPassword(arguments.password ? std::string_view(arguments.password) : std::string_view());
                runMainWindow();
            });
        });
        if (fault) {
            abandonAfterFault();
            messages().error("The add-on stopped after an internal fault (" + win::describe(*fault) +
                             "). Its windows were closed; please start it again.");
        }
    } catch (...) {
        ui::showCurrentError();
    }
}

void onLibraryUnload(bool processEnding) noexcept
{
    session().clear();
    // When the whole process ends, its windows and classes go with it.
    if (!processEnding)
        ui::unregisterWindowClasses();
}

} // namespace pond::app
