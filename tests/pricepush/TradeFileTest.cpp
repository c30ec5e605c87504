// The working copy written from the trade file, read back as records, and the refresh of the catalog
// rows from a trade line, on a company of its own.
#include "pricepush/trade/TradeFile.h"
#include "tests/data/CompanyFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace pond::pricepush {
namespace {

namespace fs = std::filesystem;
using data::test::TempFolder;

// Binary mode keeps the bytes as given; text mode on Windows would turn each LF into CR LF and
// spoil the line-end cases. A failed open ends this helper only, so the calling test goes on with
// its next statement.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(out) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// googletest builds a new fixture object for each test, so no trade file or working copy carries
// over from one test to the next.
class TradeFiles : public ::testing::Test {
protected:
    std::string systemFolder() const
    {
        std::string path = folder.path();
        path.pop_back(); // the system's folder is named without a separator at its end
        return path;
    }
    TempFolder folder;
};

TEST_F(TradeFiles, TheWorkingCopyIsEveryLineButTheFirstEachEndedByCrLf)
{
    // The first line is dropped whatever it holds, and CR LF, a lone CR or a lone LF ends a line.
    // In "UPDATE\rline 1\r\rline 3\r" the two CRs in a row enclose an empty line, which the copy
    // keeps as a bare CR LF.
    const struct {
        const char* name;
        std::string trade;
        std::string copy;
    } cases[] = {
        {"empty file", "", ""},
        {"first line only", "UPDATE 04-21\r\n", ""},
        {"CR LF", "UPDATE\r\nline 1\r\nline 2\r\n", "line 1\r\nline 2\r\n"},
        {"LF only, last line unended", "UPDATE\nline 1\nline 2", "line 1\r\nline 2\r\n"},
        {"CR only", "UPDATE\rline 1\r\rline 3\r", "line 1\r\n\r\nline 3\r\n"},
        {"zero bytes kept", std::string("UPDATE\r\nA\0B\r\n", 13), std::string("A\0B\r\n", 5)},
    };
    for (const auto& c : cases) {
        writeFile(tradeFilePath(systemFolder()), c.trade);
        ReadTradeDat(systemFolder());
        EXPECT_EQ(data::test::readFile(workingCopyPath(systemFolder())), c.copy) << c.name;
    }
}

TEST_F(TradeFiles, AMissingTradeFileIsAnErrorThatKeepsTheEarlierCopy)
{
    // Only the copy is written here, so ReadTradeDat finds no trade file in the folder.
    writeFile(workingCopyPath(systemFolder()), "earlier\r\n");
    try {
        ReadTradeDat(systemFolder());
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("TRADE.DAT"), std::string::npos) << error.what();
    }
    EXPECT_EQ(data::test::readFile(workingCopyPath(systemFolder())), "earlier\r\n");
    EXPECT_THROW(WorkingCopy(systemFolder() + "/missing"), Error);
}

// Another workstation sharing the system's folder writes its own copy meanwhile: ours neither
// truncates nor takes its file, and leaves no file of its own behind.
TEST_F(TradeFiles, TheCopyIsWrittenUnderANameOfItsOwnAndReplacesTheOldOneWhole)
{
    const std::string others = workingCopyPath(systemFolder()) + ".new";
    writeFile(others, "another workstation's copy, half written");
    writeFile(workingCopyPath(systemFolder()), "earlier\r\n");
    writeFile(tradeFilePath(systemFolder()), "UPDATE\r\nline 1\r\n");
    ReadTradeDat(systemFolder());
    EXPECT_EQ(data::test::readFile(workingCopyPath(systemFolder())), "line 1\r\n");
    EXPECT_EQ(data::test::readFile(others), "another workstation's copy, half written");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(systemFolder())))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no set order, so the names are sorted before the comparison; the
    // exact list then shows that no extra file remains.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"PDTRADE.DAT", "PDTRADE.DAT.new", "TRADE.DAT"}));
}

TEST_F(TradeFiles, TheWorkingCopyIsCountedAndReadAsRecords)
{
    // An empty line counts as a record with both parts empty, and the last line counts without a
    // line end. "654321" fills the six characters of Mfr and leaves nothing for Itm, hence
    // "654321-".
    writeFile(workingCopyPath(systemFolder()), "123456ABCDE\r\n\r\n654321");
    WorkingCopy copy(workingCopyPath(systemFolder()));
    EXPECT_EQ(copy.lineCount(), 3);
    std::vector<std::string> upcs;
    for (TItmRec record; copy.next(record);)
        upcs.push_back(record.Mfr + "-" + record.Itm);
    EXPECT_EQ(upcs, (std::vector<std::string>{"123456-ABCDE", "-", "654321-"}));
    // Reading to the end leaves the count as it was.
    EXPECT_EQ(copy.lineCount(), 3);
}

