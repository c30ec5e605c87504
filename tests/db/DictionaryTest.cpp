/*
 * Checks how a Dictionary is read from the texts of FILE.DDF, FIELD.DDF and INDEX.DDF, and how bad
 * input is refused. Some tests write the files into a TempFolder and go through a Database or
 * Table; the others hand the texts straight to Dictionary::parse. Refusals arrive as pond::Error,
 * which errorOf turns into text, and the tests search that text for fragments instead of comparing
 * whole messages.
 */
#include "DbFixture.h"

#include "platform/core/Errors.h"

using namespace pond::db;
using pond::db::fixture::TempFolder;

namespace {

// Catches pond::Error alone, so another exception type escapes and fails the test. The text for no
// error contains none of the fragments searched for, so a refusal that did not happen fails the
// search too.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const pond::Error& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace

TEST(Dictionary, ConnectingWithoutOneFileNamesTheFolderAndTheFile) {
    for (const char* missing : {"FILE.DDF", "FIELD.DDF", "INDEX.DDF"}) {
        TempFolder folder;
        for (auto [name, text] : {std::pair{"FILE.DDF", fixture::linkStoreFiles},
                                  std::pair{"FIELD.DDF", fixture::linkStoreFields},
                                  std::pair{"INDEX.DDF", fixture::linkStoreIndexes}})
            if (std::string(name) != missing)
                folder.write(name, text);
        // Built outside errorOf: the constructor must not throw over the absent file, since the
        // refusal is expected from connect.
        Database database(AliasFolders{folder.path(), folder.path()});
        std::string message = errorOf([&] { database.connect(); });
        EXPECT_NE(message.find(folder.path().string()), std::string::npos) << message;
        EXPECT_NE(message.find(missing), std::string::npos) << message;
        EXPECT_FALSE(database.connected());
    }
}

TEST(Dictionary, FilesAreFoundInAnyLetterCase) {
    TempFolder folder;
    folder.write("file.ddf", fixture::linkStoreFiles);
    folder.write("Field.Ddf", fixture::linkStoreFields);
    folder.write("index.DDF", fixture::linkStoreIndexes);
    Database database(AliasFolders{folder.path(), folder.path()});
    database.connect();
    const TableDef& links = database.dictionary().table("katlex");
    // Look-up ignores case, but the definition keeps the spelling of FILE.DDF.
    EXPECT_EQ(links.name, "KATLEX");
    ASSERT_EQ(links.fields.size(), 5u);
    // Fields keep the order of FIELD.DDF: UseCODE is 0 and itemcode is 1.
    EXPECT_EQ(links.fields[1].name, "itemcode");
    EXPECT_EQ(links.fields[1].size, 20);
    // findIndex gives null for an unknown name, so this must be an ASSERT: the next line
    // dereferences the result.
    ASSERT_NE(links.findIndex("KATLEX_1"), nullptr);
    EXPECT_TRUE(links.findIndex("katlex_1")->ignoreCase);
}

TEST(Dictionary, AnUndeclaredTableIsRefusedByName) {
    fixture::TempFolder folder;
    folder.write("FILE.DDF", fixture::linkStoreFiles);
    folder.write("FIELD.DDF", fixture::linkStoreFields);
    folder.write("INDEX.DDF", fixture::linkStoreIndexes);
    Database database(AliasFolders{folder.path(), folder.path()});
    // Nothing has called connect or open, so the Table constructor itself has to reach the
    // dictionary and refuse.
    std::string message = errorOf([&] { Table missing(database, "itmmastr"); });
    EXPECT_NE(message.find("itmmastr"), std::string::npos) << message;
    EXPECT_NE(message.find(folder.path().string()), std::string::npos) << message;
}

TEST(Dictionary, MalformedLinesAreRefusedWithFileAndLine) {
    struct Case {
        const char* files;
        const char* fields;
        const char* indexes;
        const char* expected;
    };
    const Case cases[] = {
        {"T t.sqlite", "T a string(10)\nT b money", "", "FIELD.DDF line 2: unknown field type \"money\""},
        {"T t.sqlite", "T a string", "", "FIELD.DDF line 1: a string needs a size"},
        {"T t.sqlite", "T a decimal(16.4)", "", "FIELD.DDF line 1: a decimal needs"},
        {"T t.sqlite", "T \"a\";drop string(4)", "", "FIELD.DDF line 1: \"\"a\";drop\" is not a valid field name"},
        {"T ../escape.sqlite", "T a integer", "", "FILE.DDF line 1: \"../escape.sqlite\" is not a plain file name"},
        {"T t.sqlite", "U a integer", "", "FIELD.DDF line 1: table U is not declared in FILE.DDF"},
        {"T t.sqlite", "T a integer\nT A float", "", "FIELD.DDF line 2: field A is declared twice"},
        {"T t.sqlite", "T a integer", "T i unique case b", "INDEX.DDF line 1: table T has no field b"},
        {"T t.sqlite", "T a integer", "T i sometimes case a", "INDEX.DDF line 1: expected \"unique\""},
        {"T t.sqlite", "T a integer required please", "", "FIELD.DDF line 1: expected table, field, type"},
        {"T t.sqlite\nU u.sqlite", "T a integer", "", "FIELD.DDF declares no fields for table U"},
        // a field standing in for the row number: a post to one row would change all rows sharing its value
        {"T t.sqlite", "T a integer\nT RowID integer", "", "FIELD.DDF line 2: \"RowID\" is the name of the row number"},
        {"T t.sqlite", "T oid string(4)", "", "FIELD.DDF line 1: \"oid\" is the name of the row number"},
        {"T t.sqlite", "T _rowid_ float", "", "FIELD.DDF line 1: \"_rowid_\" is the name of the row number"},
        {"sqlite_master t.sqlite", "sqlite_master a integer", "", "FILE.DDF line 1: \"sqlite_master\" is not a valid"},
        // names Windows opens as a device, or as another file's
        {"T NUL", "T a integer", "", "FILE.DDF line 1: \"NUL\" is not a plain file name"},
        {"T con.sqlite", "T a integer", "", "FILE.DDF line 1: \"con.sqlite\" is not a plain file name"},
        {"T Lpt1.db", "T a integer", "", "FILE.DDF line 1: \"Lpt1.db\" is not a plain file name"},
        {"T links.", "T a integer", "", "FILE.DDF line 1: \"links.\" is not a plain file name"},
    };
    for (const Case& c : cases) {
        std::string message = errorOf([&] { Dictionary::parse(c.files, c.fields, c.indexes, "X"); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

TEST(Dictionary, CommentsBlankLinesAndCarriageReturnsAreIgnored) {
    // A carriage return kept on the last word would turn the segment "b" into an unknown field.
    // The comment behind the file name must be cut off as well, or the line would have too many
    // words.
    auto dictionary = Dictionary::parse("# tables\r\n\r\nT t.sqlite  # the only one\r\n",
                                        "T a string(4) REQUIRED\r\nT b decimal(15.4)\r\n",
                                        "T i unique nocase a b\r\n", "X");
    const TableDef& table = dictionary.table("t");
    ASSERT_EQ(table.fields.size(), 2u);
    EXPECT_TRUE(table.fields[0].required);
    EXPECT_EQ(table.fields[1].type, FieldType::Decimal);
    // In decimal(15.4) the scale is the part after the point.
    EXPECT_EQ(table.fields[1].scale, 4);
    // Segments hold positions in the table's field list, not names: a is 0 and b is 1.
    EXPECT_EQ(table.indexes[0].segments, (std::vector<int>{0, 1}));
}
