#include "linkwindows/common/RunFeedback.h"

#include "data/DataModule.h"
#include "platform/core/Messages.h"
#include "platform/core/ScopeGuard.h"

namespace pond::links {

AutoReconciling::AutoReconciling() : flag_(data::AutoRec, true) {}

bool deleteAllRecords(db::Database& database, db::Table& table, const std::string& question,
                      const std::function<void(bool busy)>& busy)
{
    if (!messages().confirm(question))
        return false;
    if (busy)
        busy(true);
    auto hourglass = onScopeExit([&] {
        if (busy)
            busy(false);
    });
    db::ControlsDisabled still(table);
    // Committed also when an error stops it, on purpose: the rows deleted before stay deleted.
    db::LongRun run(database);
    run.commitAlsoOnError([&] {
        table.first();
        while (!table.isEmpty())
            table.deleteRow();
    });
    return true;
}

} // namespace pond::links
