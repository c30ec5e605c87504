#pragma once
// What must hold for any trade file whatever, checked by the trade fuzzer and by the replay of its
// corpus: the line reader splits as a plain reading of the whole text does, whatever the size of the
// pieces it is fed, and every record stays within its columns.
#include "pricepush/trade/TradeLine.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pond::pricepush::fuzz {

// The lines of the whole text at once: CR LF, LF and CR each end one.
inline std::vector<std::string> plainLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

inline LineReader readerOver(std::string_view text, std::size_t pieceSize)
{
    return LineReader([text, pieceSize, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
        std::size_t n = std::min({pieceSize, size, text.size() - at});
        std::copy_n(text.data() + at, n, buffer);
        at += n;
        return n;
    });
}

// The price a column holds read the plain way: blanks around an optional minus sign and one to six
// digits; nothing for any other text.
inline std::optional<double> plainHundredths(std::string_view column)
{
    const std::size_t first = column.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    std::string_view number = column.substr(first, column.find_last_not_of(' ') + 1 - first);
    const bool negative = number.front() == '-';
    if (negative)
        number.remove_prefix(1);
    if (number.empty() || number.size() > kTradePriceDigits ||
        number.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const double value = std::stod(std::string(number));
    return negative ? -value : value;
}

// Empty when everything holds; otherwise what went wrong.
inline std::string tradeInvariantViolation(std::string_view text)
{
    const std::vector<std::string> expected = plainLines(text);
    std::string expectedCopy;
    for (std::size_t i = 1; i < expected.size(); ++i)
        expectedCopy += expected[i] + "\r\n";

    for (std::size_t pieceSize : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
        LineReader whole = readerOver(text, pieceSize);
        std::string line;
        for (std::size_t i = 0;; ++i) {
            line.clear();
            if (!whole.nextLine([&line](std::string_view bytes) { line.append(bytes); })) {
                if (i != expected.size())
                    return std::to_string(i) + " lines instead of " + std::to_string(expected.size());
                break;
            }
            if (i >= expected.size() || line != expected[i])
                return "line " + std::to_string(i + 1) + " differs";
        }
        if (whole.position() != text.size())
            return "not every byte consumed";
        if (pieceSize != 3)
            continue; // the kept lines, records and copy once, in pieces that split line ends

        LineReader kept = readerOver(text, pieceSize);
        for (std::size_t i = 0; kept.next(line); ++i) {
            if (i >= expected.size() || line != expected[i].substr(0, kTradeLineKept))
                return "kept line " + std::to_string(i + 1) + " differs";
            const TItmRec record = tradeRecord(line);
            const struct {
                const std::string& field;
                std::size_t first, width;
            } columns[] = {{record.Mfr, 1, 6},      {record.Itm, 7, 5},         {record.ComCode, 12, 4},
                           {record.Change, 21, 1},  {record.Vendor, 22, 10},    {record.Catalog, 33, 16},
                           {record.Desc, 50, 6},    {record.Q1, 67, 4},         {record.Q2, 73, 4},
                           {record.Uom, 79, 2},     {record.LPrice, 83, 6},     {record.Col_1_Price, 91, 6},
                           {record.Col_2_Price, 99, 6}, {record.Col_3_Price, 107, 6}, {record.resale, 115, 6}};
            for (const auto& column : columns) {
                std::string want = line.size() < column.first ? std::string()
                                                              : line.substr(column.first - 1, column.width);
                std::replace(want.begin(), want.end(), '\0', ' ');
                if (column.field != want)
                    return "column at " + std::to_string(column.first) + " of line " + std::to_string(i + 1);
            }
            if (!record.PicRef.empty())
                return "a picture reference from a trade line";
            // A price column gives digits or nothing, never more than its six digits can hold.
            for (const std::string* price :
                 {&record.LPrice, &record.Col_1_Price, &record.Col_2_Price, &record.Col_3_Price, &record.resale}) {
                const std::optional<double> hundredths = tradeHundredths(*price);
                if (hundredths != plainHundredths(*price))
                    return "price \"" + *price + "\" of line " + std::to_string(i + 1) + " read otherwise";
                if (hundredths && (*hundredths > 999999 || *hundredths < -999999))
                    return "price of line " + std::to_string(i + 1) + " beyond its column";
            }
        }

        LineReader trade = readerOver(text, pieceSize);
        std::string copy;
        workingCopyOf(trade, [&copy](std::string_view bytes) { copy.append(bytes); });
        if (copy != expectedCopy)
            return "working copy differs";
    }
    return {};
}

} // namespace pond::pricepush::fuzz
