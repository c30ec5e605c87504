/*
 * Splits a byte stream into lines, cuts a line into the fixed columns of a record and reads price
 * columns as numbers. LineReader fills one buffer from its source, finds the next break in it and
 * hands the bytes before it on in pieces; nextLine does this work, and next gathers its pieces
 * into a string of limited length.
 */
#include "pricepush/trade/TradeLine.h"

#include <algorithm>
#include <cstring>

namespace pond::pricepush {

namespace {

const std::size_t kReadSize = 64 * 1024;

// Characters `first` to `first + width - 1`, counted from 1, of the line; fewer when it is shorter.
std::string column(std::string_view line, std::size_t first, std::size_t width)
{
    // Without this check, substr would throw for a line that ends well before the column. A line
    // of 85 characters still gives three characters for the column at 83.
    if (line.size() < first)
        return {};
    std::string text(line.substr(first - 1, width));
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

} // namespace

TItmRec tradeRecord(std::string_view line)
{
    TItmRec record;
    record.Mfr = column(line, 1, 6);
    record.Itm = column(line, 7, 5);
    record.ComCode = column(line, 12, 4);
    record.Change = column(line, 21, 1);
    record.Vendor = column(line, 22, 10);
    record.Catalog = column(line, 33, 16);
    record.Desc = column(line, 50, 6);
    record.Q1 = column(line, 67, 4);
    record.Q2 = column(line, 73, 4);
    record.Uom = column(line, 79, 2);
    record.LPrice = column(line, 83, 6);
    record.Col_1_Price = column(line, 91, 6);
    record.Col_2_Price = column(line, 99, 6);
    record.Col_3_Price = column(line, 107, 6);
    record.resale = column(line, 115, 6);
    return record;
}

std::optional<double> tradeHundredths(std::string_view column)
{
    std::size_t at = column.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return std::nullopt;
    const bool negative = column[at] == '-';
    if (negative)
        ++at;
    const std::size_t digitsFrom = at;
    std::int64_t hundredths = 0;
    // "  1250" gives 1250 and "-00125" gives -125. The loop stops after six digits, so the sum
    // cannot overflow, and a seventh digit is then refused below as a character that is no blank.
    while (at < column.size() && column[at] >= '0' && column[at] <= '9' && at - digitsFrom < kTradePriceDigits)
        hundredths = hundredths * 10 + (column[at++] - '0');
    if (at == digitsFrom || column.find_first_not_of(' ', at) != std::string_view::npos)
        return std::nullopt;
    return static_cast<double>(negative ? -hundredths : hundredths);
}

LineReader::LineReader(Source source) : source_(std::move(source)) {}

// Overwrites the buffer, so it may be called only once all its bytes are consumed. After the
// source has returned 0 it is not asked again.
bool LineReader::fill()
{
    if (exhausted_)
        return false;
    buffer_.resize(kReadSize);
    std::size_t got = source_(buffer_.data(), buffer_.size());
    start_ = 0;
    end_ = std::min(got, buffer_.size());
    nextCr_ = nextLf_ = kUnknown;
    if (end_ == 0)
        exhausted_ = true;
    return end_ > 0;
}

std::size_t LineReader::nextBreak()
{
    // Each search remembers what it found, so a buffer is searched once for each kind of break
    // whatever the number of lines in it.
    auto search = [this](std::size_t& found, char c) {
        // A remembered break is stale once start_ has passed it. The value end_ means this buffer
        // holds no more of that character, and it stays valid until the next fill.
        if (found < start_ || found == kUnknown) {
            const void* at = std::memchr(buffer_.data() + start_, c, end_ - start_);
            found = at ? static_cast<std::size_t>(static_cast<const char*>(at) - buffer_.data()) : end_;
        }
        return found;
    };
    return std::min(search(nextCr_, '\r'), search(nextLf_, '\n'));
}

bool LineReader::nextLine(const std::function<void(std::string_view)>& piece)
{
    if (start_ == end_ && !fill())
        return false;
    for (;;) {
        if (start_ == end_ && !fill())
            return true; // the last line, without an end
        const std::size_t lineEnd = nextBreak();
        if (lineEnd != start_)
            piece(std::string_view(buffer_.data() + start_, lineEnd - start_));
        position_ += lineEnd - start_;
        start_ = lineEnd;
        // No break in the rest of this buffer: the line goes on in the next one, so "abc" and
        // "def" on either side of the boundary arrive as two pieces of one line.
        if (lineEnd == end_)
            continue;
        const bool carriageReturn = buffer_[lineEnd] == '\r';
        ++start_;
        ++position_;
        // The LF of a CR LF may be the first byte of the next buffer, hence the fill. Any other
        // byte there is left for the next line.
        if (carriageReturn && (start_ < end_ || fill()) && buffer_[start_] == '\n') {
            ++start_;
            ++position_;
        }
        return true;
    }
}

bool LineReader::next(std::string& line)
{
    line.clear();
    return nextLine([&line](std::string_view bytes) {
        // Bytes past the limit are dropped but still consumed, so the next call starts at a new
        // line.
        if (line.size() < kTradeLineKept)
            line.append(bytes.substr(0, kTradeLineKept - line.size()));
    });
}

void workingCopyOf(LineReader& trade, const std::function<void(std::string_view)>& out)
{
    trade.nextLine([](std::string_view) {}); // the update program's own first line
    while (trade.nextLine(out))
        out("\r\n");
}

} // namespace pond::pricepush
