#pragma once
// RunSummary: what one Send To PO/IV run did, counted as it goes and kept batch by batch, so that a
// run ended by an error or by Stop counts exactly the changes that stayed. The window shows it below
// its groups, the console program prints it, and both add it as one row to the day's summary file
// beside the day's log ("TU<d><m><yyyy>-summary.csv"), a header row first when the file is new. A
// window that opens reads its company's last run back from those files.
#include "platform/core/ShortDate.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pond::pricepush {

struct RunCounts {
    std::int64_t itemsVisited = 0;          // catalog price lines read
    std::int64_t linked = 0;                // of them linked to a host item code: the records updated
    std::int64_t costsWritten = 0;          // item costs written
    std::int64_t vendorPricesWritten = 0;   // vendors' most recent prices written
    std::int64_t itemsCreated = 0;          // host items created for a link to a missing item
    std::int64_t supplierRowsCreated = 0;   // supplier item rows created
    std::int64_t pricesNotConverted = 0;    // chosen prices that were no number, left as they were
    std::int64_t withoutLink = 0;           // catalog items without an item link (or linked to blanks)
    std::int64_t makersWithoutVendorLink = 0; // manufacturers met without a vendor link, each once
    std::int64_t leftOutFlagged = 0;        // linked catalog items left out whole for a flagged change
    std::int64_t unchanged = 0;             // linked catalog items pushed whose every new value equals the old

    RunCounts& operator+=(const RunCounts& more);
    friend bool operator==(const RunCounts&, const RunCounts&) = default;
};

enum class RunOutcome { completed, stopped, failed };

struct RunSummary {
    RunCounts counts;
    bool updateRun = false;
    RunOutcome outcome = RunOutcome::completed;
    std::string error; // what ended a failed run, as its message said
    std::chrono::milliseconds elapsed{0};
};

// When a run started, as the summary file records it.
struct RunStart {
    Date date;
    int hour = 0, minute = 0, second = 0;
};

// What a run was asked to do, as the summary file records it.
struct RunFacts {
    std::string userId;
    std::string costMethod, costPrice, vendorPrice; // the texts of the three choices
    std::string company;      // the company's name, as the log's header has it
    std::string dataLocation; // the company's data folder: the runs of a company are told apart by it
};

// The summary as lines for the window and the console, "Label: value", ended by CR LF.
std::string summaryText(const RunSummary& summary);

// "2 costs and 1 vendor price will change, 1 item and 0 supplier rows will be created.": what a run
// is about to write, as the question before it and the console program's first line say it.
std::string plannedChangesText(const RunCounts& planned);

// How the run ended, as the summary file's outcome: "Completed", "Stopped", or "Ended by an error: "
// and the error's text on one line.
std::string endingText(const RunSummary& summary);

// "TU532004-summary.csv": the day's log file name with the summary suffix.
std::string summaryFileName(const Date& date);

// Adds the run's row to the summary file at `path` (in the user's ANSI code page), with the header
// row first when the file is new or empty. The old rows and the new one go to a new file beside it,
// which then takes the old one's place: a write that fails (a full disk) leaves the file as it was,
// and a new day's file is not left behind empty. The caller keeps other writers out meanwhile.
// Raises pond::Error naming the file when it cannot be written.
void appendSummaryRow(const std::string& path, const RunStart& start, const RunFacts& facts,
                      const RunSummary& summary);

// A run as the summary file keeps it.
struct FiledRun {
    RunStart start;
    RunFacts facts;
    RunSummary summary;
};

// The last run of the company in `dataLocation` that the summary files in `folder` hold: the last row
// for that data folder in the most recently written file that has one. Nothing when no file does;
// rows of another layout and files that cannot be read are passed over.
std::optional<FiledRun> lastFiledRun(const std::string& folder, const std::string& dataLocation);

// The filed run as summaryText has it, its heading saying when and by whom:
// "Last run, 2004-03-05 09:07:03 by MARIA: Completed in 12.3 s".
std::string filedRunText(const FiledRun& run);

// A field as a CSV file holds it: quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string& text);

} // namespace pond::pricepush
