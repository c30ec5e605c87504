/*
 * Builds and reads the update log's journal records and decides which lines reach the day's file.
 * journalRecord gives a text its kind letter and line end, and nextRecord takes records back for
 * lastAppendMark and replayJournal. replayJournal first settles the batches and then hands out the
 * text, asking its BatchFate about a batch left without a mark; runJournalBatchFate finds such an
 * answer in a run journal. The naming of the day's file and the rounding to cents are here too.
 */
#include "pricepush/log/LogJournal.h"

#include "platform/core/Text.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace pond::pricepush {

namespace {

// Records longer than this are not ours; they are cut rather than held whole.
const std::size_t kLongestRecord = 64 * 1024;

// The reader may hand over a line in pieces, which are joined here. What exceeds the limit is read
// and dropped, so the next call still starts at the next line.
bool nextRecord(LineReader& reader, std::string& record)
{
    record.clear();
    return reader.nextLine([&record](std::string_view bytes) {
        if (record.size() < kLongestRecord)
            record.append(bytes.substr(0, kLongestRecord - record.size()));
    });
}

} // namespace

std::string logFileName(const Date& date)
{
    return "TU" + std::to_string(date.day) + std::to_string(date.month) + std::to_string(date.year) + ".log";
}

std::string centsText(double amount)
{
    // Infinity and NaN have no digits to round and come out as "0.00".
    if (!std::isfinite(amount))
        amount = 0;
    // The amount's 15 significant digits, in fixed notation.
    const double magnitude = std::fabs(amount);
    // 1234.5 has a logarithm of about 3.09, so four integer digits, which leaves eleven decimals.
    // Amounts below 1 count their leading zero as one digit.
    const int integerDigits = magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 1;
    const int decimals = std::max(2, 15 - integerDigits);
    std::vector<char> buffer(static_cast<std::size_t>(integerDigits + decimals + 8));
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, magnitude);
    std::string digits(buffer.data());
    const std::size_t point = digits.find('.');
    // The third decimal alone decides. 2.675 is stored slightly below its value, but with 14
    // decimals it prints as 2.67500000000000, so the 5 is seen and 267 cents become 268. From 13
    // integer digits on there is no third decimal, and snprintf has already rounded.
    const bool roundUp = point != std::string::npos && point + 3 < digits.size() && digits[point + 3] >= '5';
    std::string whole = digits.substr(0, point) + digits.substr(point + 1, 2); // the amount in cents
    if (roundUp) {
        std::size_t i = whole.size();
        // Carries over nines: 9.999 gives "999", which turns to "000", gets a 1 in front and ends
        // as "10.00".
        while (i > 0 && whole[i - 1] == '9')
            whole[--i] = '0';
        if (i == 0)
            whole.insert(whole.begin(), '1');
        else
            ++whole[i - 1];
    }
    std::string text = whole.substr(0, whole.size() - 2) + "." + whole.substr(whole.size() - 2);
    // The sign is set only if a digit other than zero is left, so -0.001 gives "0.00".
    if (amount < 0 && whole.find_first_not_of('0') != std::string::npos)
        text.insert(text.begin(), '-');
    return text;
}

std::string journalRecord(JournalRecord kind, std::string_view text)
{
    std::string record(1, static_cast<char>(kind));
    record.append(text);
    // Starts behind the kind letter. A line end left in the text would begin a new record, whose
    // first character would be taken for a kind.
    for (std::size_t i = 1; i < record.size(); ++i)
        if (record[i] == '\r' || record[i] == '\n')
            record[i] = ' ';
    record += "\r\n";
    return record;
}

std::string appendMarkText(const AppendMark& mark) { return std::to_string(mark.from) + " " + std::to_string(mark.to); }

std::optional<AppendMark> lastAppendMark(LineReader reader)
{
    std::optional<AppendMark> last;
    std::string record;
    // A record that does not read as two sizes is skipped, so an earlier good mark stays in force.
    while (nextRecord(reader, record)) {
        if (record.empty() || record[0] != static_cast<char>(JournalRecord::Appended))
            continue;
        const std::string_view text = std::string_view(record).substr(1);
        const std::size_t blank = text.find(' ');
        if (blank == std::string_view::npos)
            continue;
        const auto from = parseWholeNumber<std::uint64_t>(text.substr(0, blank));
        const auto to = parseWholeNumber<std::uint64_t>(text.substr(blank + 1));
        if (from && to && *from <= *to)
            last = AppendMark{*from, *to};
    }
    return last;
}

