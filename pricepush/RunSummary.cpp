// The summary of a run: its text, and its row in the day's summary file.
#include "pricepush/RunSummary.h"

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "pricepush/LogJournal.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

namespace pond::pricepush {

namespace {

// Ties a label to its counter by a member pointer, so that adding up, the text and the file's
// columns can all loop over one table.
struct Count {
    const char* label;
    std::int64_t RunCounts::*value;
};

// The order here is the order of the text's lines and of the file's columns. A header goes only
// into a new or empty file, so a changed order would put later rows under the old headings of a
// file already begun. A counter that is not listed is neither added up by += nor shown.
const Count kCounts[] = {
    {"Items visited", &RunCounts::itemsVisited},
    {"Linked", &RunCounts::linked},
    {"Costs written", &RunCounts::costsWritten},
    {"Vendor prices written", &RunCounts::vendorPricesWritten},
    {"Items created", &RunCounts::itemsCreated},
    {"Supplier rows created", &RunCounts::supplierRowsCreated},
    {"Prices not converted", &RunCounts::pricesNotConverted},
    {"Items without a link", &RunCounts::withoutLink},
    {"Manufacturers without a vendor link", &RunCounts::makersWithoutVendorLink},
    {"Left out as flagged", &RunCounts::leftOutFlagged},
    {"Items unchanged", &RunCounts::unchanged},
};

// An outcome other than stopped or failed reads as completed, so a new enumerator needs its own
// case here.
const char* outcomeText(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::stopped: return "Stopped";
    case RunOutcome::failed: return "Ended by an error";
    default: return "Completed";
    }
}

// Seconds with one decimal and a point, whatever the locale: "12.3".
std::string secondsText(std::chrono::milliseconds elapsed)
{
    // Adding 50 before the division rounds to the nearest tenth: 12345 ms gives 123 and "12.3",
    // 12350 ms gives 124 and "12.4".
    const long long tenths = (elapsed.count() + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string twoDigits(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

// Adds counter by counter through kCounts; the elapsed time and the outcome are not part of
// RunCounts and stay with the caller.
RunCounts& RunCounts::operator+=(const RunCounts& more)
{
    for (const Count& count : kCounts)
        this->*count.value += more.*count.value;
    return *this;
}

std::string summaryText(const RunSummary& summary)
{
    std::string text = std::string(summary.updateRun ? "Update run" : "Run") + ": " + outcomeText(summary.outcome) +
                       " in " + secondsText(summary.elapsed) + " s\r\n";
    for (const Count& count : kCounts)
        text += std::string(count.label) + ": " + std::to_string(summary.counts.*count.value) + "\r\n";
    return text;
}

std::string plannedChangesText(const RunCounts& planned)
{
    // The singular is for exactly one: "0 costs", "1 cost", "2 costs".
    auto count = [](std::int64_t n, const char* one, const char* more) {
        return std::to_string(n) + " " + (n == 1 ? one : more);
    };
    return count(planned.costsWritten, "cost", "costs") + " and " +
           count(planned.vendorPricesWritten, "vendor price", "vendor prices") + " will change, " +
           count(planned.itemsCreated, "item", "items") + " and " +
           count(planned.supplierRowsCreated, "supplier row", "supplier rows") + " will be created.";
}

std::string summaryFileName(const Date& date)
{
    // Relies on logFileName ending in the four characters ".log": 5 March 2004 gives
    // "TU532004.log", and from it "TU532004-summary.csv".
    std::string name = logFileName(date);
    return name.substr(0, name.size() - 4) + "-summary.csv";
}

std::string csvField(const std::string& text)
{
    // Text without a comma, a quote or a line end goes out as it is. Otherwise it is wrapped in
    // quotes and its own quotes are doubled: a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void appendSummaryRow(const std::string& path, const RunStart& start, const RunFacts& facts,
                      const RunSummary& summary)
{
    // Header and row are built in step: seven fixed fields, one for each entry of kCounts, then
    // outcome and seconds. A field added to one needs its partner at the same place in the other,
    // or the columns shift.
    std::vector<std::string> header = {"Date", "Time", "User", "Run", "Cost field", "Cost price", "Vendor price"};
    for (const Count& count : kCounts)
        header.push_back(count.label);
    header.insert(header.end(), {"Outcome", "Seconds"});

    const Date& d = start.date;
    std::vector<std::string> row = {
        std::to_string(d.year) + "-" + twoDigits(d.month) + "-" + twoDigits(d.day),
        twoDigits(start.hour) + ":" + twoDigits(start.minute) + ":" + twoDigits(start.second),
        facts.userId,
        summary.updateRun ? "Update" : "Normal",
        facts.costMethod,
        facts.costPrice,
        facts.vendorPrice};
    for (const Count& count : kCounts)
        row.push_back(std::to_string(summary.counts.*count.value));
    row.insert(row.end(), {outcomeText(summary.outcome), secondsText(summary.elapsed)});

    // The comma is left out while the text is still empty, which works because both lists start
    // with a field that is not empty: the heading "Date" or the date itself.
    auto line = [](const std::vector<std::string>& fields) {
        std::string text;
        for (const std::string& field : fields)
            text += (text.empty() ? "" : ",") + csvField(field);
        return text + "\r\n";
    };
    std::error_code error;
    const auto file = ansiPath(path);
    // A file that exists but holds no bytes, as after a write that failed early, still gets the
    // header.
    const bool fresh = !std::filesystem::exists(file, error) || std::filesystem::file_size(file, error) == 0;
    // The whole row goes out in one write, so rows of two workstations do not interleave.
    const std::string text = (fresh ? line(header) : std::string()) + line(row);
    // Binary mode keeps the CR LF of each line as written; text mode on Windows would add a second
    // CR.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (out)
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed before the check, because a full disk may show only when the buffered bytes go out,
    // and the stream's destructor would drop that error. A file that did not open fails the same
    // check.
    out.flush();
    if (!out)
        throw Error("The run's summary could not be written to " + path);
}

} // namespace pond::pricepush
