/*
 * Checks that dates are written in a given format and read back from it, and that text which does
 * not fit is refused with an empty result. Most calls name their format; one test uses the format
 * shared by the process and puts the old one back.
 */
#include "platform/core/ShortDate.h"

#include <gtest/gtest.h>

using pond::Date;

TEST(ShortDate, FormatsInEachHostStyle)
{
    struct Case { const char* format; Date date; const char* text; };
    const Case cases[] = {
        {"mm-dd-yyyy", {2026, 3, 7}, "03-07-2026"},
        {"dd-mm-yyyy", {2026, 3, 7}, "07-03-2026"},
        {"yyyy-mm-dd", {2026, 3, 7}, "2026-03-07"},
        {"mm/dd/yyyy", {2026, 12, 22}, "12/22/2026"},
        {"dd/mm/yyyy", {2026, 12, 22}, "22/12/2026"},
        {"yyyy/mm/dd", {999, 1, 2}, "0999/01/02"},
        {"m/d/yy", {2026, 3, 7}, "3/7/26"},
    };
    // Each case runs both ways, so the text must carry the full date. Year 999 is padded to 0999,
    // and 26 is read back as 2026.
    for (const Case& c : cases) {
        EXPECT_EQ(pond::formatDate(c.date, c.format), c.text) << c.format;
        EXPECT_EQ(pond::parseDate(c.text, c.format), c.date) << c.format;
    }
}

TEST(ShortDate, RefusesTextThatIsNotADateInTheFormat)
{
    // Besides wrong shapes these include dates the calendar lacks, such as 29 February in 2025;
    // the same day in 2024 is accepted below.
    const char* bad[] = {"", "12", "12-22", "13-01-2026", "02-30-2026", "02-29-2025", "12-22-2026-1",
                         "ab-cd-efgh", "12--22-2026", "12-22-", "12-22-20261", "12:22:2026"};
    for (const char* text : bad)
        EXPECT_FALSE(pond::parseDate(text, "mm-dd-yyyy").has_value()) << text;
    EXPECT_TRUE(pond::parseDate("02-29-2024", "mm-dd-yyyy").has_value());
    EXPECT_TRUE(pond::parseDate(" 2-9-2024 ", "mm-dd-yyyy").has_value());
}

TEST(ShortDate, CurrentFormatIsProcessWide)
{
    // Kept and restored because later tests in the process read the same setting.
    const std::string saved = pond::shortDateFormat();
    pond::setShortDateFormat("dd-mm-yyyy");
    EXPECT_EQ(pond::formatDate({2026, 3, 7}), "07-03-2026");
    EXPECT_EQ(pond::parseDate("07-03-2026"), (Date{2026, 3, 7}));
    pond::setShortDateFormat(saved);
}

TEST(ShortDate, TwoDigitYearsTurnAtFifty)
{
    struct Case { const char* text; int year; };
    // Two digits up to 49 fall in the 2000s and from 50 on in the 1900s; a single digit counts the
    // same way, and four digits are taken as they stand.
    for (Case c : {Case{"1/2/00", 2000}, {"1/2/5", 2005}, {"1/2/49", 2049}, {"1/2/50", 1950}, {"1/2/99", 1999},
                   {"1/2/2049", 2049}, {"1/2/1950", 1950}}) {
        auto date = pond::parseDate(c.text, "m/d/yy");
        ASSERT_TRUE(date.has_value()) << c.text;
        EXPECT_EQ(date->year, c.year) << c.text;
    }
}
