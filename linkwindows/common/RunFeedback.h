#pragma once
// What the link windows share around their long runs: the feedback a run gives while it walks a
// dataset, the automatic-run flag of the link file rules, and emptying a link file.
#include "platform/core/ScopeGuard.h"
#include "platform/db/Table.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pond::links {

// What a run over a dataset tells its window: the green bar and the hourglass.
class RunFeedback {
public:
    virtual ~RunFeedback() = default;
    virtual void begin(std::int64_t total) = 0; // range 0..total, position 0, shown
    virtual void step() = 0;                    // one row done
    virtual void finish(bool normalEnd) = 0;    // a normal end sets the bar to 0 and hides it; after an error it stays
};

// Feedback nobody sees: tests and benchmarks.
class NoFeedback : public RunFeedback {
public:
    void begin(std::int64_t) override {}
    void step() override {}
    void finish(bool) override {}
};

// Begins the feedback and finishes it when the scope ends: as a normal end only after done().
class FeedbackScope {
public:
    FeedbackScope(RunFeedback& feedback, std::int64_t total) : feedback_(feedback) { feedback_.begin(total); }
    ~FeedbackScope()
    {
        try {
            feedback_.finish(normalEnd_);
        } catch (...) {
            // The bar stays as it was; the run's own error, if any, is the one to show.
        }
    }
    FeedbackScope(const FeedbackScope&) = delete;
    FeedbackScope& operator=(const FeedbackScope&) = delete;
    void step() { feedback_.step(); }
    void done() { normalEnd_ = true; }

private:
    RunFeedback& feedback_;
    bool normalEnd_ = false;
};

// AutoRec is true for the scope and takes back its old value at its end, also after an error.
class AutoReconciling {
public:
    AutoReconciling();

private:
    ScopedValue<bool> flag_;
};

// "&Delete All Records": asks `question` Yes/No; on Yes goes to the first row and deletes rows until
// the dataset is empty, each deletion running the dataset's own rules, in one run of `database` and
// with the dataset's grids still until the end. `busy(true)` before the first deletion and
// `busy(false)` after the last, also after an error (the window's hourglass). An error stops it; the
// rows deleted before stay deleted. False when the answer was not Yes.
bool deleteAllRecords(db::Database& database, db::Table& table, const std::string& question,
                      const std::function<void(bool busy)>& busy = {});

} // namespace pond::links
