// The trade file's line reader and record layout: line ends of every kind, lines of any length and
// the columns of a line, fed in pieces of every size.
#include "pricepush/trade/TradeLine.h"
#include "tests/fuzz/CorpusFiles.h"
#include "tests/fuzz/TradeInvariants.h"

#include <gtest/gtest.h>


namespace pond::pricepush {
namespace {

// Drains the reader, so that a test compares the number of lines and the empty ones along with the
// text.
std::vector<std::string> keptLines(std::string_view text, std::size_t pieceSize)
{
    LineReader reader = fuzz::readerOver(text, pieceSize);
    std::vector<std::string> lines;
    for (std::string line; reader.next(line);)
        lines.push_back(line);
    return lines;
}

TEST(LineReader, SplitsAtEveryKindOfLineEnd)
{
    // A break ends a line and opens none: "\r\n" gives one empty line, "first\nsecond\n" gives two
    // lines. The text with a zero byte needs its length of 5 given, since a plain literal would
    // stop at the zero.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty", "", {}},
        {"one break", "\r\n", {""}},
        {"CR LF", "first\r\nsecond\r\n", {"first", "second"}},
        {"LF only", "first\nsecond\n", {"first", "second"}},
        {"CR only", "first\rsecond\r", {"first", "second"}},
        {"mixed, last line unended", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"blank lines", "a\r\n\r\n\nb", {"a", "", "", "b"}},
        {"zero bytes stay", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    };
    // Small pieces part a CR from its LF: "first\r\nsecond\r\n" in pieces of 2 is cut between
    // index 5 and 6, and the pair must still count as one break.
    for (const auto& c : cases)
        for (std::size_t piece : {1, 2, 4096})
            EXPECT_EQ(keptLines(c.text, piece), c.lines) << c.name << ", pieces of " << piece;
}

TEST(LineReader, KeepsTheStartOfALongLineAndReadsOnAfterIt)
{
    // Longer than either piece size, so the line spans several pieces (five of 65536). What lies
    // past the kept start must not come back as a further line, hence two lines in all.
    const std::string longLine(300000, 'x');
    for (std::size_t piece : {7, 65536}) {
        std::vector<std::string> lines = keptLines(longLine + "\r\nnext", piece);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string(kTradeLineKept, 'x'));
        EXPECT_EQ(lines[1], "next");
    }
}

TEST(TradeRecord, TakesEveryColumnAsItStands)
{
    // The columns that are not read hold '#', so a field that took one of them shows it.
    std::string line(120, '#');
    // Positions count from 1, and the text replaces as many characters as it has, so nothing after
    // it shifts: ten characters at 22 fill columns 22 to 31 and leave the '#' in 32.
    auto put = [&line](std::size_t first, const std::string& text) { line.replace(first - 1, text.size(), text); };
    put(1, "123456");
    put(7, "ABCDE");
    put(12, "0042");
    put(21, "+");
    put(22, "VENDOR NO1");
    put(33, "CAT-NUMBER-12345");
    put(50, "DESC01");
    put(67, "0100");
    put(73, "0500");
    put(79, "C ");
    put(83, "001234");
    put(91, "001100");
    put(99, "000999");
    put(107, "001500");
    put(115, "002000");
    TItmRec record = tradeRecord(line);
    EXPECT_EQ(record.Mfr, "123456");
    EXPECT_EQ(record.Itm, "ABCDE");
    EXPECT_EQ(record.ComCode, "0042");
    EXPECT_EQ(record.Change, "+");
    EXPECT_EQ(record.Vendor, "VENDOR NO1");
    EXPECT_EQ(record.Catalog, "CAT-NUMBER-12345");
    EXPECT_EQ(record.Desc, "DESC01");
    EXPECT_EQ(record.Q1, "0100");
    EXPECT_EQ(record.Q2, "0500");
    EXPECT_EQ(record.Uom, "C ");
    EXPECT_EQ(record.LPrice, "001234");
    EXPECT_EQ(record.Col_1_Price, "001100");
    EXPECT_EQ(record.Col_2_Price, "000999");
    EXPECT_EQ(record.Col_3_Price, "001500");
    EXPECT_EQ(record.resale, "002000");
    // No column of the line feeds PicRef, so not even a '#' may turn up in it.
    EXPECT_EQ(record.PicRef, "");
}

TEST(TradeRecord, AShortLineGivesWhatIsThereAndZeroBytesBecomeBlanks)
{
    TItmRec shortLine = tradeRecord("1234");
    EXPECT_EQ(shortLine.Mfr, "1234");
    EXPECT_EQ(shortLine.Itm, "");
    EXPECT_EQ(shortLine.resale, "");

    // The 85 characters end inside the price at 83 to 88, which is cut and not padded; Itm at 7 to
    // 11 keeps its two blanks.
    TItmRec cut = tradeRecord(std::string(85, ' ').replace(0, 9, "123456789"));
    EXPECT_EQ(cut.Itm, "789  ");
    EXPECT_EQ(cut.LPrice, "   "); // positions 83 to 85

    // The literal is in two parts because \0456 would read as the octal escape \045 followed by 6.
    TItmRec zeros = tradeRecord(std::string("12\0" "456", 6));
    EXPECT_EQ(zeros.Mfr, "12 456");
}

// Six digits, nothing else: what a price column in any other form gives is no number.
TEST(TradeRecord, APriceColumnHoldsDigitsOnly)
{
    struct Case {
        const char* column;
        std::optional<double> hundredths;
    };
    // Blanks may stand around the digits but not among them, and a minus only directly before
    // them. Blanks alone are no number, while 000000 is the number 0.
    const Case cases[] = {
        {"9e+012", std::nullopt}, {"9e+300", std::nullopt}, {"-01000", -1000},      {"12 34", std::nullopt},
        {" 1234", 1234},          {"001234", 1234},         {"1234  ", 1234},       {"999999", 999999},
        {"000000", 0},            {"      ", std::nullopt}, {"", std::nullopt},     {"-", std::nullopt},
        {"- 1000", std::nullopt}, {"+01000", std::nullopt}, {"12.34", std::nullopt}, {"0x1234", std::nullopt},
        {"1234-", std::nullopt},  {"\t1234", std::nullopt}, {"1234567", std::nullopt}, {"inf", std::nullopt},
    };
    // Two readers of the column are held to the same table, so neither can drift from the other
    // unnoticed.
    for (const Case& c : cases) {
        EXPECT_EQ(tradeHundredths(c.column), c.hundredths) << '"' << c.column << '"';
        EXPECT_EQ(fuzz::plainHundredths(c.column), c.hundredths) << '"' << c.column << '"';
    }
}

TEST(TradeCorpus, EveryInputKeepsTheInvariants)
{
    // The check returns an empty text for an input that passes.
    pond::fuzz::forEachCorpusInput(POND_TRADE_CORPUS, [](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(fuzz::tradeInvariantViolation(bytes), "") << name;
    });
}

} // namespace
} // namespace pond::pricepush
