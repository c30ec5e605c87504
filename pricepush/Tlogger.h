/*
 * Declares a log that is opened for a folder, a user and a company, takes item lines and is told
 * of each commit or rollback, and a recovery call that needs just the system folder.
 */
#pragma once
// Placeholder until the update log lands: the declarations the window calls.
#include "platform/core/Errors.h"

#include <string>
#include <vector>

namespace pond::pricepush {

struct LogPlace {
    std::string systemFolder;
    std::string userId;
    std::string companyName;
};

class JournalError : public pond::Error {
    using Error::Error;
};

class Tlogger {
public:
    explicit Tlogger(LogPlace place);
    ~Tlogger();
    // Not copyable: a copy would hold the same lines_ again.
    Tlogger(const Tlogger&) = delete;
    Tlogger& operator=(const Tlogger&) = delete;
    void AddLogfile(const std::string& item);
    void prepareCommit();
    void committed();
    void rolledBack();

private:
    LogPlace place_;
    std::vector<std::string> lines_;
};

void recoverUpdateLogs(const std::string& systemFolder);

} // namespace pond::pricepush
