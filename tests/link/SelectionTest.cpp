/*
 * Checks the parser of catalog selections on texts in memory, with no data store involved.
 * readSelection reads a whole text and returns the rows before the first bad line together with
 * the error, while SelectionReader gives one row for each call of next() and throws at that line.
 * Both take the number conversion as an argument, so the tests can pass a fixed locale, a user's
 * locale or a function of their own. Rows are compared through describe, which turns the values
 * that are set into one line of text.
 */
#include "link/Selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace pond::link;

namespace {

// A row as "UPC=...|Desc=...|List=..." over the values it sets, in column order; unset values are left
// out, so a test states exactly what reaches the table.
std::string describe(const SelectionRow& row)
{
    // Values come in the order of selectionColumns(), whatever order the header had, so texts with
    // shuffled columns can share one expected row.
    std::ostringstream out;
    for (const ColumnDefinition& column : selectionColumns()) {
        // Number and text columns have separate accessors. An unset value prints nothing, which
        // keeps a price left out apart from a price of 0, and an empty text, printed as "Desc=",
        // apart from a missing one.
        if (column.isNumber) {
            if (std::optional<double> value = row.number(column.column))
                out << '|' << column.field << '=' << *value;
        } else if (const std::optional<std::string>& value = row.text(column.column)) {
            out << '|' << column.field << '=' << *value;
        }
    }
    // Drops the bar before the first value. With no value set the text would be empty and
    // substr(1) would throw, but a row the parser accepts has a UPC.
    return out.str().substr(1);
}

// Keeps the order of reading and any duplicates, so a UPC that comes twice gives two entries.
std::vector<std::string> describe(const Selection& selection)
{
    std::vector<std::string> rows;
    for (const SelectionRow& row : selection.rows)
        rows.push_back(describe(row));
    return rows;
}

// Six columns: the error cases count on UPC being column 1, Description column 3 and the prices
// the last two.
const char* const kHeader = "UPC\tMfr Name\tDescription\tUnit Measure\tList\tCol1\r\n";
const char* const kOneRow = "UPC=012345-00001|MfrName=ACME|Desc=BOX 4IN|UOM=E|ListPrice=12.5|Col1Price=10";

} // namespace

