// The DLL's one export. The host's launcher calls it with the company data folder and the signed-on
// user's credentials; the call returns when the add-on's main window closes.
#include "app/Session.h"

#include <windows.h>

#include <exception>

namespace {
std::string text(const char* value) { return value ? value : ""; }
} // namespace

extern "C" __declspec(dllexport) void __stdcall show_katlex(const char* apmloc, const char* dataloc,
                                                            const char* userID, const char* Password)
{
    (void)apmloc; // handed over by the host but not used
    try {
        pond::app::Session& session = pond::app::session();
        session.Datalocation = text(dataloc);
        session.TsUserid = text(userID);
        session.setPassword(text(Password));
        pond::app::runMainWindow();
    } catch (...) {
        // Nothing may escape into the host's process.
    }
}
