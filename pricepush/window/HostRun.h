#pragma once
// What a run of the push needs on Windows, the same with the Send To PO/IV window and without one
// (the console program's scheduled runs): the update log opened at the run's first line, today's
// date and the user's number formats, the datasets refreshed before the run, and the run's summary
// filed in the day's summary file beside the day's log.
#include "pricepush/rules/PricePush.h"
#include "pricepush/rules/RunSummary.h"
#include "pricepush/log/Tlogger.h"

#include <memory>
#include <string>

namespace pond::pricepush {

// The update log of one window or one console run, created at its first line, as the push sees it.
class HostRunLog {
public:
    explicit HostRunLog(LogPlace place) : place_(std::move(place)) {}
    ~HostRunLog();
    HostRunLog(const HostRunLog&) = delete;
    HostRunLog& operator=(const HostRunLog&) = delete;

    ChangeLog& log();
    ChangeLog* existing() { return view_.get(); }
    // A line of the block outside the run's batches, so that the block (with its header) reaches
    // the day's file also when nothing was committed: "Ended by an error: ...". A log that cannot be
    // written troubles nobody.
    void note(const std::string& text) noexcept;
    // Adds the block to the day's file; a log that cannot be written troubles nobody.
    void close() noexcept;

private:
    LogPlace place_;
    std::unique_ptr<Tlogger> logger_;
    std::unique_ptr<ChangeLog> view_;
};

// The environment of a run in the user's settings, logging into `log`; no gauge and no Stop.
PushEnvironment hostEnvironment(const std::string& systemFolder, HostRunLog& log);

// Changes others made since the datasets were opened are seen by the run.
void refreshPushDatasets(data::TDMKATLEX& dm);

// What a run ended with, after its summary was filed.
struct HostRunResult {
    bool ran = false;       // false for an update run that found no trade file
    RunSummary summary;
    std::string filingError; // why the summary file could not be written, or empty
};

// Where a run's summary is filed, and who ran it on which company.
struct RunFiling {
    std::string systemFolder; // the day's summary file is in its "logs" folder
    std::string userId;
    std::string companyName;
    std::string dataLocation;
};

// The moment as the summary file records a run's start.
RunStart localRunStart();

// The run's row, for a run with `choices` on `filing`'s company, added to the day's summary file
// while no other window or console run replaces it. Never raises: why it could not be written is
// returned, or empty.
std::string fileSummary(const RunFiling& filing, const PushChoices& choices, const RunStart& start,
                        const RunSummary& summary) noexcept;

// Runs `push` and files its summary in the day's summary file in the system folder's "logs"
// folder, also when an error ended the run (the error then goes on, `result` filled in, the row
// saying "Ended by an error: " and the error's text). `shown` hears the result before the completion
// note, or after the error.
void runAndFileSummary(PricePush& push, const RunFiling& filing, HostRunResult& result,
                       const std::function<void(const HostRunResult&)>& shown = {});

} // namespace pond::pricepush
