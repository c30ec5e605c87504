// The vendor lookup's search over the vendor copy: the leading blanks of numeric host codes.
#include "linkwindows/vendors/VendorSearch.h"

#include <gtest/gtest.h>

using namespace pond;

namespace {

using Rows = std::vector<data::TClientDataSet::Row>;

// A vendor copy over a fixed list, in the list's order.
class FixedVendors : public data::TDataSetProvider {
public:
    // Opening waits for the constructor body because copy is declared before rows_ and so is built
    // first; a fetch made during copy's own construction would read rows_ before it exists.
    explicit FixedVendors(Rows rows) : rows_(std::move(rows)) { copy.open(); }
    Rows fetch() const override { return rows_; }
    std::string currentCode() const { return copy.current() ? copy.current()->VENDOR : "(none)"; }

    data::TClientDataSet copy{"Dspven", *this};

private:
    Rows rows_;
};

// Two orders are expected. A number starts padded to ten characters and loses one blank at a time,
// ending with the bare number; other text starts bare and gains a blank at a time, up to nine.
TEST(VendorSearchTest, TextsTriedInOrder)
{
    using Texts = std::vector<std::string>;
    EXPECT_EQ(links::vendorSearchTexts(""), Texts{});
    // Eight digits leave room for two blanks, hence three texts. Ten digits or more leave no room
    // and are searched just as typed.
    EXPECT_EQ(links::vendorSearchTexts("12345678"), (Texts{"  12345678", " 12345678", "12345678"}));
    EXPECT_EQ(links::vendorSearchTexts("1234567890"), Texts{"1234567890"});
    EXPECT_EQ(links::vendorSearchTexts("123456789012"), Texts{"123456789012"});
    // Parentheses still count as part of a number: four characters get six blanks.
    EXPECT_EQ(links::vendorSearchTexts("(12)").front(), "      (12)");
    EXPECT_EQ(links::vendorSearchTexts(" 12").front(), "        12") << "blanks around a number are kept and padded";
    for (const char* text : {"1-2", "1.5", "1/2", "1\\2", "1*2", "+12", "AB"}) {
        Texts texts = links::vendorSearchTexts(text);
        ASSERT_EQ(texts.size(), 10u) << text;
        EXPECT_EQ(texts.front(), text);
        EXPECT_EQ(texts.back(), std::string(9, ' ') + text);
    }
}

TEST(VendorSearchTest, WhichVendorTheTypedTextSelects)
{
    struct Case {
        Rows vendors;
        const char* field;
        const char* typed;
        const char* expected; // the current vendor afterwards
        const char* why;
    };
    const Rows both = {{"       123", "Zed"}, {"      1234", "Yak"}, {"ABC", "abc"}};
    // A search matches the beginning of a code. For "      1234", typing "123" fails with seven
    // blanks and fits with six, the second text; typing "12" starts at eight blanks and so reaches
    // six at the third.
    const Case cases[] = {
        {both, "VENDOR", "123", "       123", "right-aligned, found at the first search"},
        {{{"ABC", "x"}, {"      1234", "Yak"}}, "VENDOR", "123", "      1234", "found at the second search"},
        {{{"ABC", "x"}, {"      1234", "Yak"}}, "VENDOR", "12", "      1234", "found at the third search"},
        {{{"ABC", "x"}, {"12", "short"}}, "VENDOR", "12", "12", "the last search is for the number alone"},
        {both, "VENDOR", "abc", "ABC", "case ignored"},
        {{{"ABC", "x"}, {"  A-1", "y"}}, "VENDOR", "A-1", "  A-1", "other text, behind two blanks"},
        {{{"ABC", "x"}, {"  1-2", "y"}}, "VENDOR", "1-2", "  1-2", "a minus sign makes it text"},
        {both, "VNAME", "ya", "      1234", "by name"},
        {both, "vendor", "ABC", "ABC", "the field name in any case"},
        {both, "VENDOR", "999", "       123", "nothing found: the current vendor stays"},
        {both, "VENDOR", "", "       123", "nothing typed: nothing moves"},
        {both, "VCITY", "A", "       123", "an error is ignored and the vendor stays"},
    };
    for (const Case& c : cases) {
        // A new copy for each case starts at its first vendor, which is why the cases where
        // nothing moves expect the first code of their list.
        FixedVendors vendors(c.vendors);
        links::searchVendor(vendors.copy, c.field, c.typed);
        EXPECT_EQ(vendors.currentCode(), c.expected) << c.why;
    }
}

TEST(VendorSearchTest, TheCopyKeepsItsVendorWhenItsOrderChanges)
{
    FixedVendors vendors({{"A1", "Zulu"}, {"B2", "Alpha"}, {"C3", "Mike"}});
    // "c" selects C3, the third by code. By name the order is Alpha, Mike, Zulu, so C3 becomes the
    // middle one, record 1 counted from 0. Moving ten on from the first stops at the last, A1.
    ASSERT_TRUE(links::searchVendor(vendors.copy, "VENDOR", "c"));
    vendors.copy.setIndexFieldNames("VNAME");
    EXPECT_EQ(vendors.currentCode(), "C3");
    EXPECT_EQ(vendors.copy.recNo(), 1);
    vendors.copy.first();
    EXPECT_EQ(vendors.currentCode(), "B2");
    vendors.copy.moveBy(10);
    EXPECT_EQ(vendors.currentCode(), "A1");
}

} // namespace
