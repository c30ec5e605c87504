// Stand-in for the host's core library. It describes whatever installation the settings file beside
// it ("tsxcore.ini") says, so tests and the demo can lay down any host:
//
//   [Initialize]   Result=<value tsx_ad_initialize returns, default 0>
//                  PasswordLength=<n>: a password of another length is refused (returns 1), so a test
//                  sees the password arrive whole without writing it anywhere
//   [Log]          File=<file that gets one line per call; the password is never written>
//   [Records]      Garbage=1 fills every record with non-NUL bytes (a misbehaving library)
//   [Fault]        In=<export name> writes through a null pointer in that function (a crashing library)
//   [Code <kind>]  Description, Capitals, ...     segment 0 of a code kind
//   [Code <kind>.<segment>]  Description, Type, Length, Punctuation, RightJustify, Capitals, Unused
//   [Files]        <abbreviation>=<folder>        abbreviations match with their case
//
// Built twice: once complete, once without tsx_ad_get_xc_section_def (TSX_WITHOUT_SECTION_DEF).
#include "hostenv/TsxCore.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

using pond::hostenv::Txc_file_def;
using pond::hostenv::Txc_section_def;

namespace {

HMODULE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&thisModule), &module);
    return module;
}

std::string settingsFile()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(thisModule(), path, MAX_PATH);
    std::string file(path);
    size_t slash = file.find_last_of('\\');
    return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + "tsxcore.ini";
}

std::string setting(const std::string& section, const char* key)
{
    char value[512] = {};
    GetPrivateProfileStringA(section.c_str(), key, "", value, sizeof value, settingsFile().c_str());
    return value;
}

int number(const std::string& section, const char* key, int fallback = 0)
{
    return static_cast<int>(GetPrivateProfileIntA(section.c_str(), key, fallback, settingsFile().c_str()));
}

void log(const std::string& line)
{
    std::string file = setting("Log", "File");
    if (file.empty())
        return;
    if (FILE* out = std::fopen(file.c_str(), "ab")) {
        std::fprintf(out, "%s\r\n", line.c_str());
        std::fclose(out);
    }
}

bool garbage() { return number("Records", "Garbage") != 0; }

void faultIfAsked(const char* function)
{
    if (setting("Fault", "In") == function)
        *static_cast<volatile int*>(nullptr) = 0;
}

// Copies the section's text into the field. Text in the settings file that would overflow the field
// is cut, exactly as the host's own records never carry more than their room.
template <size_t N>
void put(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

} // namespace

extern "C" {

__declspec(dllexport) int32_t __cdecl tsx_ad_initialize(const char* dataFolder, const char* userId, const char* password)
{
    log(std::string("initialize ") + (dataFolder ? dataFolder : "") + "|" + (userId ? userId : ""));
    faultIfAsked("tsx_ad_initialize");
    const int length = number("Initialize", "PasswordLength", -1);
    if (length >= 0 && (!password || std::strlen(password) != static_cast<size_t>(length)))
        return 1;
    return number("Initialize", "Result", 0);
}

#ifndef TSX_WITHOUT_SECTION_DEF
__declspec(dllexport) int32_t __cdecl tsx_ad_get_xc_section_def(int16_t kind, int16_t segment, Txc_section_def* d)
{
    log("section " + std::to_string(kind) + "." + std::to_string(segment));
    faultIfAsked("tsx_ad_get_xc_section_def");
    if (!d)
        return 1;
    if (garbage()) {
        std::memset(d, 'X', sizeof *d);
        return 0;
    }
    std::string section = "Code " + std::to_string(kind);
    if (segment != 0)
        section += "." + std::to_string(segment);
    std::memset(d, 0, sizeof *d);
    put(d->description, setting(section, "Description"));
    d->typeof_ = static_cast<int16_t>(number(section, "Type"));
    d->length = static_cast<int16_t>(number(section, "Length"));
    std::string punctuation = setting(section, "Punctuation");
    d->punctuation = punctuation.empty() ? '\0' : punctuation[0];
    d->right_justify = static_cast<int16_t>(number(section, "RightJustify"));
    d->capitals = static_cast<int16_t>(number(section, "Capitals"));
    d->unused_2 = static_cast<int16_t>(number(section, "Unused"));
    return 0;
}
#endif

__declspec(dllexport) int32_t __cdecl tsx_ad_get_xc_file_def(const char* abbreviation, Txc_file_def* d)
{
    std::string kind = abbreviation ? std::string(abbreviation, strnlen(abbreviation, 3)) : std::string();
    log("file " + kind);
    faultIfAsked("tsx_ad_get_xc_file_def");
    if (!d)
        return 1;
    if (garbage()) {
        std::memset(d, 'X', sizeof *d);
        return 0;
    }
    std::memset(d, 0, sizeof *d);
    put(d->file_abbr, kind);
    // The profile API matches key names without regard to case; the host does not ("MAC" is not "Mac").
    char keys[8192] = {};
    GetPrivateProfileStringA("Files", nullptr, "", keys, sizeof keys, settingsFile().c_str());
    for (const char* key = keys; *key; key += std::strlen(key) + 1)
        if (kind == key)
            put(d->data_path, setting("Files", key));
    return 0;
}

} // extern "C"
