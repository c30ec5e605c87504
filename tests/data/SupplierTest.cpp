/*
 * Pins down, with tables of inputs and results, how a vendor code is brought into its stored form
 * and which texts count as whole numbers. The two belong together: a numeric code is set to the
 * right in ten characters, other codes are only trimmed.
 */
#include "data/Supplier.h"

#include <gtest/gtest.h>

namespace pond::data {
namespace {

struct FormatCase {
    const char* supplier;
    const char* expected;
};

// "(42)" counts as numeric and gets six blanks in front to make ten characters; "12-3" does not
// and stays as it is.
TEST(Formatsupplier, GivesTheHostsStoredFormOfAVendorCode)
{
    const FormatCase cases[] = {
        {"123", "       123"},
        {"123456789012", "3456789012"},      // longer numeric codes keep their last ten characters
        {"1234567890", "1234567890"},
        {"  ABC  ", "ABC"},
        {"12-3", "12-3"},                    // a minus sign makes it not numeric
        {"   ", ""},
        {"", ""},
        {"\t\r\n", ""},
        {"(42)", "      (42)"},
        {" 42", "        42"},               // the untrimmed code is what gets padded
        {"42 ", "       42 "},
        {"A 1", "A 1"},
        {"\tACME\r\n", "ACME"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Formatsupplier(c.supplier), c.expected) << '"' << c.supplier << '"';
}

struct IntegerCase {
    const char* text;
    bool expected;
};

// Blanks are allowed around the number but not inside it, and at least one digit is needed, so
// "$()" fails.
TEST(IsInteger, AcceptsDigitsWithCurrencyAndParenthesesOnly)
{
    const IntegerCase cases[] = {
        {"(123)", true},   {"123", true},    {"  123  ", true}, {"$1,0", false}, {"$10", true},
        {"1 23", false},   {"12.5", false},  {"+5", false},     {"-5", false},   {"5-", false},
        {"", false},       {"   ", false},   {"$()", false},    {"12a", false},  {"1/2", false},
        {"1\\2", false},   {"2*3", false},   {"\t7\n", true},   {"\xB2", false}, {"0", true},
    };
    for (const IntegerCase& c : cases)
        EXPECT_EQ(IsInteger(c.text), c.expected) << '"' << c.text << '"';
}

} // namespace
} // namespace pond::data
