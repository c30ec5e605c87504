#pragma once
// A journal as the update log keeps one, for runs killed in a process of their own: lines as they are
// made, a mark after each commit; the lines of a batch without its mark never reach the day's file.
#include "pricepush/log/LogJournal.h"
#include "pricepush/rules/PricePush.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace pond::pricepush::test {

// Killed at its `killAtLine`th line, counted from 1, when that is above 0.
class Journal final : public ChangeLog {
public:
    explicit Journal(const std::string& path, int killAtLine = 0)
        : file_(std::fopen(path.c_str(), "ab")), killAtLine_(killAtLine)
    {
    }
    ~Journal() override { std::fclose(file_); }
    void AddLogfile(const std::string& line) override
    {
        std::fprintf(file_, "L %s\n", line.c_str());
        if (++lines_ == killAtLine_) {
            std::fflush(file_);
            raise(SIGKILL); // the change of this line is posted, its batch not committed
        }
    }
    void batchJournalled(const std::string& journal, std::int64_t batch) override
    {
        std::fprintf(file_, "J %s\t%lld\n", journal.c_str(), static_cast<long long>(batch));
    }
    void prepareCommit() override { std::fflush(file_); }
    void committed() override
    {
        std::fputs("C\n", file_);
        std::fflush(file_);
    }
    void rolledBack() override
    {
        std::fputs("R\n", file_);
        std::fflush(file_);
    }

    // The lines of the committed batches; a last batch without its mark is decided by the run
    // journal it names, as the update log's recovery decides it.
    static std::vector<std::string> recovered(const std::string& path)
    {
        std::ifstream in(path);
        std::vector<std::string> kept, batch;
        std::string runBatch;
        for (std::string line; std::getline(in, line);) {
            if (line == "C")
                kept.insert(kept.end(), batch.begin(), batch.end());
            if (line == "C" || line == "R") {
                batch.clear();
                runBatch.clear();
            } else if (line.rfind("J ", 0) == 0) {
                runBatch = line.substr(2);
            } else {
                batch.push_back(line.substr(2));
            }
        }
        if (!batch.empty() && !runBatch.empty() && runJournalBatchFate({}, runBatch).value_or(false))
            kept.insert(kept.end(), batch.begin(), batch.end());
        return kept;
    }

private:
    std::FILE* file_;
    int killAtLine_;
    int lines_ = 0;
};

} // namespace pond::pricepush::test
