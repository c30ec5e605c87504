#pragma once
// TItmRec: one catalog price line, built afresh for every catalog item a Send To PO/IV run visits and
// handed by value to the per-item operations. In a normal run it comes from a TRImport row, in an
// update run from one line of the trade file (TradeLine.h).
#include <string>

namespace pond::pricepush {

struct TItmRec {
    std::string Mfr;         // manufacturer code, the UPC's first six characters
    std::string Itm;         // item code, the UPC's last five characters
    std::string ComCode;     // commodity code
    std::string Change;      // price movement symbol
    std::string Vendor;
    std::string Catalog;     // the manufacturer's catalog number: the supplier's item code
    std::string Desc;        // description of items the run creates
    std::string Q1;          // quantity of the second price break
    std::string Q2;          // quantity of the third price break
    std::string Uom;         // pricing unit: default PO unit of items the run creates
    std::string LPrice;      // list price
    std::string Col_1_Price;
    std::string Col_2_Price;
    std::string Col_3_Price;
    std::string PicRef;      // a TRImport row's picture reference; empty from a trade line
    std::string resale;      // resale price; only a trade line fills it
};

} // namespace pond::pricepush
