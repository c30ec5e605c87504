#pragma once
// One catalog price line as the price push passes it between its operations: sixteen texts, taken
// from a selection row or from a trade file line.
#include <string>

namespace pond::pricepush {

struct TItmRec {
    std::string Mfr, Itm, ComCode, Change, Vendor, Catalog, Desc, Q1, Q2, Uom,
                LPrice, Col_1_Price, Col_2_Price, Col_3_Price, PicRef, resale;
};

} // namespace pond::pricepush
