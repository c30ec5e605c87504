#pragma once
// The trade file "TRADE.DAT" an update program leaves in the system's folder, its working copy
// "PDTRADE.DAT" (the trade file without its first line), and the refresh of the catalog rows from it.
// Both files are streamed: a trade file of any size costs the same memory.
#include "platform/db/Table.h"
#include "pricepush/trade/TItmRec.h"
#include "pricepush/trade/TradeLine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pond::pricepush {

// `systemFolder`: the system's folder, without a backslash at its end.
std::string tradeFilePath(const std::string& systemFolder);   // ...\TRADE.DAT
std::string workingCopyPath(const std::string& systemFolder); // ...\PDTRADE.DAT

// Writes "PDTRADE.DAT" from "TRADE.DAT": every line but the first, unchanged, each ended by CR LF.
// The copy is written beside the old one, under a name of this run's own, and then takes its place
// in one step, so a failure leaves the earlier copy as it was and two workstations sharing the folder
// never write into one file. Raises pond::Error naming the file when either cannot be read or written.
void ReadTradeDat(const std::string& systemFolder);

class InputFile;

// The working copy's lines as records, read as a stream.
class WorkingCopy {
public:
    // Raises pond::Error when the file cannot be opened.
    explicit WorkingCopy(std::string path);
    ~WorkingCopy();
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;

    // The number of lines, counted in a pass of its own; reading goes on where it stood.
    std::int64_t lineCount() const;
    // The record of the next line; false after the last.
    bool next(TItmRec& record);

private:
    std::string path_;
    std::unique_ptr<InputFile> file_;
    std::unique_ptr<LineReader> reader_;
    std::string line_;
};

// Brings one trade line's prices into the catalog row of its UPC (Mfr + "-" + Itm): ListPrice,
// Col1Price, Col2Price, Col3Price and Resale from the line's prices in hundredths (tradeHundredths),
// each on its own; a price that is no number leaves the row's value as it was. The row's PicRef is
// kept: a trade line carries none. A line whose UPC has no catalog row adds none. Any error is
// dropped and leaves the dataset in browse state.
void UpdateTRImport(const TItmRec& record, db::Table& TRImport);

} // namespace pond::pricepush
