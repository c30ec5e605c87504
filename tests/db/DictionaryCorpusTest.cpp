// Every input of the dictionary fuzzer's corpus, through the parser under the checks the fuzzer
// makes, and from a folder of the three files, which must read the same.
#include "DbFixture.h"
#include "platform/core/Errors.h"
#include "tests/fuzz/CorpusFiles.h"
#include "tests/fuzz/DictionaryInvariants.h"

#include <functional>

using namespace pond::db;

TEST(DictionaryCorpus, EveryInputKeepsTheInvariantsAndReadsAlikeFromItsFolder)
{
    pond::fuzz::forEachCorpusInput(POND_DICTIONARY_CORPUS, [](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(fuzz::dictionaryInputViolation(bytes), "") << name;

        const fuzz::DictionaryTexts texts = fuzz::splitDictionaryInput(bytes);
        fixture::TempFolder folder;
        folder.write("file.ddf", std::string(texts.files));
        folder.write("FIELD.DDF", std::string(texts.fields));
        folder.write("Index.Ddf", std::string(texts.indexes));
        auto summary = [](const std::function<Dictionary()>& read) {
            std::string tables;
            try {
                const Dictionary dictionary = read();
                for (const TableDef& table : dictionary.tables())
                    tables += table.name + "(" + std::to_string(table.fields.size()) + ") ";
            } catch (const pond::Error&) {
                return std::string("refused");
            }
            return tables;
        };
        EXPECT_EQ(summary([&] { return Dictionary::load(folder.path()); }),
                  summary([&] { return Dictionary::parse(texts.files, texts.fields, texts.indexes, "X"); }))
            << name;
    });
}
