// The Send To PO/IV window's runs: its choices, its gauge, Stop and its update log handed to the
// push, and the run's summary shown below the groups.
#include "pricepush/window/Uitemimport.h"

#include "platform/core/Errors.h"
#include "platform/core/Messages.h"
#include "platform/ui/ErrorHandler.h"
#include "pricepush/window/ItemImportRes.h"
#include "pricepush/preview/TPushPreview.h"
#include "pricepush/undo/RunJournal.h"

#include <algorithm>
#include <climits>

namespace pond::pricepush {

namespace {

// The gauge moves by one per item; it is repainted only when the bar would look different.
struct GaugeSteps {
    std::int64_t done = 0;
    std::int64_t every = 1;
    DWORD pumped = 0; // when the window last handled its messages
};

// How often a run lets the window handle its messages (Stop, Escape, repainting).
constexpr DWORD kPumpEveryMs = 50;

int runningPushes = 0;

// Counts a run as going on for as long as it lives; nests.
struct RunningPush {
    RunningPush() { ++runningPushes; }
    ~RunningPush() { --runningPushes; }
    RunningPush(const RunningPush&) = delete;
    RunningPush& operator=(const RunningPush&) = delete;
};

// Two counts to a line, lined up at a tab stop.
std::string twoColumns(const std::string& text)
{
    std::string result;
    int onLine = 0;
    size_t begin = 0;
    bool first = true;
    while (begin < text.size()) {
        size_t end = text.find("\r\n", begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(begin, end - begin);
        begin = end + 2;
        if (first) { // the heading has a line of its own
            result += line;
            first = false;
            continue;
        }
        result += (onLine % 2 == 0 ? "\r\n" : "\t") + line;
        ++onLine;
    }
    return result;
}

} // namespace

bool pushRunning() { return runningPushes > 0; }

bool blocksDuringRun(WPARAM systemCommand)
{
    switch (systemCommand & 0xFFF0) {
    case SC_KEYMENU:
    case SC_MOUSEMENU:
    case SC_MOVE:
    case SC_SIZE:
    case SC_CONTEXTHELP: return true;
    }
    return false;
}

PushEnvironment TItemImport::environment()
{
    auto steps = std::make_shared<GaugeSteps>();
    PushEnvironment environment = hostEnvironment(context_.systemFolder, *logger);
    environment.startProgress = [this, steps](std::int64_t range) {
        range = std::clamp<std::int64_t>(range, 0, INT_MAX);
        // The first item lets messages through already: a Stop queued before the run is heard.
        *steps = {0, std::max<std::int64_t>(1, range / 500), GetTickCount() - kPumpEveryMs};
        G1.setRange(static_cast<int>(range));
        G1.setPosition(0);
        ShowWindow(G1.hwnd(), SW_SHOW);
        UpdateWindow(G1.hwnd());
    };
    environment.step = [this, steps] {
        if (++steps->done % steps->every == 0) {
            G1.setPosition(static_cast<int>(std::min<std::int64_t>(steps->done, INT_MAX)));
            UpdateWindow(G1.hwnd());
        }
        // Stop and Escape are heard, and the windows repainted, a few times a second.
        const DWORD now = GetTickCount();
        if (now - steps->pumped >= kPumpEveryMs) {
            steps->pumped = now;
            frame_.processPendingMessages();
        }
    };
    environment.endProgress = [this] {
        G1.setPosition(0);
        ShowWindow(G1.hwnd(), SW_HIDE);
    };
    environment.stopRequested = [this] { return stopRequested_; };
    return environment;
}

void TItemImport::updateClick()
{
    if (running_)
        return;
    if (!data::DMKATLEX)
        throw Error("The add-on's data files are not open");
    refreshPushDatasets(*data::DMKATLEX);
    RunCounts planned;
    {
        PricePush probe(*data::DMKATLEX, environment()); // counts by look-ups; writes and logs nothing
        probe.UpdateMode = UpdateMode;
        probe.choices = choices();
        // An update run without a trade file only says so.
        if (UpdateMode && !probe.updateFileFound())
            return GetDataFile();
        ui::WaitCursor wait;
        planned = probe.plan();
    }
    switch (messages().ask(plannedChangesText(planned) + " Update now?", "&Preview")) {
    case Answer::yes: GetDataFile(); break;
    case Answer::other: showPreview(); break;
    case Answer::no: break;
    }
}

void TItemImport::previewClick()
{
    if (running_)
        return;
    if (!data::DMKATLEX)
        throw Error("The add-on's data files are not open");
    refreshPushDatasets(*data::DMKATLEX);
    showPreview();
}

void TItemImport::showPreview()
{
    PricePush push(*data::DMKATLEX, environment()); // a preview writes nothing and logs nothing
    push.UpdateMode = UpdateMode;
    push.choices = choices();
    ChangeList changes;
    PreviewLines lines;
    {
        ui::WaitCursor wait;
        previewLines(push, changes, lines);
    }
    TPushPreview dialog(changes, &lines);
    dialog.runModal(hwnd());
    if (dialog.updateChosen()) {
        // What another writer changed while the preview showed is read afresh, and left as it is.
        refreshPushDatasets(*data::DMKATLEX);
        GetDataFile(lines.kept());
    }
}

void TItemImport::stopClick()
{
    if (running_)
        stopRequested_ = true;
}

void TItemImport::enableForRun(bool running)
{
    for (ui::RadioGroup* group : {&UpdateRG, &ItemPrice, &RGVendor})
        for (size_t i = 0; i < group->items().size(); ++i)
            EnableWindow(group->button(static_cast<int>(i)), !running);
    for (const ui::Button* button : {&BitBtn1, &preview, &update, &btnHelp, &btnUndo})
        EnableWindow(button->hwnd(), !running);
    for (int id : {IDE_FLAG_PERCENT, IDC_LEAVE_OUT})
        EnableWindow(GetDlgItem(panel(), id), !running);
    EnableWindow(btnStop.hwnd(), running);
    if (running)
        SetFocus(btnStop.hwnd());
}

void TItemImport::showSummary()
{
    std::string text = twoColumns(summaryText(lastRun_.summary));
    if (!lastRun_.summary.error.empty())
        text += "\r\n" + endingText(lastRun_.summary);
    if (!lastRun_.filingError.empty())
        text += "\r\n" + lastRun_.filingError;
    SetWindowTextA(summaryBox, text.c_str());
}

void TItemImport::showLastFiledRun()
{
    const std::optional<FiledRun> last = lastFiledRun(logFolder(context_.systemFolder), context_.dataLocation);
    if (!last)
        return;
    std::string text = twoColumns(filedRunText(*last));
    if (!last->summary.error.empty())
        text += "\r\n" + endingText(last->summary);
    SetWindowTextA(summaryBox, text.c_str());
}

void TItemImport::GetDataFile(std::optional<KeptLines> kept)
{
    if (!data::DMKATLEX)
        throw Error("The add-on's data files are not open");
    if (running_)
        return;
    const PushChoices chosen = choices();
    // Each run keeps a journal of its own of what it changes, so that it can be undone.
    PushEnvironment setting = environment();
    auto recording = std::make_shared<RecordingLog>(
        runJournalFolder(context_.systemFolder),
        RunIdentity{localTimeStamp(), context_.userId, context_.companyName, context_.dataLocation, UpdateMode, chosen},
        setting.log, setting.existingLog);
    setting.log = [recording]() -> ChangeLog& { return *recording; };
    setting.existingLog = [recording]() -> ChangeLog* { return recording.get(); };
    PricePush push(*data::DMKATLEX, std::move(setting));
    push.UpdateMode = UpdateMode;
    push.choices = chosen;
    push.keptLines = std::move(kept);

    // While the run lets messages through, the window takes no other command and Escape stops it.
    struct RunState {
        TItemImport& window;
        HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        RunningPush counted;
        RunState(TItemImport& w) : window(w)
        {
            window.running_ = true;
            window.stopRequested_ = false;
            window.enableForRun(true);
            if (window.context_.enableFrameCommands)
                window.context_.enableFrameCommands(false);
        }
        ~RunState()
        {
            window.running_ = false;
            window.stopRequested_ = false;
            if (window.context_.enableFrameCommands)
                window.context_.enableFrameCommands(true);
            window.enableForRun(false);
            SetFocus(window.update.hwnd());
            SetCursor(previous);
        }
    };
    HostRunResult result;
    std::exception_ptr error;
    // No box opens while the run goes on, whatever asks for one: the box's message loop would hold
    // the batch open, and other workstations would wait for the host's tables. What the run and
    // anything handled meanwhile had to say is shown once it has ended.
    HeldMessages held;
    {
        ScopedMessages holding(held);
        RunState state(*this);
        try {
            const RunFiling filing{context_.systemFolder, context_.userId, context_.companyName, context_.dataLocation};
            runAndFileSummary(push, filing, result, [this](const HostRunResult& r) {
                // The run has ended: nothing is left to stop while its completion note shows.
                EnableWindow(btnStop.hwnd(), FALSE);
                // An update run that found no trade file leaves the last summary standing.
                if (r.ran) {
                    lastRun_ = r;
                    showSummary();
                }
            });
        } catch (...) {
            error = std::current_exception();
        }
    }
    held.showTo(messages());
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace pond::pricepush
