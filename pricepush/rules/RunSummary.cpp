// The summary of a run: its text, and its row in the day's summary file.
#include "pricepush/rules/RunSummary.h"

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "pricepush/log/LogJournal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

namespace pond::pricepush {

namespace {

// Ties a column's label to a pointer to the member that holds its number, so one loop over the
// table can add, print, file or read back a counter without naming it.
struct Count {
    const char* label;
    std::int64_t RunCounts::*value;
};

// The order here is both the order of the lines in the texts and the order of the count columns in
// the file. A counter left out of this table is neither summed by operator+= nor written. Adding,
// renaming or moving an entry changes the heading, and lastRowOf then finds no run in files begun
// with the old one.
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

// endingText writes these words and filedRunOf looks for them at the start of the outcome column,
// so both use this one constant.
const char* const kEndedByAnError = "Ended by an error";

// filedRunOf compares the outcome column with the words "Completed" and "Stopped" in its own code:
// a change of wording here has to be made there too.
const char* outcomeText(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::stopped: return "Stopped";
    case RunOutcome::failed: return kEndedByAnError;
    default: return "Completed";
    }
}

// The columns of the summary file, in order: the counts between the choices and the outcome, the
// company's after the seconds, so that the rows of a day's file begun before them keep their places.
std::vector<std::string> columnNames()
{
    // The seven names before the counts and the four after them must match the order in which
    // appendSummaryRow fills a row and the positions filedRunOf reads from.
    std::vector<std::string> names = {"Date", "Time", "User", "Run", "Cost field", "Cost price", "Vendor price"};
    for (const Count& count : kCounts)
        names.push_back(count.label);
    names.insert(names.end(), {"Outcome", "Seconds", "Company", "Data folder"});
    return names;
}

// A field holds no line end, so that a row is one line of the file.
std::string oneLine(std::string text)
{
    // Each line-end character becomes a blank of its own, so a CR LF pair leaves two. lastRowOf
    // splits the file at line feeds without regard to quotes, and a line end inside a field would
    // break its row in two.
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// Seconds with one decimal and a point, whatever the locale: "12.3".
std::string secondsText(std::chrono::milliseconds elapsed)
{
    // Adding 50 before the division rounds to the nearest tenth: 12345 ms gives 123 tenths,
    // "12.3", and 12350 ms gives 124, "12.4".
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

RunCounts& RunCounts::operator+=(const RunCounts& more)
{
    // The batches of a run add their counts to the run's through this once their host rows are
    // committed.
    for (const Count& count : kCounts)
        this->*count.value += more.*count.value;
    return *this;
}

namespace {

std::string countLines(const RunSummary& summary)
{
    std::string text;
    for (const Count& count : kCounts)
        text += std::string(count.label) + ": " + std::to_string(summary.counts.*count.value) + "\r\n";
    return text;
}

std::string outcomeAndTime(const RunSummary& summary)
{
    return std::string(outcomeText(summary.outcome)) + " in " + secondsText(summary.elapsed) + " s\r\n";
}

} // namespace

std::string summaryText(const RunSummary& summary)
{
    return std::string(summary.updateRun ? "Update run" : "Run") + ": " + outcomeAndTime(summary) + countLines(summary);
}

std::string endingText(const RunSummary& summary)
{
    // A failed run without an error text falls through to the bare words. Otherwise the error
    // follows after a colon and a blank, the two characters filedRunOf skips when it reads the row
    // back.
    if (summary.outcome == RunOutcome::failed && !summary.error.empty())
        return std::string(kEndedByAnError) + ": " + oneLine(summary.error);
    return outcomeText(summary.outcome);
}

std::string plannedChangesText(const RunCounts& planned)
{
    // One alone takes the singular; zero reads "0 costs".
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
    // The log name's last four characters give way to the suffix. lastFiledRun finds the files by
    // that same suffix, so the two must change together.
    std::string name = logFileName(date);
    return name.substr(0, name.size() - 4) + "-summary.csv";
}

std::string csvField(const std::string& text)
{
    // Text without a comma, quote or line end goes out as it is. Otherwise it is wrapped in quotes
    // and each quote inside is doubled: 5" x 3 becomes "5"" x 3".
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

namespace {

std::string csvLine(const std::vector<std::string>& fields)
{
    std::string text;
    // The comma depends on text already being there, so the first field must not be empty. Both
    // callers keep to that: a row begins with its date, the heading with "Date".
    for (const std::string& field : fields)
        text += (text.empty() ? "" : ",") + csvField(oneLine(field));
    return text + "\r\n";
}

std::string dateText(const Date& d)
{
    return std::to_string(d.year) + "-" + twoDigits(d.month) + "-" + twoDigits(d.day);
}

std::string timeText(const RunStart& start)
{
    return twoDigits(start.hour) + ":" + twoDigits(start.minute) + ":" + twoDigits(start.second);
}

// A name beside `file` that no other writer picks.
std::filesystem::path besideFile(const std::filesystem::path& file)
{
    // The generator is seeded once per process, from the random device mixed with the clock, and
    // then gives a new number for each call. The name stays in the file's own folder, so the later
    // rename does not have to cross volumes.
    static std::mt19937_64 random{std::random_device{}() ^
                                  static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    char unique[24];
    std::snprintf(unique, sizeof unique, ".%016llx.new", static_cast<unsigned long long>(random()));
    std::filesystem::path beside = file;
    beside += unique;
    return beside;
}

} // namespace

void appendSummaryRow(const std::string& path, const RunStart& start, const RunFacts& facts,
                      const RunSummary& summary)
{
    std::vector<std::string> row = {dateText(start.date), timeText(start), facts.userId,
                                    summary.updateRun ? "Update" : "Normal", facts.costMethod, facts.costPrice,
                                    facts.vendorPrice};
    for (const Count& count : kCounts)
        row.push_back(std::to_string(summary.counts.*count.value));
    row.insert(row.end(), {endingText(summary), secondsText(summary.elapsed), facts.company, facts.dataLocation});

    // Built before any file is touched, so that every failure below reports the same message.
    const Error failed("The run's summary could not be written to " + path);
    const auto file = ansiPath(path);
    std::error_code error;
    std::string text;
    if (std::filesystem::exists(file, error)) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw failed;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            throw failed;
    } else if (error) {
        // Not knowing whether the file exists is a failure, not a missing file: taking it for
        // missing would replace the day's earlier rows with a new file.
        throw failed;
    }
    // A row an earlier writer left cut short keeps its own line.
    if (!text.empty() && text.back() != '\n')
        text += "\r\n";
    // The heading is written for a new or empty file. A file that already has text keeps the
    // heading it began with.
    if (text.empty())
        text = csvLine(columnNames());
    text += csvLine(row);

    // The old text and the new row go to a second file, which then takes the first one's place. A
    // write that fails halfway leaves the day's rows as they were.
    const std::filesystem::path fresh = besideFile(file);
    bool written = false;
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Buffered text may fail to reach the file only at the flush or the close, so the result
        // is taken after the flush and checked again after the close.
        out.flush();
        written = static_cast<bool>(out);
        out.close(); // also after a failed write: an open file cannot be removed on Windows
        written = written && !out.fail();
    }
    if (!written) {
        std::filesystem::remove(fresh, error);
        throw failed;
    }
    std::filesystem::rename(fresh, file, error);
    if (error) {
        std::filesystem::remove(fresh, error);
        throw failed;
    }
}

namespace {

// The fields of one CSV line as csvLine writes them.
std::vector<std::string> csvFields(std::string_view line)
{
    // Starts with one empty field and adds another at each comma, so "a,,b" gives three fields and
    // an empty line gives one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// On text that does not parse, `value` keeps what it held and the caller gives up the row.
template <class T>
bool readNumber(const std::string& text, T& value)
{
    const std::optional<std::int64_t> number = parseWholeNumber<std::int64_t>(text);
    if (!number)
        return false;
    value = static_cast<T>(*number);
    return true;
}

// A row of the file's layout back as the run it records; nothing when a field does not read.
std::optional<FiledRun> filedRunOf(const std::vector<std::string>& fields)
{
    // The names before the counts take positions 0 to 6, so atFirstCount is 7. With eleven counts
    // the outcome is at 18 and the data folder at 21. The caller must have checked that the row
    // has all 22 columns, since the fields are indexed without a test here.
    enum : size_t { atDate, atTime, atUser, atRun, atCostField, atCostPrice, atVendorPrice, atFirstCount };
    const size_t atOutcome = atFirstCount + std::size(kCounts), atSeconds = atOutcome + 1, atCompany = atOutcome + 2,
                 atDataFolder = atOutcome + 3;
    FiledRun filed;
    int year = 0, month = 0, day = 0;
    if (std::sscanf(fields[atDate].c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3 ||
        std::sscanf(fields[atTime].c_str(), "%2d:%2d:%2d", &filed.start.hour, &filed.start.minute,
                    &filed.start.second) != 3)
        return std::nullopt;
    filed.start.date = {year, month, day};
    filed.facts = {fields[atUser], fields[atCostField], fields[atCostPrice], fields[atVendorPrice], fields[atCompany],
                   fields[atDataFolder]};
    filed.summary.updateRun = fields[atRun] == "Update";
    for (size_t i = 0; i < std::size(kCounts); ++i)
        if (!readNumber(fields[atFirstCount + i], filed.summary.counts.*kCounts[i].value))
            return std::nullopt;
    const std::string& ending = fields[atOutcome];
    const std::string endedByAnError = kEndedByAnError;
    if (ending == "Completed") {
        filed.summary.outcome = RunOutcome::completed;
    } else if (ending == "Stopped") {
        filed.summary.outcome = RunOutcome::stopped;
    } else if (ending.rfind(endedByAnError, 0) == 0) {
        filed.summary.outcome = RunOutcome::failed;
        // Steps over the colon and blank endingText put in: "Ended by an error: disk full" gives
        // back "disk full".
        if (ending.size() > endedByAnError.size() + 2)
            filed.summary.error = ending.substr(endedByAnError.size() + 2);
    } else {
        return std::nullopt;
    }
    const std::string& seconds = fields[atSeconds];
    const size_t point = seconds.find('.');
    std::int64_t whole = 0, tenths = 0;
    // Without a point the whole text is read as seconds and the tenths stay 0. "12.3" reads as 12
    // and 3, which makes 12300 ms; what secondsText rounded off does not come back.
    if (!readNumber(seconds.substr(0, point), whole) ||
        (point != std::string::npos && !readNumber(seconds.substr(point + 1, 1), tenths)))
        return std::nullopt;
    filed.summary.elapsed = std::chrono::milliseconds(whole * 1000 + tenths * 100);
    return filed;
}

// The last row of `dataLocation` in one summary file.
std::optional<FiledRun> lastRowOf(const std::filesystem::path& file, const std::string& dataLocation)
{
    // A file that does not open gives no lines, and so no run.
    std::ifstream in(file, std::ios::binary);
    const size_t columns = columnNames().size();
    std::optional<FiledRun> last;
    bool header = true;
    for (std::string line; std::getline(in, line);) {
        // The file is read in binary, so the carriage return of each line end is still there and
        // would otherwise stick to the last field, the data folder.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> fields = csvFields(line);
        if (std::exchange(header, false)) {
            // A day's file begun with another layout: its rows cannot be read by this one.
            if (fields != columnNames())
                return std::nullopt;
            continue;
        }
        // The column count is tested first, because the data folder is looked up as the last
        // column. Rows of other data folders are passed over.
        if (fields.size() != columns || !sameFolder(fields[columns - 1], dataLocation))
            continue;
        // Rows are appended in the order the runs end, so a later match replaces an earlier one. A
        // row that does not read leaves the previous match standing.
        if (std::optional<FiledRun> filed = filedRunOf(fields))
            last = std::move(filed);
    }
    return last;
}

} // namespace

// Looks through the summary files from the latest written to the oldest and returns the first run
// found for the data folder. A newer file without such a row does not end the search.
std::optional<FiledRun> lastFiledRun(const std::string& folder, const std::string& dataLocation)
{
    try {
        std::error_code error;
        std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
        for (std::filesystem::directory_iterator entry(ansiPath(folder), error), end; !error && entry != end;
             entry.increment(error)) {
            const std::string name = ansiText(entry->path().filename());
            const std::string suffix = "-summary.csv";
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            // A file whose time cannot be read is left out, but the walk goes on: the increment
            // sets `error` anew before the loop tests it.
            const auto written = entry->last_write_time(error);
            if (!error)
                files.emplace_back(written, entry->path());
        }
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [written, file] : files)
            if (std::optional<FiledRun> last = lastRowOf(file, dataLocation))
                return last;
    } catch (const std::exception&) {
        // A folder that cannot be read holds no run to show.
    }
    return std::nullopt;
}

std::string filedRunText(const FiledRun& run)
{
    return std::string(run.summary.updateRun ? "Last update run, " : "Last run, ") + dateText(run.start.date) + " " +
           timeText(run.start) + " by " + run.facts.userId + ": " + outcomeAndTime(run.summary) +
           countLines(run.summary);
}

} // namespace pond::pricepush
