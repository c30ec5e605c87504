/*
 * Reads settings as text through the profile API, and integers by parsing that text.
 */
#include "IniFile.h"

#include <windows.h>

#include "platform/core/Text.h"

#include <charconv>
#include <vector>

namespace pond::win {

bool parseInteger(const std::string& text, int& value)
{
    // On failure value keeps what the caller had in it.
    std::optional<int> number = settingNumber(text);
    if (number)
        value = *number;
    return number.has_value();
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& fallback) const
{
    std::vector<char> buffer(256);
    for (;;) {
        // The length leaves out the terminating zero, and a cut value reports the size less one:
        // 255 for the first buffer, so 255 + 1 < 256 fails and the loop goes on.
        DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                                static_cast<DWORD>(buffer.size()), fileName_.c_str());
        // A value that filled the buffer may have been cut: try again with more room.
        if (length + 1 < buffer.size() || buffer.size() >= (1u << 20))
            return std::string(buffer.data(), std::min<size_t>(length, buffer.size() - 1));
        // Sizes run 256, 1024, 4096 and so on to 1 MiB, where the loop ends even if the value is
        // cut.
        buffer.resize(buffer.size() * 4);
    }
}

int IniFile::readInteger(const std::string& section, const std::string& key, int fallback) const
{
    int value = 0;
    return parseInteger(readString(section, key, ""), value) ? value : fallback;
}

} // namespace pond::win
