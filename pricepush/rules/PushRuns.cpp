// The two runs of the push and the batches their writes are committed in.
#include "pricepush/rules/PricePush.h"

#include "platform/core/Errors.h"
#include "platform/core/Messages.h"
#include "platform/core/ScopeGuard.h"
#include "pricepush/log/LogJournal.h"
#include "pricepush/trade/TradeFile.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>

namespace pond::pricepush {

// The host's tables and the private store are each written in one transaction per batch. A batch
// commits once it is `batchLength` old: the update log makes its lines durable first, and a batch
// whose lines cannot be made durable is rolled back, so what stays after a failure or a kill is
// exactly what the log says. The host's transaction is one commit for every host file the batch
// wrote (the files of a data folder share one connection): a commit refused on any of them keeps
// none of the batch, and the log hears it rolled back.
class PricePush::Batches {
public:
    Batches(PricePush& push) : push_(push), length_(push.environment_.batchLength) { begin(); }
    ~Batches() { rollback(); }
    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;

    void tick()
    {
        if (Clock::now() - started_ >= length_) {
            commit();
            begin();
        }
    }

    // A batch is committed once at most: after a commit that failed (and rolled the batch back), or a
    // batch that could not begin, there is nothing left to commit, and the error path's commit finds so.
    void commit()
    {
        if (!host_ || !store_) {
            rollback();
            return;
        }
        ChangeLog* log = push_.environment_.existingLog();
        if (log) {
            try {
                log->prepareCommit();
            } catch (...) {
                push_.logFailed_ = true;
                throw;
            }
        }
        bool hostCommitted = false;
        try {
            hostCommitted = host_->commit();
        } catch (...) {
            rollback();
            throw;
        }
        if (hostCommitted && afterHostCommit)
            afterHostCommit();
        // The host rows are committed: their lines and counts belong to the run whatever the private
        // store's commit does next. A kill before the log hears so leaves a batch without its marks,
        // which recovery decides from the run journal's values. Where the host's tables and the store
        // share one connection (a database server), the host's run only ended inside the store's,
        // and it is the store's commit that commits the host rows.
        host_.reset();
        std::exception_ptr logError;
        if (hostCommitted)
            logError = markCommitted(log);
        try {
            store_->commit();
        } catch (...) {
            rollback();
            throw;
        }
        store_.reset();
        if (!hostCommitted) {
            if (afterHostCommit)
                afterHostCommit();
            logError = markCommitted(log);
        }
        if (logError)
            std::rethrow_exception(logError);
    }

