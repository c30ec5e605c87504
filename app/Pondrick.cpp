// The DLL's exports. The host's launcher calls show_katlex with the company data folder and the
// signed-on user's credentials; the call returns when the add-on's main window closes. The console
// program pondrick-push.exe calls run_push for a run without a window.
#include "app/Export.h"
#include "app/ScheduledPush.h"

#include <windows.h>

extern "C" __declspec(dllexport) void __stdcall show_katlex(const char* apmloc, const char* dataloc,
                                                            const char* userID, const char* Password)
{
    (void)apmloc; // handed over by the host but not used
    pond::app::runExport({dataloc, userID, Password});
}

// The second export: a Send To PO/IV run without a window, for the console program's scheduled runs.
extern "C" __declspec(dllexport) int __stdcall run_push(const char* dataloc, const char* userID, const char* Password,
                                                        int options, int costMethod, int itemPrice, int vendorPrice,
                                                        const char* previewFile, PondPushReport report)
{
    pond::app::ScheduledPushArguments arguments;
    arguments.dataLocation = dataloc;
    arguments.userId = userID;
    arguments.password = Password;
    arguments.updateRun = (options & POND_PUSH_UPDATE_RUN) != 0;
    arguments.leaveOutFlagged = (options & POND_PUSH_LEAVE_OUT_FLAGGED) != 0;
    arguments.UpdateRG = costMethod;
    arguments.ItemPrice = itemPrice;
    arguments.RGVendor = vendorPrice;
    const bool suggest = (options & POND_PUSH_SUGGEST_LINKS) != 0;
    arguments.previewFile = suggest ? nullptr : previewFile;
    arguments.suggestionsFile = suggest ? previewFile : nullptr;
    arguments.report = report;
    return pond::app::runScheduledPush(arguments);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        pond::app::onLibraryUnload(reserved != nullptr);
    return TRUE;
}
