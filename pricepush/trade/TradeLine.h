#pragma once
// The trade file an update program leaves: text lines of fixed columns, one catalog item a line, read
// as a stream so that a file of any size costs the same memory.
#include "pricepush/trade/TItmRec.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pond::pricepush {

// The characters of a line that reading keeps: the layout ends at column 120, anything past this is
// never looked at.
inline constexpr std::size_t kTradeLineKept = 256;

// The record of one trade line, by character positions (1-6 Mfr, 7-11 Itm, 12-15 ComCode, 21 Change,
// 22-31 Vendor, 33-48 Catalog, 50-55 Desc, 67-70 Q1, 73-76 Q2, 79-80 Uom, 83-88 LPrice,
// 91-96 Col_1_Price, 99-104 Col_2_Price, 107-112 Col_3_Price, 115-120 resale). A field takes the
// characters as they stand, blanks included; a line shorter than a column gives the characters there
// are, or an empty text. A zero byte is taken as a blank, so no field carries one into a table.
// PicRef stays empty: the trade line has none.
TItmRec tradeRecord(std::string_view line);

// The widest price column of a trade line: six digits, so at most 9,999.99 in hundredths.
inline constexpr std::size_t kTradePriceDigits = 6;

// The price a price column of a trade line holds, in hundredths: digits only, with blanks before or
// after them (the column's padding) and a minus sign right before the first digit for a negative
// price. Anything else (a blank between digits, a point, an exponent, a letter, no digit, more digits
// than a column holds) is no number: nothing.
std::optional<double> tradeHundredths(std::string_view column);

// Splits a byte stream into lines (the trade file, its working copy, the update log journal). CR LF, LF alone and CR alone each end a line; a last line without
// an end still counts, an empty stream has no lines. Bytes are handed on as they stand.
class LineReader {
public:
    // Fills `buffer` with up to `size` bytes and returns how many; 0 at the end of the stream.
    // Raises what it likes on a read error; the reader passes it on.
    using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

    explicit LineReader(Source source);

    // The next line's bytes, handed to `piece` in order as they are read (never its end); false when
    // the stream has no more lines. Memory stays bounded whatever the line's length.
    bool nextLine(const std::function<void(std::string_view)>& piece);
    // The next line, of which the first kTradeLineKept characters are kept.
    bool next(std::string& line);

    // Bytes consumed so far.
    std::uint64_t position() const { return position_; }

private:
    bool fill();
    std::size_t nextBreak(); // the position of the next CR or LF in the buffer, or its end

    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

    Source source_;
    std::string buffer_;
    std::size_t start_ = 0, end_ = 0;
    std::size_t nextCr_ = kUnknown, nextLf_ = kUnknown;
    bool exhausted_ = false;
    std::uint64_t position_ = 0;
};

// The working copy of a trade file: every line but the first, unchanged, each ended by CR LF, handed
// to `out` in pieces as it is read.
void workingCopyOf(LineReader& trade, const std::function<void(std::string_view)>& out);

} // namespace pond::pricepush