    void rollback() noexcept
    {
        bool any = host_ || store_;
        if (host_)
            host_->rollback();
        if (store_)
            store_->rollback();
        host_.reset();
        store_.reset();
        if (!any)
            return;
        push_.batchCounts_ = {};
        push_.counter_ = counterAtBegin_;
        push_.forgetRowsRead();
        if (ChangeLog* log = push_.environment_.existingLog()) {
            try {
                log->rolledBack();
            } catch (...) {
                // the batch is undone whatever the log makes of it
            }
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    void begin()
    {
        host_.emplace(push_.dm_.PTSDATA);
        store_.emplace(push_.dm_.ptrdata);
        started_ = Clock::now();
        counterAtBegin_ = push_.counter_;
    }

    // The batch's counts join the run's and the log hears of the commit; a log that cannot write
    // its mark fails the run once the commit is done.
    std::exception_ptr markCommitted(ChangeLog* log)
    {
        push_.summary_.counts += push_.batchCounts_;
        push_.batchCounts_ = {};
        counterAtBegin_ = push_.counter_;
        if (log) {
            try {
                log->committed();
            } catch (...) {
                return std::current_exception();
            }
        }
        return nullptr;
    }

    PricePush& push_;
    std::chrono::milliseconds length_;
    std::optional<db::LongRun> host_, store_;
    Clock::time_point started_;
    std::int64_t counterAtBegin_ = 0; // the records updated before the batch
};

void PricePush::cancelPendingEdits() noexcept
{
    // An edit a refused post left open would be posted by the next move of its dataset, outside any
    // batch and without its line; and a row deleted meanwhile would refuse every later move.
    for (auto* table : {&dm_.updateitems, &dm_.supplieritems, &dm_.katlexvendorslu, &dm_.katlexvendors,
                        &dm_.katlex, &dm_.TRImport}) {
        try {
            if (*table && (*table)->active())
                (*table)->cancel();
        } catch (...) {
        }
    }
}

void PricePush::forgetRowsRead() noexcept
{
    foundMaker_.clear();
    cancelPendingEdits();
    // Rows read inside a batch that was rolled back may show changes that are gone.
    for (auto* table : {&dm_.updateitems, &dm_.supplieritems, &dm_.katlexvendorslu, &dm_.TRImport}) {
        try {
            if (*table && (*table)->active())
                (*table)->refresh();
        } catch (...) {
        }
    }
}

void PricePush::GetDataFile()
{
    counter_ = 0;
    notConverted_ = 0;
    foundMaker_.clear();
    logFailed_ = false;
    batchCounts_ = {};
    makersWithoutVendorLink_.clear();
    changedSincePreview_.clear();
    summary_ = {};
    summary_.updateRun = UpdateMode;
    runStarted_ = std::chrono::steady_clock::now();
    try {
        if (UpdateMode)
            updateRun();
        else
            normalRun();
    } catch (...) {
        summary_.outcome = RunOutcome::failed;
        takeTime();
        throw;
    }
}

void PricePush::takeTime()
{
    summary_.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - runStarted_);
}

bool PricePush::updateFileFound() const
{
    std::error_code ignored;
    return std::filesystem::exists(tradeFilePath(environment_.systemFolder), ignored) ||
           std::filesystem::exists(workingCopyPath(environment_.systemFolder), ignored);
}

// Commits the last batch after the loop, or, when an error ended the loop, cancels the edits it left
// open, keeps the rows posted before it (unless it was the log that failed) and lets the error go on.
template <class Loop>
static void inBatches(Loop&& loop, auto& batches, bool& logFailed, const std::function<void()>& cancelPendingEdits)
{
    try {
        loop();
    } catch (...) {
        cancelPendingEdits();
        if (!logFailed) {
            try {
                batches.commit();
            } catch (...) {
                // the first error is the one to report
            }
        }
        throw;
    }
    batches.commit();
}

void PricePush::normalRun()
{
    dm_.supplieritems->open();
    dm_.updateitems->open();
    db::Table& selection = *dm_.TRImport;
    selection.open();
    bool walking = false;
    pushEach(selection.recordCount(), [&](TItmRec& record) {
        walking ? selection.next() : selection.first();
        walking = true;
        if (selection.eof())
            return false;
        record = recordOfSelectionRow();
        return true;
    });
}

void PricePush::updateRun()
{
    dm_.supplieritems->open();
    dm_.updateitems->open();
    std::error_code ignored;
    if (std::filesystem::exists(tradeFilePath(environment_.systemFolder), ignored))
        ReadTradeDat(environment_.systemFolder);
    const std::string workingCopy = workingCopyPath(environment_.systemFolder);
    if (!std::filesystem::exists(workingCopy, ignored)) {
        messages().warning("An Item Update file \"Trade.DAT\" cannot be found");
        return;
    }
    WorkingCopy lines(workingCopy);
    // A linked item missing from the item master is created as the normal run does.
    // A line left out for its flags leaves its catalog row as it was, as it leaves the host's rows.
    pushEach(
        lines.lineCount(), [&](TItmRec& record) { return lines.next(record); },
        [&](const TItmRec& record) { UpdateTRImport(record, *dm_.TRImport); });
}

void PricePush::previewEach(const std::function<void(const TItmRec&, const LineChanges&)>& each)
{
    openDatasets();
    dm_.TRImport->open();
    foundMaker_.clear();
    db::LongRun hostReads(dm_.PTSDATA, db::LongRun::Reading);
    db::LongRun storeReads(dm_.ptrdata, db::LongRun::Reading);
    dm_.katlexvendors->setIndexFieldNames("katlexven");
    db::ControlsDisabled quiet(*dm_.katlexvendors);
    auto fieldsUsed = useRunFields();
    TItmRec record;
    LineChanges line;
    auto visit = [&] {
        decide(record, line);
        each(record, line);
    };
    if (!UpdateMode) {
        db::Table& selection = *dm_.TRImport;
        for (selection.first(); !selection.eof(); selection.next()) {
            record = recordOfSelectionRow();
            visit();
        }
        return;
    }
    // The run would copy the trade file, without its first line, to the working copy and read that;
    // the preview reads the trade file itself and leaves the copy alone.
    std::error_code ignored;
    const std::string trade = tradeFilePath(environment_.systemFolder);
    const bool fresh = std::filesystem::exists(trade, ignored);
    const std::string path = fresh ? trade : workingCopyPath(environment_.systemFolder);
    if (!fresh && !std::filesystem::exists(path, ignored))
        throw Error("An Item Update file \"Trade.DAT\" cannot be found");
    WorkingCopy lines(path);
    if (fresh && !lines.next(record))
        return;
    while (lines.next(record))
        visit();
}

std::int64_t PricePush::linesToPreview()
{
    if (UpdateMode || !dm_.TRImport)
        return 0;
    dm_.TRImport->open();
    return dm_.TRImport->recordCount();
}

PricePush::LineFate PricePush::fateOf(const LineChanges& line) const
{
    if (!line.linked)
        return LineFate::withoutLink;
    if (choices.leaveOutFlagged && (line.flags() & kLeaveOutFlags))
        return LineFate::leftOut;
    return LineFate::pushed;
}

RunCounts PricePush::plan()
{
    RunCounts planned;
    std::set<std::string> makers;
    using Step = LineChanges::VendorStep;
    previewEach([&](const TItmRec& record, const LineChanges& line) {
        ++planned.itemsVisited;
        switch (fateOf(line)) {
        case LineFate::withoutLink: ++planned.withoutLink; return;
        case LineFate::leftOut: ++planned.leftOutFlagged; return;
        case LineFate::pushed: break;
        }
        ++planned.linked;
        planned.itemsCreated += line.createItem;
        if (choices.UpdateRG > 0) {
            planned.costsWritten += line.costChanges;
            planned.pricesNotConverted += !line.cost;
        }
        if (line.vendor == Step::NoLink && makers.insert(record.Mfr).second)
            ++planned.makersWithoutVendorLink;
        if (line.vendor == Step::Edit || line.vendor == Step::Append) {
            planned.supplierRowsCreated += line.vendor == Step::Append;
            planned.vendorPricesWritten += line.vendorPriceChanges;
            planned.pricesNotConverted += !line.vendorPrice;
        }
        planned.unchanged += !line.changesAnything();
    });
    return planned;
}

void PricePush::pushEach(std::int64_t range, const std::function<bool(TItmRec&)>& next,
                         const std::function<void(const TItmRec&)>& taken)
{
    environment_.startProgress(range);
    // The gauge goes back to 0 and hides at the end of a run, also one an error ends.
    auto progressEnd = onScopeExit([this]() noexcept {
        try {
            environment_.endProgress();
        } catch (...) {
        }
    });
    dm_.katlexvendors->setIndexFieldNames("katlexven");
    bool stopped = false;
    {
        db::ControlsDisabled quiet(*dm_.katlexvendors);
        auto fieldsUsed = useRunFields();
        Batches batches(*this);
        inBatches(
            [&] {
                TItmRec record;
                LineChanges line;
                // Stop is heard between two items: the one being pushed is finished first.
                while (!(stopped = environment_.stopRequested()) && next(record)) {
                    environment_.step();
                    const ShownLine* shown = nullptr;
                    if (keptLines) {
                        // A line the user left out of the preview is not part of the run at all.
                        auto kept = keptLines->find(lineKey(record));
                        if (kept == keptLines->end()) {
                            batches.tick();
                            continue;
                        }
                        shown = &kept->second;
                    }
                    ++batchCounts_.itemsVisited;
                    decide(record, line);
                    if (shown)
                        holdMovedFields(line, *shown);
                    const LineFate fate = fateOf(line);
                    if (fate != LineFate::leftOut && taken)
                        taken(record);
                    switch (fate) {
                    case LineFate::withoutLink: ++batchCounts_.withoutLink; break;
                    case LineFate::leftOut: ++batchCounts_.leftOutFlagged; break;
                    case LineFate::pushed:
                        ++batchCounts_.linked;
                        apply(record, line);
                        if (!line.changesAnything())
                            ++batchCounts_.unchanged;
                        ++counter_;
                        break;
                    }
                    batches.tick();
                }
            },
            batches, logFailed_, [this] { cancelPendingEdits(); });
    }
    environment_.endProgress();
    progressEnd.dismiss();
    if (stopped)
        summary_.outcome = RunOutcome::stopped;
    takeTime();
    summarised(summary_);
    showCompletion(stopped);
}

void PricePush::showCompletion(bool stopped)
{
    std::string text = std::string(stopped ? "Update stopped." : "Update Complete.") + " There were " +
                       std::to_string(counter_) + " records updated.";
    if (notConverted_ > 0)
        text += "\n" + std::to_string(notConverted_) +
                (notConverted_ == 1 ? " price was not a number and was left as it was."
                                    : " prices were not numbers and were left as they were.");
    if (const std::int64_t leftOut = summary_.counts.leftOutFlagged; leftOut > 0)
        text += "\n" + std::to_string(leftOut) +
                (leftOut == 1 ? " item with a flagged change was left out." : " items with flagged changes were left out.");
    if (!changedSincePreview_.empty()) {
        // Another writer changed these after the preview showed them: theirs stands.
        constexpr std::size_t kNamed = 10;
        const std::size_t moved = changedSincePreview_.size();
        text += "\n" + std::to_string(moved) +
                (moved == 1 ? " field changed since the preview and was left as it was:"
                            : " fields changed since the preview and were left as they were:");
        for (std::size_t i = 0; i < std::min(moved, kNamed); ++i)
            text += (i == 0 ? " " : ", ") + changedSincePreview_[i];
        if (moved > kNamed)
            text += ", ...";
    }
    messages().note(text);
}

void PricePush::countNotConverted()
{
    ++notConverted_;
    ++batchCounts_.pricesNotConverted;
}

void PricePush::countMakerWithoutVendorLink(const std::string& manufacturer)
{
    if (makersWithoutVendorLink_.insert(manufacturer).second)
        ++batchCounts_.makersWithoutVendorLink;
}

} // namespace pond::pricepush
