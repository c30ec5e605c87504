// A Send To PO/IV run without a window, as run_push gives it to the console program.
#include "app/ScheduledPush.h"

#include "app/DataModuleStart.h"
#include "app/Export.h"
#include "app/FirstRun.h"
#include "app/Session.h"
#include "data/DataModule.h"
#include "hostenv/HostKey.h"
#include "hostenv/TSSet.h"
#include "linkwindows/common/SuggestionReview.h"
#include "linkwindows/suggest/SuggestionsCsv.h"
#include "platform/core/Errors.h"
#include "platform/core/Messages.h"
#include "platform/core/Paths.h"
#include "platform/core/ScopeGuard.h"
#include "platform/win/Registry.h"
#include "pricepush/undo/RunJournal.h"
#include "platform/win/StructuredGuard.h"
#include "pricepush/window/HostRun.h"
#include "pricepush/preview/PushPreview.h"
#include "pricepush/undo/PushUndo.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>

namespace pond::app {

namespace {

// Every note and error goes to the caller's function; a question is answered No.
class ReportedMessages final : public Messages {
public:
    // The function may be null; send then drops the text instead of calling it.
    explicit ReportedMessages(PondPushReport report) : report_(report) {}
    void note(const std::string& text) override { send(POND_PUSH_NOTE, text); }
    void error(const std::string& text) override { send(POND_PUSH_ERROR, text); }
    bool confirm(const std::string& text) override
    {
        send(POND_PUSH_NOTE, text + " (answered No: nobody is there to answer)");
        return false;
    }

private:
    void send(int kind, const std::string& text)
    {
        if (report_)
            report_(kind, text.c_str());
    }
    PondPushReport report_;
};

// An error that decides the exit code.
struct Failure {
    // Failure does not derive from std::exception, so handlers for std::exception let it pass and
    // its own exit code reaches runScheduledPush.
    PondPushResult result;
    std::string text;
};

// Windows calls the handler on a thread of its own while the run reads the flag through
// stopRequested, so it has to be atomic.
std::atomic<bool> stopAsked{false};

// TRUE keeps Windows from going on to the default handler, which would end the process in the
// middle of an item. Other events, such as closing the console, are passed on with FALSE.
BOOL WINAPI onConsoleBreak(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        stopAsked = true;
        return TRUE;
    }
    return FALSE;
}

// Ctrl+C and Ctrl+Break end the run between two items while it goes on.
struct StopOnConsoleBreak {
    StopOnConsoleBreak()
    {
        // Cleared before the handler is registered: a break from an earlier call cannot stop this
        // run, and one that comes right after registration is not lost.
        stopAsked = false;
        SetConsoleCtrlHandler(&onConsoleBreak, TRUE);
    }
    ~StopOnConsoleBreak() { SetConsoleCtrlHandler(&onConsoleBreak, FALSE); }
    StopOnConsoleBreak(const StopOnConsoleBreak&) = delete;
    StopOnConsoleBreak& operator=(const StopOnConsoleBreak&) = delete;
};

// With three items, 0 to 2 pass while -1 and 3 fail. The sign is tested here because the index is
// later cast to size_t.
bool inRange(int index, const std::vector<std::string>& items)
{
    return index >= 0 && index < static_cast<int>(items.size());
}

// Only the preview: every change the run would make, as CSV; nothing is written to the host.
void writePreview(pricepush::PricePush& push, const std::string& file)
{
    std::ofstream out(ansiPath(file), std::ios::binary | std::ios::trunc);
    if (!out)
        throw Failure{POND_PUSH_RUN_FAILED, "The preview file given cannot be written"};
    const std::int64_t rows = pricepush::writePreviewCsv(push, out);
    out.flush();
    if (!out)
        throw Failure{POND_PUSH_RUN_FAILED, "The preview file given cannot be written"};
    messages().note("The preview of " + std::to_string(rows) + (rows == 1 ? " change" : " changes") +
                    " was written to " + file + "; nothing was changed.");
}

// Only the link suggestions: every unlinked catalog item's and manufacturer's, as CSV; nothing is
// written but the file, and that whole or not at all: it goes in under its name once complete.
PondPushResult writeSuggestions(data::TDMKATLEX& dm, const std::string& file)
{
    StopOnConsoleBreak stop;
    links::SuggestionOptions options;
    options.stopRequested = [] { return stopAsked.load(); };
    links::NoFeedback quiet;
    // The pairs rejected in the link windows are left out here too; a store older than their table has none.
    links::SuggestionRejections rejected;
    if (dm.trreject) {
        for (const auto& [code, kind] : {std::pair{"I", links::SuggestionKind::Item}, std::pair{"V", links::SuggestionKind::Vendor}}) {
            links::RejectedSuggestions kept(*dm.trreject, code);
            kept.load();
            links::addRejections(rejected, kept, kind);
        }
    }
    const links::SuggestionRun items = links::suggestItemLinks(dm, rejected, quiet, options);
    const links::SuggestionRun vendors =
        items.stopped ? links::SuggestionRun{} : links::suggestVendorLinks(dm, dm.Cdsven.rows(), rejected, quiet, options);
    if (items.stopped || vendors.stopped) {
        messages().note("Stopped: no suggestions file was written.");
        return POND_PUSH_STOPPED;
    }
    const std::string partial = file + ".part";
    std::int64_t lines = 0;
    bool written = false;
    {
        std::ofstream out(ansiPath(partial), std::ios::binary | std::ios::trunc);
        if (out) {
            lines = links::writeSuggestionsCsv(items, vendors, out);
            out.flush();
            written = static_cast<bool>(out);
        }
    }
    if (!written || !MoveFileExA(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(partial.c_str());
        throw Failure{POND_PUSH_RUN_FAILED, "The suggestions file given cannot be written"};
    }
    messages().note(std::to_string(lines) + (lines == 1 ? " suggestion" : " suggestions") + " for " +
                    std::to_string(items.rows.size()) + " catalog items and " + std::to_string(vendors.rows.size()) +
                    " manufacturers were written to " + file + "; nothing was changed.");
    return POND_PUSH_DONE;
}

// The run once the host has signed the user on: from here on a run that an error ends still leaves
// its row in the day's summary file and its block in the day's log, saying what ended it.
class SignedOnRun {
public:
    SignedOnRun(const ScheduledPushArguments& arguments, const std::string& systemFolder, const std::string& company)
        : arguments_(arguments),
          filing_{systemFolder, session().TsUserid, company, session().Datalocation},
          log_({systemFolder, session().TsUserid, company})
    {
        choices_.UpdateRG = arguments.UpdateRG;
        choices_.ItemPrice = arguments.ItemPrice;
        choices_.RGVendor = arguments.RGVendor;
        choices_.costMethodText = pricepush::costMethodTexts()[static_cast<size_t>(arguments.UpdateRG)];
        choices_.leaveOutFlagged = arguments.leaveOutFlagged;
    }

    PondPushResult operator()(const std::string& systemDirectory)
    {
        Failure failure{POND_PUSH_RUN_FAILED, {}};
        try {
            return run(systemDirectory);
        } catch (const Failure& ended) {
            failure = ended;
        } catch (const std::exception& e) {
            failure = {POND_PUSH_RUN_FAILED, std::string("The run ended with an error: ") + e.what()};
        }
        // The error stays one line: why its summary row is missing goes with it.
        const std::string filingError = endedByError(failure.text);
        if (!filingError.empty())
            failure.text += " (" + filingError + ")";
        throw failure;
    }

private:
    PondPushResult run(const std::string& systemDirectory)
    {
        // A folder the add-on never opened holds no links to push: it is no place for a scheduled run.
        if (privateStoreMissing(filing_.dataLocation))
            throw Failure{POND_PUSH_SIGN_ON, "The add-on's data files are not in the data location: open the add-on "
                                             "on this company from the host first"};
        auto dataModule = onScopeExit([] { freeDataModule(); });
        try {
            createDataModule(systemDirectory);
        } catch (const std::exception& e) {
            throw Failure{POND_PUSH_SIGN_ON, std::string("The add-on's data files cannot be opened: ") + e.what()};
        }
        if (!data::DMKATLEX)
            throw Failure{POND_PUSH_SIGN_ON, "The add-on's data files cannot be opened"};
        data::TDMKATLEX& dm = *data::DMKATLEX;
        if (arguments_.suggestionsFile)
            return writeSuggestions(dm, arguments_.suggestionsFile);
        // Runs a kill left are settled from their journals first, so their lines reach the day's log.
        pricepush::settleKilledRuns(dm, filing_.systemFolder, filing_.dataLocation);
        pricepush::recoverUpdateLogs(filing_.systemFolder);

        StopOnConsoleBreak stop;
        pricepush::PushEnvironment environment = pricepush::hostEnvironment(filing_.systemFolder, log_);
        environment.stopRequested = [] { return stopAsked.load(); };
        // The run keeps its journal as the window's do, so "Undo last run" reaches a scheduled run too.
        auto recording = std::make_shared<pricepush::RecordingLog>(
            pricepush::runJournalFolder(filing_.systemFolder),
            pricepush::RunIdentity{pricepush::localTimeStamp(), filing_.userId, filing_.companyName,
                                   filing_.dataLocation, arguments_.updateRun, choices_},
            environment.log, environment.existingLog);
        environment.log = [recording]() -> pricepush::ChangeLog& { return *recording; };
        environment.existingLog = [recording]() -> pricepush::ChangeLog* { return recording.get(); };
        pricepush::PricePush push(dm, environment);
        push.UpdateMode = arguments_.updateRun;
        push.choices = choices_;
        pricepush::HostRunResult result;
        push.openDatasets();
        pricepush::refreshPushDatasets(dm);
        if (push.UpdateMode && !push.updateFileFound())
            throw Failure{POND_PUSH_RUN_FAILED, "An Item Update file \"Trade.DAT\" cannot be found"};
        if (arguments_.previewFile) {
            writePreview(push, arguments_.previewFile);
            return POND_PUSH_DONE;
        }
        // A scheduled run is its own confirmation: it says what it is about to change, and changes it.
        messages().note(pricepush::plannedChangesText(push.plan()));
        pricepush::runAndFileSummary(push, filing_, result, [this](const pricepush::HostRunResult& r) {
            filed_ = true;
            std::string text = pricepush::summaryText(r.summary);
            if (!r.filingError.empty())
                text += r.filingError + "\r\n";
            messages().note(text.substr(0, text.size() - 2));
        });
        log_.close();
        return result.summary.outcome == pricepush::RunOutcome::stopped ? POND_PUSH_STOPPED : POND_PUSH_DONE;
    }

    // A preview changes nothing and files nothing; a run's error goes into its log block and, unless
    // the run filed it already, its summary row. Returns why the row could not be filed, or empty.
    std::string endedByError(const std::string& text) noexcept
    {
        try {
            if (arguments_.previewFile || arguments_.suggestionsFile)
                return {};
            log_.note("Ended by an error: " + text);
            log_.close();
            if (filed_)
                return {};
            pricepush::RunSummary summary;
            summary.updateRun = arguments_.updateRun;
            summary.outcome = pricepush::RunOutcome::failed;
            summary.error = text;
            summary.elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
            return pricepush::fileSummary(filing_, choices_, start_, summary);
        } catch (...) {
            return {}; // out of memory: the error itself still goes to the caller
        }
    }

    const ScheduledPushArguments& arguments_;
    const pricepush::RunFiling filing_;
    pricepush::HostRunLog log_;
    pricepush::PushChoices choices_;
    const pricepush::RunStart start_ = pricepush::localRunStart();
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    bool filed_ = false;
};

PondPushResult run(const ScheduledPushArguments& arguments)
{
    if (!inRange(arguments.UpdateRG, pricepush::costMethodTexts()) ||
        !inRange(arguments.ItemPrice, pricepush::itemPriceTexts()) ||
        !inRange(arguments.RGVendor, pricepush::vendorPriceTexts()))
        throw Failure{POND_PUSH_USAGE, "A choice is out of range"};

    Session& state = session();
    state.Datalocation = arguments.dataLocation ? arguments.dataLocation : "";
    state.TsUserid = arguments.userId ? arguments.userId : "";
    state.setPassword(arguments.password ? std::string_view(arguments.password) : std::string_view());
    auto wipe = onScopeExit([] { session().clear(); });

    // Until the host has signed the user on, what was given as the user or the data location may be
    // anything typed in the wrong place, a password too: the errors name them, never repeat them.
    if (state.Datalocation.empty() || !folderExists(state.Datalocation))
        throw Failure{POND_PUSH_SIGN_ON, "The data location cannot be found: check the folder given for it"};
    const std::string systemDirectory = hostenv::hostSystemDirectory();
    if (systemDirectory.empty())
        throw Failure{POND_PUSH_SIGN_ON, "Timberline does not appear to be installed on this machine"};

    hostenv::TTSSet host;
    host.setAccessCode(sessionAccessCode());
    host.setLoadTsSession(false);
    host.setPassword(state.tspassword());
    host.setId(state.TsUserid);
    host.setPathToData(state.Datalocation);
    if (!host.Load())
        throw Failure{POND_PUSH_SIGN_ON, "The host did not sign the user on to the data location: check the user, "
                                         "the password and the data location"};

    const std::string systemFolder = AddBackSlash(host.SystemDir()) + "Pondrick";
    SignedOnRun signedOn(arguments, systemFolder, host.getcompanydetails().CompanyName);
    return signedOn(systemDirectory);
}

} // namespace

PondPushResult runScheduledPush(const ScheduledPushArguments& arguments) noexcept
{
    ReportedMessages reported(arguments.report);
    // The window's session and data module would be this run's too, and wiped under the window.
    if (exportActive()) {
        try {
            reported.error("A run without a window cannot start while the add-on's main window is open in the same "
                           "program: close it first");
        } catch (...) {
        }
        return POND_PUSH_REFUSED;
    }
    try {
        ScopedMessages scope(reported);
        PondPushResult result = POND_PUSH_RUN_FAILED;
        auto fault = win::catchFaults([&] {
            try {
                result = run(arguments);
            } catch (const Failure& failure) {
                reported.error(failure.text);
                result = failure.result;
            } catch (const std::exception& e) {
                reported.error(e.what());
                result = POND_PUSH_RUN_FAILED;
            } catch (...) {
                reported.error("Unexpected error.");
                result = POND_PUSH_RUN_FAILED;
            }
        });
        if (fault) {
            try {
                (void)win::catchFaults([] { freeDataModule(); });
            } catch (...) {
            }
            session().clear();
            reported.error("The add-on stopped after an internal fault (" + win::describe(*fault) + ")");
            return POND_PUSH_RUN_FAILED;
        }
        return result;
    } catch (...) {
        return POND_PUSH_RUN_FAILED;
    }
}

} // namespace pond::app
