#pragma once
// The run journal: every host field one push run changes, with the value it held and the value the run
// wrote, and every host row it creates with what it wrote into it, so the run can be undone. It lives
// in a file of its own in the log folder beside the day's update log, "run-<sequence>.run", one per run
// that changed anything. The sequence is one above the highest in the folder, and the file is made
// exclusively, so two processes (two workstations on one shared folder) never share one; runs are
// ordered by the sequence the journal's first record holds, never by a clock. Journals of version 1,
// named "<local time>-<process>-<n>.run", hold no sequence and come before every journal that does.
// While its run goes on the writer holds the file (shared for reading only on Windows, under a lock of
// the open file elsewhere): an undo of the company is refused meanwhile, and the hold ends with the
// process, so a killed run blocks nothing.
//
// The file is text, one record a line ended by LF, its fields separated by tabs; a tab, CR, LF or
// backslash inside a field is written \t, \r, \n or \\:
//   P <version 2> <started> <user> <company> <data location> <N normal|U update> <UpdateRG>
//     <ItemPrice> <RGVendor> <cost method text> <sequence>     the run, first record
//   F <table> <item code> <supplier> <field> <old> <new>      a field changed
//   N <table> <item code> <supplier> [<field> <value>]...     a row created, with its fields that are
//                                                             not empty (version 1: the key alone)
//   C                                                         the batch before it was committed
//   R                                                         it was rolled back
// A value is "-" when empty, "i" + an integer, "f" + a float in 17 significant digits, or "s" + text.
// As with the update log's journal, a batch's records reach the disk before its host rows commit and
// its C record follows the commit, so every committed change has its record. The update log's journal
// names, before each commit, the batch of this journal its lines belong to (LogJournal.h). A kill
// between the host commit and the C record leaves records after the last C or R: recovery (the next
// window or console run of the company, and every undo) settles them once no process holds the file,
// writing C when the host's fields hold the run's new values (and its created rows are there), R when
// they hold the old ones; the update log's lines of the batch then follow that mark. Records still
// after the last mark belong to a batch whose fate is open: the undo restores such a field only where
// it still holds what the run wrote.
//
// An undo writes "<run>.undo" beside the run's file, held by the undo as the run's file is by its run:
//   U <started> <user>                                         the undo began
//   Y                                                          it deletes the rows the run created
//                                                              that hold what it wrote
//   K <table> <item code> <supplier> <field> <current> <run's> a field changed since, left alone
//                                                              (a date is left with its changed cost)
//   X <table> <item code> <supplier>                           a row the run created, deleted
//   D <n> <restored>                                           the first n field records, counted
//                                                              from the run's end, are dealt with
//   E                                                          the undo has ended
// K and X records count only when a D record follows them; an undo killed half-way goes on after the
// last D. A D record is written after the batch's host commit and after its update log lines are
// marked committed, so a kill leaves no change of the undo without its line: what a kill left
// committed without its D is found back at its old value (or gone) by the next undo, which logs it.
#include "platform/db/FieldValue.h"
#include "pricepush/rules/PricePush.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pond::pricepush {

// Who ran what, when, on which company: what makes "the last run" of a company well defined.
struct RunIdentity {
    std::string started;      // local time, "yyyy-mm-dd hh:mm:ss"
    std::string user;
    std::string company;      // the company's name, as the log's header has it
    std::string dataLocation; // the company's data folder: runs are told apart by it
    bool updateMode = false;
    PushChoices choices;
    std::int64_t sequence = 0; // the journal's place among the runs of its folder; 0 in old journals
};

// A value as the journal writes it, and back.
std::string journalValue(const db::Value& value);
db::Value valueOfJournal(std::string_view text);

// One record's fields, escaped and joined by tabs, ended by LF; and split back.
std::string journalLine(const std::vector<std::string_view>& fields);
std::vector<std::string> journalFields(std::string_view line);

