#include "LinkStoreFixture.h"

#include "platform/core/Errors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace pond::link::test {
namespace {

// A host installation whose PO/IV dictionary differs from what the add-on declares still lets the
// catalog link store every selection: only the host table concerned refuses to open.
class PartialStart : public LinkStore {
protected:
    void SetUp() override
    {
        company = std::make_unique<data::test::Company>(folder.path());
        std::string fieldDdf = company->location + "RODEData" + data::test::separator() + "FIELD.DDF";
        std::string text = data::test::readFile(fieldDdf);
        const std::string declared = "itmmastr itemdescription string(50)";
        text.replace(text.find(declared), declared.size(), "itmmastr itemdescription string(60)");
        std::ofstream(fieldDdf, std::ios::binary | std::ios::trunc) << text;
        dm = &data::CreateDMKATLEX(company->environment(aliases));
    }
};

TEST_F(PartialStart, AWidenedHostFieldStillLetsASelectionReachTheSelectionTableAndTheLinkFiles)
{
    EXPECT_THROW(dm->items->open(), Error);
    ImportResult result = import("UPC\tMfr Name\tCatalog Number\tDescription\r\n"
                                 "111111-00001\tACME ELECTRIC\tB-4\tBOX 4IN\r\n");
    ASSERT_FALSE(result.error) << *result.error;
    Capture(*dm).run();
    EXPECT_EQ(rowsOf(*dm->TRImport).size(), 1u);
    EXPECT_EQ(rowsOf(*dm->katlex), (std::vector<std::string>{"katlexcode=111111-00001 altcode1=B-4 altcode3=BOX 4IN"}));
    EXPECT_EQ(rowsOf(*dm->katlexvendors), (std::vector<std::string>{"katlexven=ACME ELECT altven1=111111"}));
}

} // namespace
} // namespace pond::link::test
