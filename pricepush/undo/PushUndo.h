#pragma once
// "Undo last run": puts back the host fields the last push run of a company changed, from its run
// journal (RunJournal.h). A field goes back to the value it held before the run only where it still
// holds the value the run wrote; a field changed since is left as it is and listed, and an item's
// date stays with a cost changed since. Items and supplier rows the run created are listed and kept,
// since other work may use them by now, unless the user asks (a question of its own, No by default)
// to delete those that still hold what the run wrote: one more batch, logged "Deleted, Created by the
// Run". An undo is refused while a run of the company is in progress anywhere. When the company's
// last run kept nothing, the question names it and the earlier run it would undo. The undo is
// logged in a block of its own in the day's log and commits in batches, as the push does; its
// progress is journalled beside the run's journal, so an undo killed half-way is completed by the
// next one, never restoring a field twice or over a later change. An undone run cannot be undone
// again. Portable: the Send To PO/IV window and the console program call undoLastRun.
#include "data/DataModule.h"
#include "platform/core/ShortDate.h"
#include "pricepush/rules/PricePush.h"
#include "pricepush/undo/RunJournal.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pond::pricepush {

struct UndoEnvironment {
    std::string systemFolder; // the log folder lies in it
    std::string dataLocation; // the company whose last run is undone
    std::string userId;       // who undoes it
    std::function<Date()> today;
    std::function<std::string(double)> currency; // an amount as the log lines show it
    // The undo's own block in the day's log, made at its first line; `existingLog` answers without
    // making it.
    std::function<ChangeLog&()> log;
    std::function<ChangeLog*()> existingLog;
    // Shows the lists of the fields left alone and the rows created, at the end.
    std::function<void(const std::string& listing)> showListing = [](const std::string&) {};
    std::function<void(std::int64_t range)> startProgress = [](std::int64_t) {};
    std::function<void()> step = [] {};
    std::function<void()> endProgress = [] {};
    std::chrono::milliseconds batchLength{500};
};

// A row the run created; `uncertain` when its batch's fate a kill left open.
struct CreatedRow {
    HostRow row;
    bool uncertain = false;
    // What the run wrote into it, field by field, when its journal says (journals of earlier versions
    // do not, and their rows are never deleted).
    std::vector<std::pair<std::string, db::Value>> values;
    bool valuesKnown = false;
};

// The last run of a company, as its journal tells it.
struct UndoPlan {
    std::string runPath;      // the run's journal
    RunIdentity run;
    std::int64_t fields = 0;  // field values to put back (those of rows the run created are not)
    std::int64_t rowsCreated = 0;
    bool undone = false;      // an undo of it has ended
    bool interrupted = false; // an undo of it began and did not end
    std::vector<CreatedRow> created;
    // The company's last run, when it is a later one than this that kept nothing.
    std::optional<RunIdentity> laterRunChangedNothing;
};

struct UndoResult {
    std::int64_t restored = 0;
    std::vector<std::string> changedSince; // the fields left alone, one line each
    std::vector<std::string> created;      // the rows the run created, one line each
    std::vector<std::string> deleted;      // the rows the run created that were deleted, one line each
    std::int64_t changedSinceCount = 0, createdCount = 0, deletedCount = 0; // the lists stop at kListedAtMost lines
    bool deleting = false; // the rows the run created were to be deleted where they hold what it wrote
    // The text shown at the end: both lists, under their headings.
    std::string listing() const;
};

inline constexpr std::size_t kListedAtMost = 2000;

class PushUndo {
public:
    PushUndo(data::TDMKATLEX& dm, UndoEnvironment environment);

    // The company's last run that changed anything; nothing when it has none. Settles first the
    // journals of the company's runs that a kill left (settleKilledRuns).
    std::optional<UndoPlan> lastRun() const;
    // A run of the company whose journal a live process, here or on another workstation, still
    // writes; nothing when there is none.
    std::optional<RunIdentity> runInProgress() const;
    // Undoes the run, and with `deleteCreated` deletes the rows it created that hold what it wrote;
    // raises the error that ended it (what was committed before stays, and the next undo goes on
    // from there, as it was asked), and refuses while a run of the company is in progress.
    UndoResult undo(const UndoPlan& plan, bool deleteCreated = false);
    // The rows the run created that still hold what it wrote: those the undo would delete.
    std::int64_t deletableRows(const UndoPlan& plan) const;

private:
    class Restorer;
    data::TDMKATLEX& dm_;
    UndoEnvironment environment_;
};

// Marks the batch that a killed run of the company left without its C or R in its run journal, as
// its values against the host's rows say (RunJournal.h); journals that a live process holds are left
// alone. Before the update logs that killed windows left are recovered, and before an undo. Never
// raises: what cannot be settled now is left for the next time.
void settleKilledRuns(data::TDMKATLEX& dm, const std::string& systemFolder, const std::string& dataLocation);

// The whole command: finds the last run, asks with its counts, undoes it and shows the lists. Says so
// and returns nothing when there is nothing to undo, or when the user answers No.
std::optional<UndoResult> undoLastRun(data::TDMKATLEX& dm, UndoEnvironment environment);

// When a window opens: completes an undo that a killed process left half done, and says so. Nothing
// when there is none. Raises the error that stopped it.
std::optional<UndoResult> completeInterruptedUndo(data::TDMKATLEX& dm, UndoEnvironment environment);

// The first line of the undo's block in the day's log, where the push's reads "Item Master File updated".
inline constexpr const char* kUndoLogTitle = "Item Master File restored   ";

} // namespace pond::pricepush
