// The DLL's one export. The host's launcher calls it with the company data folder and the signed-on
// user's credentials; the call returns when the add-on's main window closes.
#include "app/Export.h"

#include <windows.h>

extern "C" __declspec(dllexport) void __stdcall show_katlex(const char* apmloc, const char* dataloc,
                                                            const char* userID, const char* Password)
{
    (void)apmloc; // handed over by the host but not used
    pond::app::runExport({dataloc, userID, Password});
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        pond::app::onLibraryUnload(reserved != nullptr);
    return TRUE;
}
