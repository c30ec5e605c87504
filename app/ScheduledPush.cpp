// A Send To PO/IV run without a window, as run_push gives it to the console program.
#include "app/ScheduledPush.h"

#include "app/DataModuleStart.h"
#include "app/FirstRun.h"
#include "app/Session.h"
#include "data/DataModule.h"
#include "hostenv/TSSet.h"
#include "platform/core/Errors.h"
#include "platform/core/Messages.h"
#include "platform/core/Paths.h"
#include "platform/win/Registry.h"
#include "pricepush/RunJournal.h"
#include "platform/win/StructuredGuard.h"
#include "pricepush/HostRun.h"
#include "pricepush/PushPreview.h"
#include "pricepush/PushUndo.h"

#include <windows.h>

#include <atomic>
#include <fstream>

namespace pond::app {

namespace {

// Every note and error goes to the caller's function; a question is answered No.
class ReportedMessages final : public Messages {
public:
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
    PondPushResult result;
    std::string text;
};

std::atomic<bool> stopAsked{false};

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
        stopAsked = false;
        SetConsoleCtrlHandler(&onConsoleBreak, TRUE);
    }
    ~StopOnConsoleBreak() { SetConsoleCtrlHandler(&onConsoleBreak, FALSE); }
    StopOnConsoleBreak(const StopOnConsoleBreak&) = delete;
    StopOnConsoleBreak& operator=(const StopOnConsoleBreak&) = delete;
};

bool inRange(int index, const std::vector<std::string>& items)
{
    return index >= 0 && index < static_cast<int>(items.size());
}

// Only the preview: every change the run would make, as CSV; nothing is written to the host.
void writePreview(pricepush::PricePush& push, const std::string& file)
{
    std::ofstream out(ansiPath(file), std::ios::binary | std::ios::trunc);
    if (!out)
        throw Failure{POND_PUSH_RUN_FAILED, "The preview cannot be written to " + file};
    const std::int64_t rows = pricepush::writePreviewCsv(push, out);
    out.flush();
    if (!out)
        throw Failure{POND_PUSH_RUN_FAILED, "The preview cannot be written to " + file};
    messages().note("The preview of " + std::to_string(rows) + (rows == 1 ? " change" : " changes") +
                    " was written to " + file + "; nothing was changed.");
}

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
    struct SessionWipe {
        ~SessionWipe() { session().clear(); }
    } wipe;

    if (state.Datalocation.empty() || !folderExists(state.Datalocation))
        throw Failure{POND_PUSH_SIGN_ON, "The data location \"" + state.Datalocation + "\" cannot be found"};
    const std::string systemDirectory =
        win::RegistryKey::openLocalMachine("Software\\Timberline\\General").readString("System Directory").value_or("");
    if (systemDirectory.empty())
        throw Failure{POND_PUSH_SIGN_ON, "Timberline does not appear to be installed on this machine"};

    hostenv::TTSSet host;
    host.setAccessCode(sessionAccessCode());
    host.setLoadTsSession(false);
    host.setPassword(state.tspassword());
    host.setId(state.TsUserid);
    host.setPathToData(state.Datalocation);
    if (!host.Load())
        throw Failure{POND_PUSH_SIGN_ON, "The host did not sign on user \"" + state.TsUserid + "\" to \"" +
                                             state.Datalocation + "\": check the user, the password and the data location"};
    // A folder the add-on never opened holds no links to push: it is no place for a scheduled run.
    if (privateStoreMissing(state.Datalocation))
        throw Failure{POND_PUSH_SIGN_ON, "The add-on's data files are not in \"" + state.Datalocation +
                                             "\": open the add-on on this company from the host first"};

    struct DataModuleLifetime {
        ~DataModuleLifetime() { freeDataModule(); }
    } dataModule;
    try {
        createDataModule(systemDirectory);
    } catch (const std::exception& e) {
        throw Failure{POND_PUSH_SIGN_ON, std::string("The add-on's data files cannot be opened: ") + e.what()};
    }
    if (!data::DMKATLEX)
        throw Failure{POND_PUSH_SIGN_ON, "The add-on's data files cannot be opened"};
    data::TDMKATLEX& dm = *data::DMKATLEX;

    const std::string systemFolder = AddBackSlash(host.SystemDir()) + "Pondrick";
    pricepush::settleKilledRuns(dm, systemFolder, state.Datalocation);
    pricepush::recoverUpdateLogs(systemFolder);
    pricepush::HostRunLog log({systemFolder, state.TsUserid, host.getcompanydetails().CompanyName});
    StopOnConsoleBreak stop;
    pricepush::PushEnvironment environment = pricepush::hostEnvironment(systemFolder, log);
    environment.stopRequested = [] { return stopAsked.load(); };
    pricepush::PushChoices choices;
    choices.UpdateRG = arguments.UpdateRG;
    choices.ItemPrice = arguments.ItemPrice;
    choices.RGVendor = arguments.RGVendor;
    choices.costMethodText = pricepush::costMethodTexts()[static_cast<size_t>(arguments.UpdateRG)];
    choices.leaveOutFlagged = arguments.leaveOutFlagged;
    // The run keeps its journal as the window's do, so "Undo last run" reaches a scheduled run too.
    auto recording = std::make_shared<pricepush::RecordingLog>(
        pricepush::runJournalFolder(systemFolder),
        pricepush::RunIdentity{pricepush::localTimeStamp(), state.TsUserid, host.getcompanydetails().CompanyName,
                               state.Datalocation, arguments.updateRun, choices},
        environment.log, environment.existingLog);
    environment.log = [recording]() -> pricepush::ChangeLog& { return *recording; };
    environment.existingLog = [recording]() -> pricepush::ChangeLog* { return recording.get(); };
    pricepush::PricePush push(dm, environment);
    push.UpdateMode = arguments.updateRun;
    push.choices = choices;
    pricepush::HostRunResult result;
    try {
        push.openDatasets();
        pricepush::refreshPushDatasets(dm);
        if (push.UpdateMode && !push.updateFileFound())
            throw Failure{POND_PUSH_RUN_FAILED, "An Item Update file \"Trade.DAT\" cannot be found"};
        if (arguments.previewFile) {
            writePreview(push, arguments.previewFile);
            return POND_PUSH_DONE;
        }
        // A scheduled run is its own confirmation: it says what it is about to change, and changes it.
        messages().note(pricepush::plannedChangesText(push.plan()));
        pricepush::runAndFileSummary(push, systemFolder, state.TsUserid, result,
                                     [](const pricepush::HostRunResult& r) {
                                         std::string text = pricepush::summaryText(r.summary);
                                         if (!r.filingError.empty())
                                             text += r.filingError + "\r\n";
                                         messages().note(text.substr(0, text.size() - 2));
                                     });
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& e) {
        log.close();
        throw Failure{POND_PUSH_RUN_FAILED, std::string("The run ended with an error: ") + e.what()};
    }
    log.close();
    return result.summary.outcome == pricepush::RunOutcome::stopped ? POND_PUSH_STOPPED : POND_PUSH_DONE;
}

} // namespace

PondPushResult runScheduledPush(const ScheduledPushArguments& arguments) noexcept
{
    ReportedMessages reported(arguments.report);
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
