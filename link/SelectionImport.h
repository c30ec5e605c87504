#pragma once
// Storing a catalog selection in the selection table: one TRImport row per UPC, edited when the UPC
// is there already, appended otherwise. Only the columns the selection's header names are written,
// so a column it lacks keeps what an earlier selection stored; rows are never deleted here.
//
//     ImportResult imported = importSelection(lockedText, *DMKATLEX, userNumber, [&](std::size_t) { gauge.step(); });
//     Capture(*DMKATLEX, pumpMessages).run();   // also when the import stopped with an error
//     if (imported.error)
//         throw Error(*imported.error);
#include "link/DecimalNumber.h"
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
    ErrorKind errorKind = ErrorKind::other; // what the store said went wrong, for a store error
};

// Stores the selection `block` holds: its text up to the first zero byte, or the whole block when it
// holds none, so a block straight from the clipboard is read no further than its end.
//
// The text is read whole first. A line that cannot be stored stops the import there: the lines
// before it are stored, that line and those after it are not, and the result carries the error.
// The lines are then stored in the order of their UPCs, lines of one UPC in their own order (so the
// later line wins, as if stored line by line), each a keyed look-up of TRImport and one post, all in
// one transaction of the private store that is committed also when an error ends it. A store error
// (a data file that cannot be written) ends the run too, and is carried like the others; the rows
// posted before it stay. The caller runs the capture either way and shows the error after it.
//
// `progress` runs inside the transaction: it may move a gauge, but must not let window messages be
// processed.
ImportResult importSelection(std::string_view block, data::TDMKATLEX& dm, const NumberConversion& toNumber,
                             const ImportProgress& progress = {});

} // namespace pond::link
