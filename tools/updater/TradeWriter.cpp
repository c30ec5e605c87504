/*
 * Formats price records as fixed-column text of 120 characters, along with the first line that
 * names the trade and issue. Each field is padded or cut to its width, so an overlong value cannot
 * shift the columns after it. No function here adds a line end.
 */
#include "TradeWriter.h"

#include <algorithm>
#include <cstdio>

namespace pond::tools {

namespace {

// Columns count from 1: first 50 and width 6 with "AB" fills columns 50 to 55 with "AB" and four
// blanks.
void put(std::string& line, std::size_t first, std::size_t width, const std::string& text)
{
    line.replace(first - 1, width, (text + std::string(width, ' ')).substr(0, width));
}

std::string hundredths(std::uint32_t value)
{
    // Capping at 999999 keeps six digits: 1250 becomes "001250", 1000000 becomes "999999".
    char text[8];
    std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(std::min<std::uint32_t>(value, 999999)));
    return text;
}

} // namespace

std::string tradeLine(const TradeItem& item)
{
    std::string line(120, ' ');
    put(line, 1, 6, item.upc.substr(0, 6));
    // The seventh character is skipped: "123456-78901" gives "123456" and "78901". The size check
    // keeps substr from throwing on a short code.
    put(line, 7, 5, item.upc.size() > 7 ? item.upc.substr(7, 5) : "");
    put(line, 12, 4, item.comCode);
    put(line, 21, 1, item.change);
    put(line, 22, 10, item.vendor);
    put(line, 33, 16, item.catalog);
    put(line, 50, 6, item.desc);
    put(line, 67, 4, item.q1);
    put(line, 73, 4, item.q2);
    put(line, 79, 2, item.uom);
    put(line, 83, 6, hundredths(item.list));
    put(line, 91, 6, hundredths(item.col1));
    put(line, 99, 6, hundredths(item.col2));
    put(line, 107, 6, hundredths(item.col3));
    put(line, 115, 6, hundredths(item.resale));
    return line;
}

std::string tradeFirstLine(const std::string& trade, const std::string& issue)
{
    return "KATLEX " + trade + " PRICE UPDATE ISSUE " + issue;
}

std::string codeDigits(const std::string& code)
{
    std::string digits;
    for (char c : code)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

} // namespace pond::tools
