/*
 * Carries suggested links through the user's decisions: accept, reject, accept all from a
 * threshold up, and undo. SuggestionReview holds the rows and the indexes of those still open,
 * LinkTarget reads and writes the code in the link table, RejectedSuggestions remembers refused
 * pairs, and AcceptedLinks stacks accepted writes for undo. Rejections must be loaded before a
 * review is built, because its constructor filters the candidates just once. Accept and reject
 * change the review's own rows only after their write has succeeded.
 */
#include "linkwindows/common/SuggestionReview.h"

#include "data/Supplier.h"
#include "platform/core/Errors.h"
#include "platform/core/Text.h"

#include <algorithm>

namespace pond::links {

namespace {

// As the link file compares codes: blanks at the end and letter case do not count.
std::pair<std::string, std::string> pairKey(std::string_view catalogCode, std::string_view hostCode)
{
    // Loading, testing and adding rejections all go through this key, so the set never mixes raw
    // and normalised codes.
    return {lowerCase(data::hostKey(catalogCode)), lowerCase(data::hostKey(hostCode))};
}

// For a refused write: the dataset goes back to what it held, so no refused value waits in the row
// to be posted by the next move.
void cancelQuietly(db::Table& table) noexcept
{
    // Runs inside handlers that rethrow, so a failing cancel is swallowed and the first error
    // still reaches the caller.
    try {
        if (table.state() == db::TableState::Edit || table.state() == db::TableState::Insert)
            table.cancel();
    } catch (...) {
    }
}

} // namespace

void LinkTarget::find(std::string_view catalogCode)
{
    if (!links_.active())
        links_.open();
    // Leaves the table positioned on the found row; codeOf and write then work on that current
    // row.
    if (!links_.locate(keyField_, catalogCode))
        throw Error("The catalog row " + std::string(catalogCode) +
                    " is no longer in the link file; nothing was changed.");
}

std::string LinkTarget::codeOf(std::string_view catalogCode)
{
    find(catalogCode);
    return links_.field(codeField_).asString();
}

std::string LinkTarget::write(std::string_view catalogCode, std::string_view code)
{
    find(catalogCode);
    try {
        links_.edit();
        links_.field(codeField_).setString(code);
        links_.post();
    } catch (...) {
        cancelQuietly(links_);
        throw;
    }
    // Read back from the field because undoLast later compares the field with this value; text
    // altered on storing is then not mistaken for a later change.
    return links_.field(codeField_).asString();
}

void RejectedSuggestions::load()
{
    // Filled aside and moved into pairs_ at the end, so a scan that throws leaves the earlier set
    // whole.
    std::set<std::pair<std::string, std::string>> read;
    try {
        if (!store_.active())
            store_.open();
    } catch (const Error& error) {
        // A store that cannot be opened is noted, not raised: add then keeps rejections in memory
        // only.
        unavailable_ = error.what();
        return;
    }
    unavailable_.reset();
    store_.scan({&store_.field("kind"), &store_.field("catalogcode"), &store_.field("hostcode")},
                [&](const std::vector<db::Value>& values) {
                    const auto* kind = std::get_if<std::string>(&values[0]);
                    const auto* catalog = std::get_if<std::string>(&values[1]);
                    const auto* host = std::get_if<std::string>(&values[2]);
                    if (kind && catalog && host && equalsIgnoringCase(*kind, kind_))
                        read.insert(pairKey(*catalog, *host));
                });
    pairs_ = std::move(read);
}

bool RejectedSuggestions::rejected(std::string_view catalogCode, std::string_view hostCode) const
{
    return pairs_.count(pairKey(catalogCode, hostCode)) > 0;
}

void RejectedSuggestions::add(std::string_view catalogCode, std::string_view hostCode)
{
    if (rejected(catalogCode, hostCode))
        return;
    if (unavailable_) {
        pairs_.insert(pairKey(catalogCode, hostCode));
        return;
    }
    try {
        store_.append();
        store_.field("kind").setString(kind_);
        store_.field("catalogcode").setString(catalogCode);
        store_.field("hostcode").setString(hostCode);
        store_.post();
    } catch (...) {
        cancelQuietly(store_);
        throw;
    }
    // Remembered only after the post, so a refused write does not hide the suggestion.
    pairs_.insert(pairKey(catalogCode, hostCode));
}

std::optional<std::string> AcceptedLinks::undoLast(LinkTarget& target)
{
    if (entries_.empty())
        return std::nullopt;
    const Entry entry = entries_.back();
    // Removed before the check, so an entry whose link has changed since does not block undoing
    // older ones. If "A" became "B" and the field now holds "C", the error is raised and "C"
    // stays.
    entries_.pop_back();
    if (target.codeOf(entry.catalogCode) != entry.written)
        throw Error("The link of " + entry.catalogCode + " was changed after the suggestion \"" + entry.written +
                    "\" was accepted; it is left as it is.");
    target.write(entry.catalogCode, entry.previous);
    return entry.catalogCode;
}

SuggestionReview::SuggestionReview(std::vector<SuggestionRow> rows, LinkTarget& target,
                                   RejectedSuggestions& rejections, AcceptedLinks& accepted)
    : target_(target), rejections_(rejections), accepted_(accepted)
{
    for (SuggestionRow& row : rows) {
        std::erase_if(row.candidates, [&](const SuggestedLink& candidate) {
            return rejections_.rejected(row.catalogCode, candidate.code);
        });
        if (!row.candidates.empty())
            rows_.push_back({std::move(row)});
    }
    collectOpen();
}

void SuggestionReview::collectOpen()
{
    // Holds indexes into rows_, which keeps its length after construction, so an index stays valid
    // while rows open and close.
    open_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].accepted && !rows_[i].row.candidates.empty())
            open_.push_back(i);
}

