// Every input of the setting fuzzers' corpora, under the checks the fuzzers make.
#include "CorpusFiles.h"
#include "SettingInvariants.h"

TEST(IniCorpus, EveryInputGivesItsSettingOrItsDefault)
{
    pond::fuzz::forEachCorpusInput(POND_INI_CORPUS, [](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(pond::fuzz::iniInputViolation(bytes), "") << name;
    });
}

TEST(RegistryCorpus, EveryInputGivesItsSettingOrItsDefault)
{
    pond::fuzz::forEachCorpusInput(POND_REGISTRY_CORPUS, [](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(pond::fuzz::registryValuesViolation(bytes), "") << name;
    });
}
