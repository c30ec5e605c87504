// Stand-in for the setup library of the engine's ODBC driver: ConfigDSN records and removes data
// sources through the ODBC installer, as a driver's setup does when it is called without a window.
// The installer has already chosen user or system data sources before it calls in.
//
// Every call is also noted in HKEY_CURRENT_USER "Software\Norvane\ODBC Setup Stand-in", value
// "Requests", one line per call: the request, "user" or "system", and the data source name, so a
// test sees what the installer asked for even where Wine keeps user and system sources together.
// A DWORD value "Fault" of 1 in that key makes ConfigDSN write through a null pointer (a crashing
// driver setup).
#include <windows.h>
#include <odbcinst.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// "KEY=value\0KEY=value\0\0"; a pair without '=' is a malformed block.
bool parseAttributes(LPCSTR block, Attributes& out)
{
    if (!block)
        return true;
    for (const char* p = block; *p; p += std::char_traits<char>::length(p) + 1) {
        std::string pair(p);
        size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0)
            return false;
        out.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    }
    return true;
}

std::string valueOf(const Attributes& attributes, const char* key)
{
    for (const auto& [name, value] : attributes)
        if (lstrcmpiA(name.c_str(), key) == 0)
            return value;
    return {};
}

void noteRequest(WORD request, const std::string& dsn)
{
    UWORD mode = ODBC_BOTH_DSN;
    SQLGetConfigMode(&mode);
    std::string line = std::to_string(request) + (mode == ODBC_SYSTEM_DSN ? " system " : " user ") + dsn + "\n";
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Norvane\\ODBC Setup Stand-in", 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    char existing[8192] = {};
    DWORD size = sizeof existing - 1, type = 0;
    if (RegQueryValueExA(key, "Requests", nullptr, &type, reinterpret_cast<BYTE*>(existing), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        existing[0] = 0;
    std::string all = std::string(existing) + line;
    RegSetValueExA(key, "Requests", 0, REG_SZ, reinterpret_cast<const BYTE*>(all.c_str()),
                   static_cast<DWORD>(all.size() + 1));
    RegCloseKey(key);
}

void faultIfAsked()
{
    DWORD fault = 0, size = sizeof fault;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Norvane\\ODBC Setup Stand-in", "Fault", RRF_RT_REG_DWORD, nullptr,
                     &fault, &size) == ERROR_SUCCESS &&
        fault == 1)
        *static_cast<volatile int*>(nullptr) = 0;
}

BOOL refuse(DWORD code, const char* text)
{
    SQLPostInstallerError(code, text);
    return FALSE;
}

} // namespace

extern "C" __declspec(dllexport) BOOL WINAPI ConfigDSN(HWND, WORD request, LPCSTR driver, LPCSTR attributeBlock)
{
    Attributes attributes;
    if (!parseAttributes(attributeBlock, attributes))
        return refuse(ODBC_ERROR_INVALID_KEYWORD_VALUE, "Malformed attribute");
    std::string dsn = valueOf(attributes, "DSN");
    if (dsn.empty() || !SQLValidDSN(dsn.c_str()))
        return refuse(ODBC_ERROR_INVALID_DSN, "Missing or invalid data source name");

    noteRequest(request, dsn);
    faultIfAsked();
    switch (request) {
    case ODBC_ADD_DSN:
    case ODBC_CONFIG_DSN:
        if (request == ODBC_ADD_DSN && !SQLWriteDSNToIni(dsn.c_str(), driver))
            return FALSE;
        for (const auto& [name, value] : attributes) {
            if (lstrcmpiA(name.c_str(), "DSN") == 0)
                continue;
            if (!SQLWritePrivateProfileString(dsn.c_str(), name.c_str(), value.c_str(), "ODBC.INI"))
                return FALSE;
        }
        return TRUE;
    case ODBC_REMOVE_DSN:
        return SQLRemoveDSNFromIni(dsn.c_str());
    default:
        return refuse(ODBC_ERROR_INVALID_REQUEST_TYPE, "Unknown request");
    }
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
