#include "linkwindows/common/RunFeedback.h"

#include "data/DataModule.h"
#include "platform/core/Messages.h"

namespace pond::links {

AutoReconciling::AutoReconciling() : previous_(data::AutoRec) { data::AutoRec = true; }
AutoReconciling::~AutoReconciling() { data::AutoRec = previous_; }

bool deleteAllRecords(db::Database& database, db::Table& table, const std::string& question,
                      const std::function<void(bool busy)>& busy)
{
    if (!messages().confirm(question))
        return false;
    struct Busy {
        const std::function<void(bool)>& show;
        explicit Busy(const std::function<void(bool)>& show) : show(show) { if (show) show(true); }
        ~Busy() { if (show) show(false); }
    } hourglass(busy);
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
