#pragma once
// The update log's portable rules: the day's file name, amounts rounded for a line, and the journal
// in which a window's lines wait, durable, until the window closes and adds them to the day's file.
//
// The journal is a text file of records, one a line, each a kind letter and its text:
//   H<text>  a line of the window's header block, written when the journal is created
//   L<text>  a log line, written as the change it describes is made
//   C        the host rows of the lines since the previous C or R were committed
//   R        they were rolled back
// Lines reach the day's file only when their batch is followed by C. The writer flushes a batch's
// lines to the disk before the host commit and writes C right after it, so a process killed during a
// batch leaves lines without C, and the transaction they describe rolled back with it. The one gap is
// a kill between the host commit and the C record (a single short write): those lines are dropped.
#include "platform/core/Errors.h"
#include "platform/core/ShortDate.h"
#include "pricepush/TradeLine.h"

#include <functional>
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

enum class JournalRecord : char { Header = 'H', Line = 'L', Commit = 'C', Rollback = 'R' };

// One record, ended by CR LF. Line ends inside the text become blanks, so a record stays one line.
std::string journalRecord(JournalRecord kind, std::string_view text = {});

// What a journal adds to its day's file: its header block and the lines of its committed batches,
// in order. Empty when no batch was committed. Reads the journal twice, through `open` (a fresh
// reader from the journal's start each time), keeping one flag per batch in memory.
void replayJournal(const std::function<LineReader()>& open, const std::function<void(std::string_view line)>& out);

} // namespace pond::pricepush
