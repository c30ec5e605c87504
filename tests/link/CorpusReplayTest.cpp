// Every input of the fuzzer's corpus, through the parser under the same checks the fuzzer makes.
#include "tests/fuzz/SelectionInvariants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

TEST(SelectionCorpus, EveryInputKeepsTheInvariants)
{
    const std::filesystem::path corpus = POND_FUZZ_CORPUS;
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file())
            continue;
        any = true;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(pond::link::fuzz::selectionInvariantViolation(bytes.str()), "") << entry.path().filename();
    }
    EXPECT_TRUE(any) << "no corpus in " << corpus;
}