const SuggestedLink& SuggestionReview::shown(std::size_t index) const
{
    const Row& row = rows_.at(index);
    return row.row.candidates.at(row.shown);
}

void SuggestionReview::next(std::size_t index)
{
    Row& row = rows_.at(index);
    // Wraps round: with three candidates, 2 is followed by (2 + 1) % 3 = 0. The check for empty
    // prevents a modulo by zero.
    if (!row.row.candidates.empty())
        row.shown = (row.shown + 1) % row.row.candidates.size();
}

void SuggestionReview::accept(std::size_t index)
{
    Row& row = rows_.at(index);
    if (row.accepted || row.row.candidates.empty())
        return;
    // Must be read before the write replaces it; undo puts this value back.
    const std::string previous = target_.codeOf(row.row.catalogCode);
    const std::string written = target_.write(row.row.catalogCode, shown(index).code);
    accepted_.add({row.row.catalogCode, previous, written});
    row.accepted = true;
    collectOpen();
}

void SuggestionReview::reject(std::size_t index)
{
    Row& row = rows_.at(index);
    if (row.accepted || row.row.candidates.empty())
        return;
    rejections_.add(row.row.catalogCode, shown(index).code);
    // The following candidate slides into the shown place: rejecting B of A, B, C shows C at index
    // 1. Rejecting C then leaves index 1 past the end, so it returns to 0 and shows A.
    row.row.candidates.erase(row.row.candidates.begin() + static_cast<std::ptrdiff_t>(row.shown));
    if (row.shown >= row.row.candidates.size())
        row.shown = 0;
    collectOpen();
}

SuggestionReview::AcceptAllResult SuggestionReview::acceptAll(double threshold)
{
    AcceptAllResult result;
    db::LongRun run(target_.database());
    // Each accept is held as accepted (and undoable) once it is posted: an error that ends the run
    // keeps the accepts posted before it, so what the review holds stays what the file holds.
    run.commitAlsoOnError([&] {
        // Walks a copy, because accept rebuilds open_ through collectOpen while the loop runs.
        for (std::size_t index : std::vector<std::size_t>(open_)) {
            // Only the candidate now shown is judged, and one exactly at the threshold is
            // accepted.
            if (shown(index).confidence < threshold)
                continue;
            try {
                accept(index);
                ++result.accepted;
            } catch (const Error& refusal) {
                // A refused row is counted and the loop goes on, keeping only the first message;
                // an exception that is not an Error leaves the loop and ends the run.
                if (++result.refused == 1)
                    result.firstRefusal = refusal.what();
            }
        }
    });
    return result;
}

bool SuggestionReview::undo()
{
    std::optional<std::string> undone = accepted_.undoLast(target_);
    if (!undone)
        return false;
    // Reopens the row with the same candidate shown. An undone entry without a row in this review
    // matches nothing here, yet the undo still counts as done.
    for (Row& row : rows_)
        if (row.accepted && row.row.catalogCode == *undone)
            row.accepted = false;
    collectOpen();
    return true;
}

} // namespace pond::links
