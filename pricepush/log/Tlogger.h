#pragma once
// Tlogger: the update log of one Send To PO/IV window. Every change a run makes to the host's item
// master or supplier items is one line; the window's lines form one block, under a header saying
// when, for which company and by which user, at the end of the day's file "logs\TU<d><m><yyyy>.log"
// in the system's folder.
//
// The lines are durable as the changes are: each goes to a journal beside the day's file as it is
// made, and the run commits host rows only after prepareCommit() has put the batch's lines on the
// disk (see LogJournal.h). When the window closes, the journal's committed lines are added to the
// day's file by writing a new file and putting it in the old one's place, so the old file is never
// cut short. A journal that a killed window left is added the next time a window opens
// (recoverUpdateLogs).
#include "platform/core/Errors.h"
#include "platform/win/File.h"
#include "pricepush/log/LogJournal.h"

#include <string>

namespace pond::pricepush {

// Where a window's log goes and what its header says.
struct LogPlace {
    std::string systemFolder; // without a backslash at its end
    std::string userId;       // the host user handed to the system at start
    std::string companyName;  // of the host's company details
    std::string title = "Item Master File updated   "; // the block's first line, before the date
};

std::string logFolder(const std::string& systemFolder); // <system folder>\logs

class Tlogger {
public:
    // Prepares the day's file and the journal, with the header taken at this moment. Raises
    // pond::Error when the day's file exists but cannot be read, JournalError when the journal cannot
    // be created.
    explicit Tlogger(const LogPlace& place);
    // Adds the block to the day's file. Never raises: a log that cannot be written troubles nobody,
    // and its journal stays for the next window to add.
    ~Tlogger();
    Tlogger(const Tlogger&) = delete;
    Tlogger& operator=(const Tlogger&) = delete;

    // One line, in the order the changes are made. Raises JournalError.
    void AddLogfile(const std::string& item);

    // Before prepareCommit: the batch's changes are the `batch`th batch of the run journal `runJournal`.
    void batchJournalled(const std::string& runJournal, std::int64_t batch);
    // Before every commit of host rows: puts the lines made since the last commit on the disk.
    // Raises JournalError; then the batch must be rolled back, not committed.
    void prepareCommit();
    // Right after the host commit: the batch's lines now belong in the day's file. Raises JournalError.
    void committed();
    // After the host rows of the batch were rolled back: its lines are dropped. Raises JournalError.
    void rolledBack();
    // A line of the block outside every batch, put on the disk at once: how a run ended that the
    // block would otherwise not show (an error before anything was committed). The block goes into
    // the day's file with it. Raises JournalError.
    void note(const std::string& text);

    // The full path of the day's file ("dir").
    const std::string& logPath() const { return dir_; }
    const std::string& journalPath() const { return journalPath_; }

private:
    void OpenLog(const LogPlace& place);
    void Destroy() noexcept;
    void writePending(bool toDisk);
    [[noreturn]] void failJournal(DWORD code);

    std::string dir_;
    std::string journalPath_;
    win::File journal_;
    std::string pending_; // records made since the last write, at most a few kilobytes
    bool batchOpen_ = false;
    bool failed_ = false;
};

// For the tests that kill a window between replacing the day's file and deleting its journal: called
// right after the replacement. Never set outside them.
extern void (*afterDayFileReplaced)();

// Adds to their days' files the journals that windows killed before closing left in the log folder,
// oldest first; a journal still held by an open window is left alone. Never raises.
void recoverUpdateLogs(const std::string& systemFolder);

} // namespace pond::pricepush