// Texts that must be read to their end without an error, though some of their values are cut,
// cleaned or left out.
TEST(SelectionText, ImportsWhatTheCatalogSends)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> rows;
    };
    // Commas are removed before lines and fields are looked at: CR, comma, LF turns into a CR LF
    // line break, commas after the last break leave no line, and ",10" reads as 10. Quotes have no
    // special meaning and stay in the text. A line may lack its prices, but a text column the
    // header names must be there, even if empty.
    const Case cases[] = {
        {"nothing at all", "", {}},
        {"header only", kHeader, {}},
        {"header without a line break", "UPC\tList", {}},
        {"one item", std::string(kHeader) + "012345-00001\tACME\tBOX 4IN\tE\t12.50\t10\r\n", {kOneRow}},
        {"LF line ends, no break at the end", "UPC\tMfr Name\tDescription\tUnit Measure\tList\tCol1\n"
                                              "012345-00001\tACME\tBOX 4IN\tE\t12.50\t10",
         {kOneRow}},
        {"columns in another order, unknown ones ignored",
         "Col1\tBin\tDescription\tUPC\tList\tUnit Measure\tMfr Name\r\n10\tA7\tBOX 4IN\t012345-00001\t12.5\tE\tACME\r\n",
         {kOneRow}},
        {"names in any letter case", "upc\tMFR NAME\tdescription\tunit measure\tLIST\tcol1\r\n"
                                     "012345-00001\tACME\tBOX 4IN\tE\t12.50\t10\r\n",
         {kOneRow}},
        {"a TAB ending the line and the header adds no column",
         "UPC\tMfr Name\tDescription\tUnit Measure\tList\tCol1\t\r\n012345-00001\tACME\tBOX 4IN\tE\t12.50\t10\t\r\n",
         {kOneRow}},
        {"commas removed from text and prices", std::string(kHeader) + "012345-00001\tACME, INC\tWIRE, THHN\tE\t1,234.50\t,10\r\n",
         {"UPC=012345-00001|MfrName=ACME INC|Desc=WIRE THHN|UOM=E|ListPrice=1234.5|Col1Price=10"}},
        {"an inch mark stays and the fields after it keep their columns",
         std::string(kHeader) + "012345-00001\t\"ACME\"\tBOX 4\" SQ\tE\t1\t2\r\n",
         {"UPC=012345-00001|MfrName=\"ACME\"|Desc=BOX 4\" SQ|UOM=E|ListPrice=1|Col1Price=2"}},
        {"blanks are kept", std::string(kHeader) + "012345-00001\t ACME \tBOX  4IN \tE\t 12.50 \t10\r\n",
         {"UPC=012345-00001|MfrName= ACME |Desc=BOX  4IN |UOM=E|ListPrice=12.5|Col1Price=10"}},
        {"text cut to the field, the UPC to 12", std::string(kHeader) +
                                                   "012345-00001-EXTRA\tACME\t0123456789012345678901234567890123456789\tEA\t1\t2\r\n",
         {"UPC=012345-00001|MfrName=ACME|Desc=012345678901234567890123456789|UOM=E|ListPrice=1|Col1Price=2"}},
        {"a price that is not a number is left out, the line is kept",
         std::string(kHeader) + "012345-00001\tACME\tBOX\tE\tN/A\t\r\n",
         {"UPC=012345-00001|MfrName=ACME|Desc=BOX|UOM=E"}},
        {"a line short of prices only is kept", std::string(kHeader) + "012345-00001\tACME\tBOX\tE\r\n",
         {"UPC=012345-00001|MfrName=ACME|Desc=BOX|UOM=E"}},
        {"the same UPC twice comes twice, in order",
         "UPC\tList\r\n012345-00001\t1\r\n012345-00001\t2\r\n",
         {"UPC=012345-00001|ListPrice=1", "UPC=012345-00001|ListPrice=2"}},
        {"the first of two equal header names counts", "UPC\tList\tupc\r\nA\t1\tB\r\n", {"UPC=A|ListPrice=1"}},
        {"a lone CR is no line break", "UPC\tDescription\r\nA\tBOX\rLID\r\n", {"UPC=A|Desc=BOX\rLID"}},
        {"a comma before LF still leaves a CR LF", "UPC\tDescription\r,\nA\tBOX\r,\n", {"UPC=A|Desc=BOX"}},
        {"commas after the last line break start no line", "UPC\tList\r\nA\t1\r\n,,", {"UPC=A|ListPrice=1"}},
        {"a UPC with blanks and other characters is kept whole", "UPC\r\n 12 \r\n", {"UPC= 12 "}},
        {"a text column that is present but empty is written empty", "UPC\tDescription\tList\r\nA\t\t3\r\n",
         {"UPC=A|Desc=|ListPrice=3"}},
        {"all sixteen columns",
         "UPC\tMfr Name\tCatalog Number\tDescription\tUnit Measure\tPrice Movement\tList\tCol1\tCol2\tCol3\tResale\t"
         "Qty 2\tQty 3\tComm\tUser Code\tAlternate Description\r\n"
         "012345-00001\tACME\tB-4\tBOX\tC\t+\t1\t2\t3\t4\t5\t10\t100\tBX\tU1\tBOX ALT\r\n",
         {"UPC=012345-00001|MfrName=ACME|CatNum=B-4|Desc=BOX|UOM=C|ChangeSymbo=+|ListPrice=1|Col1Price=2|"
          "Col2Price=3|Col3Price=4|Resale=5|Qty2=10|Qty3=100|ComCode=BX|UserCode=U1|AltDesc1=BOX ALT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Selection selection = readSelection(c.text, cLocaleNumber());
        // The message is read just when the check fails, so there is an error to ask for it.
        EXPECT_FALSE(selection.error) << selection.error->what();
        EXPECT_EQ(describe(selection), c.rows);
    }
}

// Pins where reading stops as well as why: the rows kept, the line, the column and, where given,
// the exact message.
TEST(SelectionText, StopsAtTheFirstLineThatCannotBeStoredAndKeepsTheRowsBefore)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t rowsBefore;
        std::size_t line;
        // Counted from 1 in the header's order, or 0 when the header itself has no UPC column and
        // no field can be named.
        std::size_t column;
        const char* message;
    };
    const std::string good = "012345-00001\tACME\tBOX\tE\t1\t2\r\n";
    // A missing field is reported before an empty UPC. Two TABs under six columns make two empty
    // fields, so the error is column 3, the absent Description, while six TABs supply all the
    // fields and the error is the empty UPC in column 1. The UPC is judged after commas are
    // removed and it is cut to 12, so twelve blanks followed by -00001 count as empty.
    const Case cases[] = {
        {"no UPC column", "Mfr Name\tList\r\nACME\t1\r\n", 0, 2, 0,
         "The catalog selection has no UPC column; the import stopped at line 2."},
        {"a UPC name with a blank before it is no UPC column", " UPC\tList\r\nA\t1\r\n", 0, 2, 0, nullptr},
        {"a line short of the UPC", "List\tUPC\r\n1\tA\r\n2\r\n", 1, 3, 2,
         "Line 3 of the catalog selection has no UPC field (column 2); the import stopped at that line."},
        {"a line short of a text column", std::string(kHeader) + good + "012345-00002\tACME\r\n" + good, 1, 3, 3,
         "Line 3 of the catalog selection has no Description field (column 3); the import stopped at that line."},
        {"an empty UPC", std::string(kHeader) + good + "\tACME\tBOX\tE\t1\t2\r\n", 1, 3, 1,
         "Line 3 of the catalog selection has an empty UPC; the import stopped at that line."},
        {"an empty line has no fields", std::string(kHeader) + good + "\r\n" + good, 1, 3, 1, nullptr},
        {"a blank line at the very end", std::string(kHeader) + good + "\r\n", 1, 3, 1, nullptr},
        {"a line of TABs only has empty fields", std::string(kHeader) + "\t\t\t\t\t\t\r\n", 0, 2, 1,
         "Line 2 of the catalog selection has an empty UPC; the import stopped at that line."},
        {"a line of fewer TABs than columns", std::string(kHeader) + "\t\t\r\n", 0, 2, 3, nullptr},
        {"commas after the last TAB add no field", "UPC\tList\tDescription\r\nA\t1\t,,\r\n", 0, 2, 3, nullptr},
        {"a UPC of blanks only is empty", std::string(kHeader) + good + "   \tACME\tBOX\tE\t1\t2\r\n", 1, 3, 1,
         "Line 3 of the catalog selection has an empty UPC; the import stopped at that line."},
        {"a UPC of blanks and commas is empty", "UPC\r\n , ,\r\n", 0, 2, 1, nullptr},
        {"a UPC blank in its first 12 characters is empty", "UPC\r\n            -00001\r\n", 0, 2, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Selection selection = readSelection(c.text, cLocaleNumber());
        // Asserted, because the checks below read the error's line and column.
        ASSERT_TRUE(selection.error);
        // Some cases have a good line after the bad one. It must not be counted: one row, not two.
        EXPECT_EQ(selection.rows.size(), c.rowsBefore);
        EXPECT_EQ(selection.error->line(), c.line);
        EXPECT_EQ(selection.error->column(), c.column);
        if (c.message) {
            EXPECT_STREQ(selection.error->what(), c.message);
        }
    }
}

