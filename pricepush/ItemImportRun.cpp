// The Send To PO/IV window's runs: its choices, its gauge and its update log handed to the push.
#include "pricepush/Uitemimport.h"

#include "platform/core/Errors.h"
#include "pricepush/LogText.h"
#include "pricepush/LoggerView.h"
#include "pricepush/RunJournal.h"
#include "pricepush/Tlogger.h"

#include <algorithm>
#include <climits>

namespace pond::pricepush {

namespace {

Date localToday()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
}

char userDecimalSeparator()
{
    char separator[8] = {};
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator) >= 2 ? separator[0] : '.';
}

// The gauge moves by one per item; it is repainted only when the bar would look different.
struct GaugeSteps {
    std::int64_t done = 0;
    std::int64_t every = 1;
};

} // namespace

void TItemImport::closeLog() noexcept
{
    // Writes the day's log; a log that cannot be written troubles nobody here.
    try {
        loggerView_.reset();
        logger.reset();
    } catch (...) {
    }
}

ChangeLog& TItemImport::log()
{
    if (!logger) {
        logger = std::make_unique<Tlogger>(LogPlace{context_.systemFolder, context_.userId, context_.companyName});
        loggerView_ = std::make_unique<LoggerView>(*logger);
    }
    return *loggerView_;
}

PushEnvironment TItemImport::environment()
{
    auto steps = std::make_shared<GaugeSteps>();
    PushEnvironment environment;
    environment.systemFolder = context_.systemFolder;
    environment.today = &localToday;
    environment.currency = &logCurrency;
    environment.decimalSeparator = userDecimalSeparator();
    environment.log = [this]() -> ChangeLog& { return log(); };
    environment.existingLog = [this]() -> ChangeLog* { return loggerView_.get(); };
    environment.startProgress = [this, steps](std::int64_t range) {
        range = std::clamp<std::int64_t>(range, 0, INT_MAX);
        *steps = {0, std::max<std::int64_t>(1, range / 500)};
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
    };
    environment.endProgress = [this] {
        G1.setPosition(0);
        ShowWindow(G1.hwnd(), SW_HIDE);
    };
    return environment;
}

void TItemImport::updateClick()
{
    if (!data::DMKATLEX)
        throw Error("The add-on's data files are not open");
    data::TDMKATLEX& dm = *data::DMKATLEX;
    // Changes others made since the window opened are seen.
    for (auto* table : {&dm.katlex, &dm.updateitems, &dm.katlexvendorslu, &dm.katlexvendors, &dm.supplieritems,
                        &dm.icclass}) {
        if (!*table)
            throw Error("The add-on's data files are not open");
        (*table)->active() ? (*table)->refresh() : (*table)->open();
    }
    GetDataFile();
}

void TItemImport::GetDataFile()
{
    if (!data::DMKATLEX)
        throw Error("The add-on's data files are not open");
    PushChoices choices;
    choices.UpdateRG = std::max(0, UpdateRG.itemIndex());
    choices.ItemPrice = std::max(0, ItemPrice.itemIndex());
    choices.RGVendor = std::max(0, RGVendor.itemIndex());
    choices.costMethodText = UpdateRG.items()[static_cast<size_t>(choices.UpdateRG)];
    // Each run keeps a journal of its own of what it changes, so that it can be undone.
    PushEnvironment setting = environment();
    auto recording = std::make_shared<RecordingLog>(
        runJournalFolder(context_.systemFolder),
        RunIdentity{localTimeStamp(), context_.userId, context_.companyName, context_.dataLocation, UpdateMode, choices},
        setting.log, setting.existingLog);
    setting.log = [recording]() -> ChangeLog& { return *recording; };
    setting.existingLog = [recording]() -> ChangeLog* { return recording.get(); };
    PricePush push(*data::DMKATLEX, std::move(setting));
    push.UpdateMode = UpdateMode;
    push.choices = choices;
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    struct CursorBack {
        HCURSOR cursor;
        ~CursorBack() { SetCursor(cursor); }
    } back{previous};
    push.GetDataFile();
}

} // namespace pond::pricepush