void (*afterHostCommit)() = nullptr;

std::optional<bool> runJournalBatchFate(const std::string& folder, std::string_view runBatch)
{
    // The number follows the last tab, so a tab within the path does no harm. Without a tab the
    // text names no batch, which counts as rolled back.
    const std::size_t tab = runBatch.rfind('\t');
    if (tab == std::string_view::npos)
        return false;
    const auto batch = parseWholeNumber<std::int64_t>(runBatch.substr(tab + 1));
    std::string path(runBatch.substr(0, tab));
    if (!folder.empty())
        path = folder + (folder.find('\\') != std::string::npos ? "\\" : "/") + path;
    std::ifstream in(path, std::ios::binary);
    if (!batch || *batch < 1 || !in)
        return false;
    // A mark is a record of its letter alone; the n-th one ends the n-th batch.
    std::int64_t marks = 0;
    // With the marks C and R in the file, batch 1 is committed and batch 2 is rolled back.
    for (std::string record; std::getline(in, record);) {
        if (record == "C" || record == "R") {
            if (++marks == *batch)
                return record == "C";
        }
    }
    // Fewer marks than the batch's number: the fate is open, which the caller must keep apart from
    // false.
    return std::nullopt;
}

bool replayJournal(const std::function<LineReader()>& open, const std::function<void(std::string_view line)>& out,
                   const BatchFate& fate)
{
    std::vector<bool> committed; // per batch: a run of L records and the marker after it
    std::string record;
    bool noted = false;
    {
        LineReader reader = open();
        bool inBatch = false, marked = true;
        std::string runBatch; // the open batch's J record
        // Only the last batch can lack a mark, since lines that follow without a C or R still
        // belong to the open batch. That is why one call after the loop is enough. With no J
        // record, or no fate function, the batch counts as rolled back.
        auto decideUnmarked = [&]() -> bool {
            if (inBatch && !marked) {
                const std::optional<bool> decided = fate && !runBatch.empty() ? fate(runBatch) : std::optional<bool>(false);
                if (!decided)
                    return false;
                committed.back() = *decided;
            }
            return true;
        };
        while (nextRecord(reader, record)) {
            const char kind = record.empty() ? '\0' : record[0];
            if (kind == static_cast<char>(JournalRecord::Line) && !inBatch) {
                committed.push_back(false);
                inBatch = true;
                marked = false;
            } else if (kind == static_cast<char>(JournalRecord::RunBatch)) {
                runBatch = record.substr(1);
            } else if (kind == static_cast<char>(JournalRecord::Commit) || kind == static_cast<char>(JournalRecord::Rollback)) {
                // A mark with no lines before it belongs to no entry of committed and must not
                // touch the previous batch's flag.
                if (inBatch)
                    committed.back() = kind == static_cast<char>(JournalRecord::Commit);
                inBatch = false;
                marked = true;
                runBatch.clear();
            } else if (kind == static_cast<char>(JournalRecord::Note)) {
                noted = true;
            }
        }
        // Asked before the second pass, so an undecided batch ends the call while nothing has been
        // given to out.
        if (!decideUnmarked())
            return false;
    }
    // Header records do not count here: a window that committed nothing and left no note adds no
    // bare header.
    bool any = noted;
    for (bool batch : committed)
        any = any || batch;
    if (!any)
        return true;
    LineReader reader = open();
    std::size_t batch = 0;
    bool inBatch = false;
    while (nextRecord(reader, record)) {
        const char kind = record.empty() ? '\0' : record[0];
        const std::string_view text = std::string_view(record).substr(record.empty() ? 0 : 1);
        if (kind == static_cast<char>(JournalRecord::Header) || kind == static_cast<char>(JournalRecord::Note)) {
            out(text);
        } else if (kind == static_cast<char>(JournalRecord::Line)) {
            // Batches must be counted as in the first pass, the first L after a mark opening one,
            // or the flags would meet the wrong lines. For L L C L R the flags are true and false:
            // the first two lines go out, the third does not.
            if (!inBatch) {
                inBatch = true;
                ++batch;
            }
            // batch counts from 1, hence the minus one; the size check keeps the index within the
            // flags of the first pass.
            if (batch <= committed.size() && committed[batch - 1])
                out(text);
        } else if (kind == static_cast<char>(JournalRecord::Commit) || kind == static_cast<char>(JournalRecord::Rollback)) {
            inBatch = false;
        }
    }
    return true;
}

} // namespace pond::pricepush