TEST(SelectionText, ReadingEndsForGoodAfterAnError)
{
    // The line after the empty one is good, so a reader that carried on would return it.
    const std::string text = std::string(kHeader) + "\r\n012345-00001\tACME\tBOX\tE\t1\t2\r\n";
    SelectionReader reader(text, cLocaleNumber());
    EXPECT_THROW(reader.next(), SelectionError);
    // After the throw, next() answers as it does at the end of the text, so a loop over it ends.
    EXPECT_FALSE(reader.next());
}

// Covers both directions: catalog prices must not depend on the user's separator, and the
// conversion itself must still honour it.
TEST(SelectionText, PricesReadTheSameInAPointAndACommaLocale)
{
    // The catalog writes a point and comma thousands whatever the user's locale; the commas are gone
    // before the conversion sees the price.
    struct Case {
        const char* price;
        // Empty when the price is left out. The row is there all the same.
        std::optional<double> value;
    };
    // 12,5 reads as 125 in both locales: without its comma it is just the digits 125. A blank
    // inside a number, as in 1 234, is not taken as a thousands mark and leaves no price.
    const Case cases[] = {
        {"1,234.50", 1234.5}, {"12.5", 12.5}, {"12,5", 125.0}, {"3", 3.0}, {"-0.25", -0.25},
        {"N/A", {}},          {"1.2.3", {}},  {"", {}},        {"1 234", {}},
    };
    for (char userSeparator : {'.', ','}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(1, userSeparator) + " locale, price " + c.price);
            const std::string text = std::string("UPC\tList\r\nA\t") + c.price + "\r\n";
            Selection selection = readSelection(text, userFormatNumber(userSeparator));
            ASSERT_EQ(selection.rows.size(), 1u);
            EXPECT_EQ(selection.rows[0].number(Column::ListPrice), c.value);
        }
    }
    // The user's own notation still reads: a decimal comma in a comma locale, where nothing else
    // would give a comma to the conversion.
    EXPECT_EQ(userFormatNumber(',')("12,5"), 12.5);
    // Called directly, the conversion still sees the comma, and in a point locale it refuses it
    // instead of skipping it.
    EXPECT_EQ(userFormatNumber('.')("12,5"), std::nullopt);

    // The conversion gives no value for either price, and two calls for two price fields show that
    // a refused price is not tried again.
    int calls = 0;
    readSelection("UPC\tList\tCol1\r\nA\t12,5\t12.5\r\n", [&](std::string_view) { ++calls; return std::optional<double>(); });
    EXPECT_EQ(calls, 2);
}

