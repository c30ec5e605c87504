#pragma once
// Settings files through the Windows profile API. A bare file name is looked up in the Windows folder,
// as the API does. A missing file, section or key, or a value that is not a whole number, yields the
// caller's default.
#include <string>

namespace pond::win {

class IniFile {
public:
    explicit IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    std::string readString(const std::string& section, const std::string& key, const std::string& fallback) const;
    int readInteger(const std::string& section, const std::string& key, int fallback) const;
    std::string fileName() const { return fileName_; }

private:
    std::string fileName_;
};

// A whole decimal number with an optional sign, surrounding blanks allowed; nothing else
// (pond::settingNumber).
bool parseInteger(const std::string& text, int& value);

} // namespace pond::win
