#pragma once
// The host core library's binary interface: cdecl functions filling packed records owned by the caller.
#include <cstdint>

namespace pond::hostenv {

#pragma pack(push, 1)
struct Txc_section_def {
    char description[26]; // ends at the first NUL, if any
    int16_t typeof_;      // "typeof" in the host's headers; the name is a compiler keyword here
    int16_t length;
    char punctuation; // 0 = none
    int16_t right_justify;
    int16_t capitals;
    int16_t unused_2;
};

struct Txc_file_def {
    char file_abbr[4];
    int16_t unused_1;
    int16_t ask_name;
    char data_path[255]; // ends at the first NUL, if any; empty = the default location
};
#pragma pack(pop)

static_assert(sizeof(Txc_section_def) == 37, "the host lays this record out in 37 bytes");
static_assert(sizeof(Txc_file_def) == 263, "the host lays this record out in 263 bytes");

extern "C" {
using TsxInitialize = int32_t __cdecl(const char* dataFolder, const char* userId, const char* password);
using TsxGetSectionDef = int32_t __cdecl(int16_t codeKind, int16_t segment, Txc_section_def* definition);
using TsxGetFileDef = int32_t __cdecl(const char* fileAbbreviation, Txc_file_def* definition);
}

inline constexpr const char* kTsxInitialize = "tsx_ad_initialize";
inline constexpr const char* kTsxGetSectionDef = "tsx_ad_get_xc_section_def";
inline constexpr const char* kTsxGetFileDef = "tsx_ad_get_xc_file_def";

} // namespace pond::hostenv
