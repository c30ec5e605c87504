#pragma once
// What a run of the push needs on Windows, the same with the Send To PO/IV window and without one
// (the console program's scheduled runs): the update log opened at the run's first line, today's
// date and the user's number formats, the datasets refreshed before the run, and the run's summary
// filed in the day's summary file beside the day's log.
#include "pricepush/PricePush.h"
#include "pricepush/RunSummary.h"
#include "pricepush/Tlogger.h"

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

// Runs `push` and files its summary in the day's summary file in the system folder's "logs"
// folder, also when an error ended the run (the error then goes on, `result` filled in). `shown`
// hears the result before the completion note, or after the error.
void runAndFileSummary(PricePush& push, const std::string& systemFolder, const std::string& userId,
                       HostRunResult& result, const std::function<void(const HostRunResult&)>& shown = {});

} // namespace pond::pricepush
