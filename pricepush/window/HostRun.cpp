// A run of the push in the user's settings, its update log and its filed summary.
#include "pricepush/window/HostRun.h"

#include "platform/core/Errors.h"
#include "platform/win/File.h"
#include "platform/win/Locale.h"
#include "pricepush/log/LogFolderLock.h"
#include "pricepush/log/LogText.h"

#include <windows.h>

namespace pond::pricepush {

namespace {

// Ties a push run to Windows settings, a lazily created update log and a row in the day's summary
// file. The environment built here hands the push callbacks into the caller's log holder, so the
// logger comes into being only when something first asks for it. The push reports its summary
// through a callback that stores the result, files the row under the log folder's lock and then
// informs the caller. Fallbacks after the run do the same if that callback was not reached,
// whether the run returned or threw.
class LoggerView final : public ChangeLog {
public:
    explicit LoggerView(Tlogger& logger) : logger_(logger) {}
    void AddLogfile(const std::string& line) override { logger_.AddLogfile(line); }
    void batchJournalled(const std::string& journal, std::int64_t batch) override
    {
        logger_.batchJournalled(journal, batch);
    }
    void prepareCommit() override { logger_.prepareCommit(); }
    void committed() override { logger_.committed(); }
    void rolledBack() override { logger_.rolledBack(); }

private:
    Tlogger& logger_;
};

Date localToday()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
}

const std::string& textOf(const std::vector<std::string>& texts, int index)
{
    // Static, so the reference returned for an index out of range, such as -1 for no choice, stays
    // valid after the call.
    static const std::string none;
    return index >= 0 && index < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(index)] : none;
}

} // namespace

RunStart localRunStart()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {{now.wYear, now.wMonth, now.wDay}, now.wHour, now.wMinute, now.wSecond};
}

HostRunLog::~HostRunLog() { close(); }

ChangeLog& HostRunLog::log()
{
    // The view holds a reference to the logger, so the logger is made first. After close() both
    // are null, and the next line starts a fresh logger for the same place.
    if (!logger_) {
        logger_ = std::make_unique<Tlogger>(place_);
        view_ = std::make_unique<LoggerView>(*logger_);
    }
    return *view_;
}

void HostRunLog::note(const std::string& text) noexcept
{
    try {
        // Called only to make sure logger_ exists; the note then goes to it directly, past the
        // view.
        log();
        logger_->note(text);
    } catch (...) {
    }
}

void HostRunLog::close() noexcept
{
    try {
        // The view goes first because it refers to the logger.
        view_.reset();
        logger_.reset();
    } catch (...) {
    }
}

PushEnvironment hostEnvironment(const std::string& systemFolder, HostRunLog& log)
{
    PushEnvironment environment;
    environment.systemFolder = systemFolder;
    environment.today = &localToday;
    environment.currency = &logCurrency;
    environment.decimalSeparator = win::userDecimalSeparator();
    // Both lambdas keep a reference to `log`, which must outlive the environment. This one creates
    // the logger on demand; existingLog gives null until then.
    environment.log = [&log]() -> ChangeLog& { return log.log(); };
    environment.existingLog = [&log]() -> ChangeLog* { return log.existing(); };
    return environment;
}

void refreshPushDatasets(data::TDMKATLEX& dm)
{
    for (auto* table : {&dm.katlex, &dm.updateitems, &dm.katlexvendorslu, &dm.katlexvendors, &dm.supplieritems,
                        &dm.icclass}) {
        if (!*table)
            throw Error("The add-on's data files are not open");
        (*table)->active() ? (*table)->refresh() : (*table)->open();
    }
}

std::string fileSummary(const RunFiling& filing, const PushChoices& choices, const RunStart& start,
                        const RunSummary& summary) noexcept
{
    try {
        const RunFacts facts{filing.userId,
                             textOf(costMethodTexts(), choices.UpdateRG),
                             textOf(itemPriceTexts(), choices.ItemPrice),
                             textOf(vendorPriceTexts(), choices.RGVendor),
                             filing.companyName,
                             filing.dataLocation};
        const std::string folder = logFolder(filing.systemFolder);
        win::createFolderTree(folder); // the log makes it too, but only at its first line
        // Named by the start date: a run from 23:58 to 00:05 is filed under the day it began.
        const std::string path = folder + "\\" + summaryFileName(start.date);
        // Held until the function returns, so the append below happens under it.
        const LogFolderLock lock(folder);
        if (!lock)
            return "The run's summary could not be written to " + path + ": the log folder is locked";
        appendSummaryRow(path, start, facts, summary);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The run's summary could not be written";
    }
}

void runAndFileSummary(PricePush& push, const RunFiling& filing, HostRunResult& result,
                       const std::function<void(const HostRunResult&)>& shown)
{
    result = {};
    // An update run without a trade file only says so; there is no run to sum up.
    result.ran = !push.UpdateMode || push.updateFileFound();
    const RunStart start = localRunStart();
    bool filed = false;
    auto file = [&](const RunSummary& summary) {
        // Set before anything that could throw, so an exception from `shown` does not lead the
        // handlers below to file a second row.
        filed = true;
        result.summary = summary;
        // Without a run no row is written, but `shown` is still called and can tell from `ran`.
        if (result.ran)
            result.filingError = fileSummary(filing, push.choices, start, result.summary);
        if (shown)
            shown(result);
    };
    push.summarised = file;
    try {
        push.GetDataFile();
    } catch (const std::exception& e) {
        // If the summary was already filed, its row stands and the error is only passed on.
        if (!filed) {
            RunSummary ended = push.summary();
            ended.error = e.what();
            file(ended);
        }
        throw;
    } catch (...) {
        if (!filed)
            file(push.summary());
        throw;
    }
    if (!filed)
        file(push.summary());
}

} // namespace pond::pricepush
