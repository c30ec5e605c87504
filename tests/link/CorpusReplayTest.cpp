// Every input of the fuzzer's corpus, through the parser under the same checks the fuzzer makes.
#include "tests/fuzz/CorpusFiles.h"
#include "tests/fuzz/SelectionInvariants.h"

TEST(SelectionCorpus, EveryInputKeepsTheInvariants)
{
    pond::fuzz::forEachCorpusInput(POND_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(pond::link::fuzz::selectionInvariantViolation(bytes), "") << name;
    });
}