// An append-only file whose writes can be put on the disk, held by its writer: no other writer opens
// it while this one lives, and the hold ends with the process, also a killed one. Raises JournalError.
class DurableFile {
public:
    enum Opening { CreateNew, Append };
    DurableFile(std::string path, Opening opening);
    ~DurableFile();
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // Opened for appending, or nothing when another writer holds it or it cannot be opened.
    static std::unique_ptr<DurableFile> unlessHeld(const std::string& path);
    // True while a writer, in this process or another, holds the file.
    static bool heldByWriter(const std::string& path);
    static bool exists(const std::string& path);

    void write(std::string_view bytes);
    void flush(); // what was written is the system's: it outlives this process
    void sync();  // what was written is on the disk
    const std::string& path() const { return path_; }

private:
    DurableFile(std::string path, std::FILE* file) : path_(std::move(path)), file_(file) {}
    [[noreturn]] void fail(const std::string& what, ErrorKind kind);
    [[noreturn]] void failOnErrno();
    std::string path_;
    std::FILE* file_ = nullptr;
};

// A new run journal in `folder`, under the sequence after the highest there, made exclusively: two
// processes never share a sequence. Raises JournalError.
std::unique_ptr<DurableFile> createRunJournalFile(const std::string& folder, std::int64_t& sequence);
// The sequence a run journal's name holds, or 0 for a name that holds none (journals of earlier
// versions were named by the local time).
std::int64_t runSequenceOfName(const std::string& name);

// Writes one run's journal, in step with the run's batches. The file is made at the first change;
// a run that changed nothing leaves none.
class RunJournal {
public:
    RunJournal(std::string logFolder, RunIdentity identity);
    // Ends an open batch as committed (a run commits what it posted when it ends).
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    void fieldChanged(const HostRow& row, const std::string& field, const db::Value& oldValue,
                      const db::Value& newValue);
    void rowCreated(const HostRow& row, const std::vector<std::pair<std::string, db::Value>>& values = {});
    // Before a batch commits: its records go to the disk. Raises JournalError.
    void prepareCommit();
    void committed();
    void rolledBack();

    // Empty until the first change.
    std::string path() const { return file_ ? file_->path() : std::string(); }
    // The open batch's number, counted from 1 by the C and R records before it; 0 when none is open.
    std::int64_t openBatch() const { return batchOpen_ ? marks_ + 1 : 0; }

private:
    void add(std::string record);
    void flushPending(bool toDisk);

    std::string folder_;
    RunIdentity identity_;
    std::unique_ptr<DurableFile> file_;
    std::string pending_;
    bool batchOpen_ = false;
    std::int64_t marks_ = 0;
};

// A change log that records the run's changes in a run journal and hands its lines to the update log;
// both hear of every commit, the journal first. The window and the console program use it alike.
class RecordingLog final : public ChangeLog {
public:
    // `lines` gives the update log, made at the first line; `existingLines` answers without making it.
    RecordingLog(std::string logFolder, RunIdentity identity, std::function<ChangeLog&()> lines,
                 std::function<ChangeLog*()> existingLines);

    void AddLogfile(const std::string& line) override { lines_().AddLogfile(line); }
    void fieldChanged(const HostRow& row, const std::string& field, const db::Value& oldValue,
                      const db::Value& newValue) override
    {
        journal_.fieldChanged(row, field, oldValue, newValue);
    }
    void rowCreated(const HostRow& row) override { journal_.rowCreated(row); }
    void rowCreatedHolding(const HostRow& row, const std::vector<std::pair<std::string, db::Value>>& values) override
    {
        journal_.rowCreated(row, values);
    }
    void prepareCommit() override;
    void committed() override;
    void rolledBack() override;

    const RunJournal& journal() const { return journal_; }

private:
    void markBoth(const std::function<void()>& markJournal, const std::function<void(ChangeLog&)>& markLines);

    RunJournal journal_;
    std::function<ChangeLog&()> lines_;
    std::function<ChangeLog*()> existingLines_;
};

// The local time as the journal's identity has it, "yyyy-mm-dd hh:mm:ss".
std::string localTimeStamp();

// The folder of the run journals: the update log's, "<system folder>\logs".
std::string runJournalFolder(const std::string& systemFolder);

// A file name in `folder`, with the separator of the platform.
std::string inLogFolder(const std::string& folder, const std::string& name);

} // namespace pond::pricepush
