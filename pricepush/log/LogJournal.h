#pragma once
// The update log's portable rules: the day's file name, amounts rounded for a line, and the journal
// in which a window's lines wait, durable, until the window closes and adds them to the day's file.
//
// The journal is a text file of records, one a line, each a kind letter and its text:
//   H<text>  a line of the window's header block, written when the journal is created
//   L<text>  a log line, written as the change it describes is made
//   J<run journal>\t<n>  the batch's changes are the n-th batch of that run journal (RunJournal.h),
//            named without its folder: run journals lie in the update log's folder, which two
//            workstations may reach by two paths
//   C        the host rows of the lines since the previous C or R were committed
//   R        they were rolled back
//   N<text>  a line of the block that belongs to no batch: how a run that changed nothing ended
//   A<m> <n> the block is about to replace the day's file: the old file had m bytes, the new one n
// Lines reach the day's file only when their batch is followed by C; a journal with an N record adds
// its block (the header and the N lines) even when no batch was committed. The writer flushes a batch's
// lines to the disk before the host commit and writes C right after it, so a process killed during a
// batch leaves lines without C, and the transaction they describe rolled back with it. The host's
// files of one data folder (the item master, the supplier items) commit as one: a batch's commit
// refused on any of them, or killed half-way, keeps none of it in any. A kill between
// the host commit and the C record leaves a batch with neither mark whose rows are committed: such a
// batch is decided by the run journal its J record names. Recovery first settles that run journal
// (its batch without a mark is decided from its old and new values against what the host holds, and
// gets its C or R), then takes the mark of the batch from it; a batch whose run journal has no mark
// for it yet stays in its journal for a later recovery, one without a J record or whose run journal
// is gone is dropped.
// A window killed after its block replaced the day's file but before its journal was deleted leaves
// an A record: the next window finds the block in the day's file between m and n and does not add it
// again.
#include "platform/core/Errors.h"
#include "platform/core/ShortDate.h"
#include "pricepush/trade/TradeLine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pond::pricepush {

// A journal cannot be written: the run must not commit the batch it was in, and ends with this
// message.
class JournalError : public Error {
public:
    using Error::Error;
};

// "TU" + day + month + year + ".log", day and month without leading zeros: TU532004.log.
std::string logFileName(const Date& date);

// The amount rounded half away from zero to two decimals, as GetCurrencyFormat takes it ("-1234.57").
// Rounding works on the amount's 15 significant digits, so 2.675 gives 2.68; no negative zero.
std::string centsText(double amount);

enum class JournalRecord : char {
    Header = 'H',
    Line = 'L',
    RunBatch = 'J',
    Commit = 'C',
    Rollback = 'R',
    Note = 'N',
    Appended = 'A'
};

// One record, ended by CR LF. Line ends inside the text become blanks, so a record stays one line.
std::string journalRecord(JournalRecord kind, std::string_view text = {});

// The fate of a batch without a mark, from the J record's text: committed, rolled back, or not known
// yet (nothing).
using BatchFate = std::function<std::optional<bool>(std::string_view runBatch)>;

// What a journal adds to its day's file: its header block, the lines of its committed batches and
// its notes, in order. Empty when no batch was committed and there is no note. Reads the journal
// twice, through `open` (a fresh reader from the journal's start each time), keeping one flag per
// batch in memory. A batch without
// a mark is rolled back unless `fate` says otherwise; false, with nothing given to `out`, when `fate`
// does not know a batch's fate yet.
bool replayJournal(const std::function<LineReader()>& open, const std::function<void(std::string_view line)>& out,
                   const BatchFate& fate = {});

// The fate of a run journal's batch, for a J record's text ("<run journal>\t<n>", the journal's name in
// `folder`, or a full path when `folder` is empty): the mark of its n-th batch; rolled back when the
// journal is gone or the text reads as no batch; nothing while the batch has no mark.
std::optional<bool> runJournalBatchFate(const std::string& folder, std::string_view runBatch);

// For the tests that kill a run between the host commit of a batch and the marks of its log and run
// journal: called right after the host commit. Never set outside them.
extern void (*afterHostCommit)();

// Where the journal's block was put into the day's file: the old file's size and the new one's.
struct AppendMark {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};
std::string appendMarkText(const AppendMark& mark);
// The journal's last A record, if it has one that reads as two sizes in order.
std::optional<AppendMark> lastAppendMark(LineReader reader);

} // namespace pond::pricepush
