#pragma once
// Storing a catalog selection in the selection table: one TRImport row per UPC, edited when the UPC
// is there already, appended otherwise. Only the columns the selection's header names are written,
// so a column it lacks keeps what an earlier selection stored; rows are never deleted here.
//
//     ImportResult imported = importSelection(lockedText, *DMKATLEX, userNumber, [&](std::size_t) { gauge.step(); });
//     Capture(*DMKATLEX, pumpMessages).run();   // also when the import stopped with an error
//     if (imported.error)
//         throw Error(*imported.error);
#include "app/link/DecimalNumber.h"
#include "data/DataModule.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pond::link {

// Called after each stored line with the number of lines stored so far.
using ImportProgress = std::function<void(std::size_t stored)>;

struct ImportResult {
    std::size_t stored = 0;           // lines stored; they stay, also when an error stopped the import
    std::optional<std::string> error; // why the import stopped before the end of the text
    std::size_t errorLine = 0;        // the line it stopped at (1 is the header); 0 when not known
};

// Stores the selection `block` holds: its text up to the first zero byte, or the whole block when it
// holds none, so a block straight from the clipboard is read no further than its end. Every line
// is a keyed look-up of TRImport by its UPC order and one post, all in one transaction of the
// private store, committed also when an error stops the import. A line that cannot be stored stops
// the import there: the rows before it stay, the row of that line is not stored, and the result
// carries the error. Errors of the store (a data file that cannot be written) end up there too; the
// caller runs the capture either way and shows the error after it.
// The progress callback runs inside the transaction: it may move a gauge, but must not let window
// messages be processed.
ImportResult importSelection(std::string_view block, data::TDMKATLEX& dm, const NumberConversion& toNumber,
                             const ImportProgress& progress = {});

} // namespace pond::link
