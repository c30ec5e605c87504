#pragma once
// Lines of the trade file "TRADE.DAT" as an update program writes them: fixed columns, prices as six
// digits in hundredths.
#include <cstdint>
#include <string>

namespace pond::tools {

struct TradeItem {
    std::string upc; // "123456-12345"
    std::string comCode, change, vendor, catalog, desc, q1, q2, uom;
    std::uint32_t list = 0, col1 = 0, col2 = 0, col3 = 0, resale = 0; // hundredths
};

// One item: 120 characters, every text cut or padded with blanks to its column, prices zero-filled
// (999999 at most), blanks between the columns.
std::string tradeLine(const TradeItem& item);

// The update program's own first line, which the add-on does not read.
std::string tradeFirstLine(const std::string& trade, const std::string& issue);

// The digits of a catalog code, as the update item list holds them.
std::string codeDigits(const std::string& code);

} // namespace pond::tools
