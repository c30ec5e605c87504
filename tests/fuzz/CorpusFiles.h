#pragma once
// The inputs of a fuzzer's corpus folder, for the tests that replay them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace pond::fuzz {

// Hands `check` the name and bytes of every file in the folder; fails when there is none.
inline void forEachCorpusInput(const std::filesystem::path& corpus,
                               const std::function<void(const std::string& name, const std::string& bytes)>& check)
{
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file())
            continue;
        any = true;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        check(entry.path().filename().string(), bytes.str());
    }
    EXPECT_TRUE(any) << "no corpus in " << corpus;
}

} // namespace pond::fuzz