// A trade file past 2 GB (the first line alone, its bytes a hole in the file) is read through in
// bounded memory: what follows it reaches the working copy.
TEST_F(TradeFiles, AFileOfMoreThanTwoGigabytesIsStreamed)
{
    const std::string trade = tradeFilePath(systemFolder());
    writeFile(trade, "");
    // 2147483648 + 12345 bytes, beyond what a signed 32-bit offset can hold.
    const std::uintmax_t firstLine = (std::uintmax_t{1} << 31) + 12345;
    fs::resize_file(fs::path(trade), firstLine);
    // Append mode puts the text after the hole. Its leading CR LF ends the huge first line, so
    // only the line after it belongs in the copy.
    std::FILE* out = std::fopen(trade.c_str(), "ab");
    ASSERT_TRUE(out);
    std::fputs("\r\n123456ABCDE after the hole\r\n", out);
    std::fclose(out);

    ReadTradeDat(systemFolder());
    EXPECT_EQ(data::test::readFile(workingCopyPath(systemFolder())), "123456ABCDE after the hole\r\n");
    fs::remove(fs::path(trade));
}

// Each test starts from one catalog row whose values all differ, so a price written to the wrong
// column shows in the text that row() returns.
class CatalogRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        company = std::make_unique<data::test::Company>(folder.path());
        dm = &data::CreateDMKATLEX(company->environment(aliases));
        db::Table& rows = *dm->TRImport;
        rows.open();
        rows.append();
        rows.field("UPC").setString("123456-12345");
        rows.field("ListPrice").setFloat(1);
        rows.field("Col1Price").setFloat(2);
        rows.field("Col2Price").setFloat(3);
        rows.field("Col3Price").setFloat(4);
        rows.field("Resale").setFloat(5);
        rows.field("PicRef").setInteger(77);
        rows.post();
    }
    // Runs before the fixture's members are destroyed, so the data module goes while its company,
    // aliases and folder still exist.
    void TearDown() override { data::FreeDMKATLEX(); }

    // Gives the six values in the order listed, parted by blanks, or "none" when no row has the
    // key. It moves the cursor of the same table that UpdateTRImport is given.
    std::string row(const std::string& upc)
    {
        db::Table& rows = *dm->TRImport;
        rows.setKey();
        rows.field("UPC").setString(upc);
        if (!rows.gotoKey())
            return "none";
        std::string text;
        for (const char* name : {"ListPrice", "Col1Price", "Col2Price", "Col3Price", "Resale", "PicRef"})
            text += (text.empty() ? "" : " ") + rows.field(name).asString();
        return text;
    }

    // Expects six characters, a dash, then the item: "123456-12345" gives "123456" and "12345".
    // The prices stay text, as UpdateTRImport does the converting.
    static TItmRec prices(const std::string& upc, const char* list, const char* col1, const char* col2,
                          const char* col3, const char* resale)
    {
        TItmRec record;
        record.Mfr = upc.substr(0, 6);
        record.Itm = upc.substr(7);
        record.LPrice = list;
        record.Col_1_Price = col1;
        record.Col_2_Price = col2;
        record.Col_3_Price = col3;
        record.resale = resale;
        return record;
    }

    TempFolder folder;
    db::MemoryAliasStore aliases;
    std::unique_ptr<data::test::Company> company;
    data::TDMKATLEX* dm = nullptr;
};

TEST_F(CatalogRows, PricesInHundredthsEachOnItsOwnAndThePictureKept)
{
    // "001250" is 1250 hundredths, so 12.5; the blank column 2 price leaves the 3 from SetUp.
    UpdateTRImport(prices("123456-12345", "001250", "001100", "      ", "000999", "001500"), *dm->TRImport);
    EXPECT_EQ(row("123456-12345"), "12.5 11 3 9.99 15 77");

    // Works on the row the first call left: "12AB56" is no number, so 12.5 stays, and the empty
    // text keeps 3. "-00100" gives -1, and "000000" is a real zero that replaces 15.
    UpdateTRImport(prices("123456-12345", "12AB56", "0010", "", "-00100", "000000"), *dm->TRImport);
    EXPECT_EQ(row("123456-12345"), "12.5 0.1 3 -1 0 77");
    // The update leaves no edit open on the table.
    EXPECT_EQ(dm->TRImport->state(), db::TableState::Browse);
}

TEST_F(CatalogRows, ALineWithoutACatalogRowAddsNone)
{
    UpdateTRImport(prices("654321-54321", "001250", "001100", "001000", "000999", "001500"), *dm->TRImport);
    EXPECT_EQ(row("654321-54321"), "none");
    // The one row is that of SetUp.
    EXPECT_EQ(dm->TRImport->recordCount(), 1);
}

} // namespace
} // namespace pond::pricepush
