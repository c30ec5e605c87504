#pragma once
// The update log as the push and the undo see it: their lines and commits handed to a Tlogger.
#include "pricepush/PricePush.h"
#include "pricepush/Tlogger.h"

namespace pond::pricepush {

class LoggerView final : public ChangeLog {
public:
    explicit LoggerView(Tlogger& logger) : logger_(logger) {}
    void AddLogfile(const std::string& line) override { logger_.AddLogfile(line); }
    void prepareCommit() override { logger_.prepareCommit(); }
    void committed() override { logger_.committed(); }
    void rolledBack() override { logger_.rolledBack(); }

private:
    Tlogger& logger_;
};

} // namespace pond::pricepush
