// The items of Send To PO/IV's three radio groups, exactly as the window shows them.
#include "pricepush/rules/ChoiceTexts.h"

namespace pond::pricepush {

// Supplies the radio group texts as fixed lists, each built at its first use and then shared by
// reference. An item's position is the index held in PushChoices, so reordering a list would
// change what a stored choice means.
const std::vector<std::string>& costMethodTexts()
{
    static const std::vector<std::string> texts = {"Dont Update Cost",    "Update Most Recent Cost",
                                                   "Update User Field 3", "Update User Field 4",
                                                   "Update User Field 5", "Update User Field 6"};
    return texts;
}

const std::vector<std::string>& itemPriceTexts()
{
    static const std::vector<std::string> texts = {"Update  Cost with List Price", "Update  Cost with Column 1 Price",
                                                   "Update  Cost with Column 2 Price",
                                                   "Update  Cost with Column 3 Price"};
    return texts;
}

// "Dont Update " takes position 0 here, so the prices sit one higher than in itemPriceTexts:
// column 1 is 2 here and 1 there.
const std::vector<std::string>& vendorPriceTexts()
{
    static const std::vector<std::string> texts = {"Dont Update ", "Update  Cost with List Price",
                                                   "Update  Cost with Column 1 Price",
                                                   "Update  Cost with Column 2 Price",
                                                   "Update  Cost with Column 3 Price"};
    return texts;
}

} // namespace pond::pricepush