TEST(SelectionText, RowsKnowTheirLine)
{
    Selection selection = readSelection("UPC\nA\nB\n", cLocaleNumber());
    ASSERT_EQ(selection.rows.size(), 2u);
    EXPECT_EQ(selection.rows[0].line(), 2u);
    EXPECT_EQ(selection.rows[1].line(), 3u);
}

// The cut is a step of its own: zeroTerminated makes it, and readSelection does not.
TEST(SelectionText, TextEndsAtTheFirstZeroByte)
{
    // The views give their lengths, since a view made from the literal alone would stop at the
    // zero byte and leave nothing to test.
    EXPECT_EQ(zeroTerminated(std::string_view("UPC\nA\0B\n", 8)), "UPC\nA");
    EXPECT_EQ(zeroTerminated(std::string_view("UPC\nA", 5)), "UPC\nA");
    EXPECT_EQ(zeroTerminated(std::string_view("\0UPC", 4)), "");
    // Inside the text the parser keeps whatever bytes it is given.
    Selection selection = readSelection(std::string_view("UPC\tDescription\nA\tB\0X\n", 22), cLocaleNumber());
    ASSERT_EQ(selection.rows.size(), 1u);
    // The expected text needs its length too, or it would be just B.
    EXPECT_EQ(*selection.rows[0].text(Column::Desc), std::string("B\0X", 3));
}

TEST(SelectionText, ALargeSelectionComesThroughWhole)
{
    // 50 MB: long lines (a column we do not keep) rather than many, which is the benchmark's business.
    const std::string header = "UPC\tMfr Name\tNotes\tDescription\tUnit Measure\tList\tCol1\r\n";
    // 1083 bytes with the line break, which makes 46,168 lines in 50 MB.
    const std::string line = "012345-00001\tACME ELECTRIC SUPPLY, INC\t" + std::string(1000, 'n') +
                             "\tBOX, 4\" SQ, 2-1/8\" DEEP\tE\t1,234.50\t987.65\r\n";
    const std::size_t lines = 50'000'000 / line.size();
    std::string text = header;
    // Sized for the header and all the lines at once, so the text is not copied again as it grows.
    text.reserve(text.size() + lines * line.size());
    for (std::size_t i = 0; i < lines; ++i)
        text += line;

    SelectionReader reader(text, cLocaleNumber());
    std::size_t rows = 0;
    std::optional<SelectionRow> last;
    // Takes the rows one by one and keeps the last, so the test does not hold all of them beside
    // the text.
    while (std::optional<SelectionRow> row = reader.next()) {
        ++rows;
        last = std::move(row);
    }
    EXPECT_EQ(rows, lines);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->line(), lines + 1);
    EXPECT_EQ(describe(*last), "UPC=012345-00001|MfrName=ACME ELECTRIC SUPPLY INC|Desc=BOX 4\" SQ 2-1/8\" DEEP|UOM=E|"
                               "ListPrice=1234.5|Col1Price=987.65");
}

// The whole text must be one decimal number. Anything left over, as in 12.5x or 1e+, gives no
// value, not the part that could be read.
TEST(DecimalNumber, ReadsPlainDecimalsOnly)
{
    struct Case {
        const char* text;
        char separator;
        std::optional<double> value;
    };
    // Blanks around a number are accepted, a TAB is not. inf, nan and 0x10, which the C library's
    // strtod would take, are refused, and 1e999 is too large for a double and gives no value
    // instead of infinity. With a comma as separator a point is refused, so 12.5 does not read as
    // 125.
    const Case cases[] = {
        {"12.5", '.', 12.5},     {" 12.5 ", '.', 12.5},  {"-3", '.', -3.0},      {"+3", '.', 3.0},
        {".5", '.', 0.5},        {"5.", '.', 5.0},       {"1e3", '.', 1000.0},   {"2.5E-1", '.', 0.25},
        {"0", '.', 0.0},         {"12,5", ',', 12.5},    {"12.5", ',', {}},      {"", '.', {}},
        {"   ", '.', {}},        {".", '.', {}},         {"-", '.', {}},         {"N/A", '.', {}},
        {"1.2.3", '.', {}},      {"12.5x", '.', {}},     {"1e", '.', {}},        {"1e+", '.', {}},
        {"inf", '.', {}},        {"nan", '.', {}},       {"0x10", '.', {}},      {"1e999", '.', {}},
        {"--1", '.', {}},        {"1 2", '.', {}},       {"\t1", '.', {}},       {"$12", '.', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Doubles are compared exactly, which works because the expected values, such as 0.25 and
        // 12.5, have exact binary forms.
        EXPECT_EQ(parseDecimal(c.text, c.separator), c.value);
    }
}
