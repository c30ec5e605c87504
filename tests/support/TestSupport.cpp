/*
 * Gives tests a private folder on disk and reads files back byte for byte. The help numbers are
 * parsed from the header text at POND_HELP_IDS while the test runs, through the same file reader.
 */
#include "TestSupport.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pond::test {

ScratchFolder::ScratchFolder()
{
    static unsigned counter = 0;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash, so none is added. Process 4321 gets
    // "pondrick-test-4321-1\" first, then "-2\", which keeps parallel runs apart.
    root_ = std::string(temp) + "pondrick-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter) + "\\";
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
}

ScratchFolder::~ScratchFolder()
{
    // The error code overload keeps a file still held open from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, int> helpContextNumbers()
{
    std::map<std::string, int> numbers;
    std::istringstream lines(readTextFile(POND_HELP_IDS));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string define, name;
        int number = 0;
        if (fields >> define >> name >> number && define == "#define")
            numbers[name] = number;
    }
    return numbers;
}

} // namespace pond::test
