// The update log's file names, the rounding of amounts for a line, and which journal lines reach the
// day's file.
#include "pricepush/log/LogJournal.h"
#include "tests/fuzz/TradeInvariants.h"

#include <gtest/gtest.h>

namespace pond::pricepush {
namespace {

// The name is TU, then day, month and year run together with no padding or separator, so 5 March
// 2004 gives 5, 3 and 2004: TU532004.log.
TEST(LogFileName, DayAndMonthWithoutLeadingZeros)
{
    const struct {
        Date date;
        const char* name;
    } cases[] = {
        {{2004, 3, 5}, "TU532004.log"},
        {{2004, 12, 15}, "TU15122004.log"},
        {{2004, 11, 1}, "TU1112004.log"},
        {{2004, 1, 11}, "TU1112004.log"}, // the same file as the 1st of November
    };
    for (const auto& c : cases)
        EXPECT_EQ(logFileName(c.date), c.name) << c.date.day << "." << c.date.month;
}

// A double holds 2.675 and 1.005 slightly below those values, so rounding the binary value would
// give 2.67 and 1.00. The expected 2.68 and 1.01 need rounding on the decimal digits. An amount
// that rounds to zero loses its sign: -0.004 gives 0.00, not -0.00.
TEST(CentsText, RoundsHalfAwayFromZeroOnTheAmountsDigits)
{
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {0, "0.00"},          {12.34, "12.34"},       {2.675, "2.68"},   {-2.675, "-2.68"},
        {1.005, "1.01"},      {0.004, "0.00"},        {-0.004, "0.00"},  {999999.995, "1000000.00"},
        {1234567.891, "1234567.89"}, {0.5, "0.50"},   {1e15, "1000000000000000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(centsText(c.amount), c.text) << c.amount;
}

std::vector<std::string> replayed(const std::string& journal)
{
    std::vector<std::string> lines;
    // The journal is handed over as a callable that makes a reader, so each call starts from the
    // beginning of the text. Each line arrives as a view and is copied into a string, since the
    // view need not outlive the callback.
    replayJournal([&journal] { return fuzz::readerOver(journal, 5); },
                  [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// Joins the records in the order given, which matters: a Commit or Rollback decides the Line
// records before it.
std::string records(std::initializer_list<std::pair<JournalRecord, const char*>> list)
{
    std::string text;
    for (const auto& [kind, line] : list)
        text += journalRecord(kind, line);
    return text;
}

TEST(Journal, OnlyCommittedBatchesReachTheDaysFile)
{
    using R = JournalRecord;
    // The header records are expected in the output only when a committed line or a note follows
    // them; with nothing logged, or only a rolled back batch, the result is empty. A note needs no
    // commit to be kept, and it does not commit the batch left open before it.
    const std::string header = records({{R::Header, "Item Master File updated"}, {R::Header, " "}});
    const struct {
        const char* name;
        std::string journal;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing logged", header, {}},
        {"committed", header + records({{R::Line, "a"}, {R::Line, "b"}, {R::Commit, ""}}),
         {"Item Master File updated", " ", "a", "b"}},
        {"rolled back only", header + records({{R::Line, "a"}, {R::Rollback, ""}}), {}},
        {"rolled back between commits",
         header + records({{R::Line, "a"}, {R::Commit, ""}, {R::Line, "b"}, {R::Rollback, ""}, {R::Line, "c"}, {R::Commit, ""}}),
         {"Item Master File updated", " ", "a", "c"}},
        {"killed during a batch", header + records({{R::Line, "a"}, {R::Commit, ""}, {R::Line, "b"}}),
         {"Item Master File updated", " ", "a"}},
        {"killed while writing a line", header + records({{R::Line, "a"}, {R::Commit, ""}}) + "Lhalf a li",
         {"Item Master File updated", " ", "a"}},
        {"a note without a committed batch", header + records({{R::Line, "a"}, {R::Rollback, ""}, {R::Note, "Ended by an error: x"}}),
         {"Item Master File updated", " ", "Ended by an error: x"}},
        {"a note after committed lines, with a batch left open between",
         header + records({{R::Line, "a"}, {R::Commit, ""}, {R::Line, "b"}, {R::Note, "Ended by an error: y"}}),
         {"Item Master File updated", " ", "a", "Ended by an error: y"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replayed(c.journal), c.lines) << c.name;
}

TEST(Journal, ALineEndInsideALineStaysInItsRecord)
{
    // CR and LF each become a space, hence the two spaces between a and b. Left as they were, they
    // would end the record early and b would be read as the start of another.
    EXPECT_EQ(journalRecord(JournalRecord::Line, "a\r\nb"), "La  b\r\n");
}

TEST(Journal, TheLastAppendMarkThatReadsAsTwoSizesInOrderCounts)
{
    struct Case {
        std::string journal;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> mark;
    };
    // In the last case four broken marks follow A400 520: a size that is no number, sizes in
    // descending order, no sizes, and a single size. Each is passed over, so 400 and 520 still
    // count.
    const Case cases[] = {
        {"HHeader\r\nLITEM1\r\nC\r\n", std::nullopt},
        {"HHeader\r\nLITEM1\r\nC\r\nA0 120\r\n", std::pair<std::uint64_t, std::uint64_t>{0, 120}},
        {"LITEM1\r\nC\r\nA0 120\r\nA400 520\r\n", std::pair<std::uint64_t, std::uint64_t>{400, 520}},
        {"LITEM1\r\nC\r\nA400 520\r\nA9 x\r\nA520 400\r\nA\r\nA12\r\n", std::pair<std::uint64_t, std::uint64_t>{400, 520}},
    };
    for (const Case& c : cases) {
        const std::optional<AppendMark> mark = lastAppendMark(fuzz::readerOver(c.journal, 5));
        // This must be an ASSERT: it ends the test on a mismatch, so the expected mark is never
        // dereferenced below while empty.
        ASSERT_EQ(mark.has_value(), c.mark.has_value()) << c.journal;
        if (mark) {
            EXPECT_EQ(mark->from, c.mark->first) << c.journal;
            EXPECT_EQ(mark->to, c.mark->second) << c.journal;
        }
    }
    // The replay leaves the marks out of the day's file.
    EXPECT_EQ(replayed("HHeader\r\nLITEM1\r\nC\r\nA0 120\r\n"), (std::vector<std::string>{"Header", "ITEM1"}));
}

} // namespace
} // namespace pond::pricepush
