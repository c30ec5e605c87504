#pragma once
// The review of suggested links, apart from any window: the catalog rows with their ranked
// candidates, each row showing one candidate at a time; accepting one writes it into the link file
// through the data module's datasets (so the link file rules hold, and refuse as they do for a typed
// code), rejecting one remembers it in the private store so the row is not suggested that host
// code again, and every accept can be undone until the link window closes.
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pond::links {

// One candidate for a catalog row: the host code, what the host calls it, how sure the suggestion
// is (0 to 1) and why, in words.
struct SuggestedLink {
    std::string code, description;
    double confidence = 0;
    std::string evidence;
};

// A catalog row without a link and its candidates, best first.
struct SuggestionRow {
    std::string catalogCode; // the link row's key: the UPC of an item, the code of a manufacturer
    std::string catalogText; // what the catalog says of it (catalog number and description, or name)
    std::vector<SuggestedLink> candidates;
};

// The link file a review writes: the rows found by their catalog code (`keyField`), the host code in
// `codeField`. Writes go through the dataset, so its rules run.
class LinkTarget {
public:
    LinkTarget(db::Database& database, db::Table& links, std::string keyField, std::string codeField)
        : database_(database), links_(links), keyField_(std::move(keyField)), codeField_(std::move(codeField))
    {
    }
    db::Database& database() const { return database_; }
    // The host code of the row of `catalogCode` as the file holds it; raises when there is no row.
    std::string codeOf(std::string_view catalogCode);
    // Writes `code` into that row and returns it as stored (a rule may bring it to the host's form).
    // A refused write raises the rule's error and leaves the row as it was, not in edit.
    std::string write(std::string_view catalogCode, std::string_view code);

private:
    void find(std::string_view catalogCode);

    db::Database& database_;
    db::Table& links_;
    std::string keyField_, codeField_;
};

// The rejected suggestions of one kind of link ("I" item links, "V" manufacturers) in the private
// store's table of them. A store laid down before that table existed has no room for them: they are
// then kept by this object only, and unavailable() says why.
class RejectedSuggestions {
public:
    RejectedSuggestions(db::Table& store, std::string kind) : store_(store), kind_(std::move(kind)) {}
    // Reads those of this kind, before the other calls and again for each review. When the table
    // cannot be read, the rejections held so far stay.
    void load();
    const std::optional<std::string>& unavailable() const { return unavailable_; }
    // Why the rejections cannot be kept, the first time it is asked while they cannot: the window
    // says so once in its life, not at every review.
    std::optional<std::string> unavailableNotTold()
    {
        if (!unavailable_ || told_)
            return std::nullopt;
        told_ = true;
        return unavailable_;
    }
    bool rejected(std::string_view catalogCode, std::string_view hostCode) const;
    // Stored at once; a pair stored already is kept once.
    void add(std::string_view catalogCode, std::string_view hostCode);
    // (catalog code, host code), as compared: lower case, without blanks at the end.
    const std::set<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

private:
    db::Table& store_;
    std::string kind_;
    std::set<std::pair<std::string, std::string>> pairs_;
    std::optional<std::string> unavailable_;
    bool told_ = false;
};

// The rejections kept in the private store, added to the engine's (its SuggestionRejections) as
// pairs of `kind`: the link windows and the console's suggestions leave out the same pairs.
template <class EngineRejections, class Kind>
void addRejections(EngineRejections& into, const RejectedSuggestions& rejections, Kind kind)
{
    for (const auto& [catalogCode, hostCode] : rejections.pairs())
        into.reject(kind, catalogCode, hostCode);
}

template <class EngineRejections, class Kind>
EngineRejections engineRejections(const RejectedSuggestions& rejections, Kind kind)
{
    EngineRejections rejected;
    addRejections(rejected, rejections, kind);
    return rejected;
}


// The accepted suggestions of a link window, newest last, each with the code its row held before;
// kept by the window until it closes, across the openings of its review.
class AcceptedLinks {
public:
    struct Entry {
        std::string catalogCode, previous, written;
    };
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void add(Entry entry) { entries_.push_back(std::move(entry)); }
    // Writes back the code the row held before the newest accept, and forgets that accept; returns
    // its catalog code. A row whose code was changed since is left as it is: that raises, and the
    // accept is forgotten. Nothing to undo: nothing.
    std::optional<std::string> undoLast(LinkTarget& target);

private:
    std::vector<Entry> entries_;
};

class SuggestionReview {
public:
    // Rejected candidates are dropped, and so are rows left without one.
    SuggestionReview(std::vector<SuggestionRow> rows, LinkTarget& target, RejectedSuggestions& rejections,
                     AcceptedLinks& accepted);

    // The rows still to decide, in their order: indexes for row(). Accepted rows and rows without a
    // candidate left are not among them.
    const std::vector<std::size_t>& open() const { return open_; }
    const SuggestionRow& row(std::size_t index) const { return rows_[index].row; }
    // The candidate row `index` shows now, and its place among the row's candidates.
    const SuggestedLink& shown(std::size_t index) const;
    std::size_t shownPlace(std::size_t index) const { return rows_[index].shown; }
    std::size_t candidateCount(std::size_t index) const { return rows_[index].row.candidates.size(); }

    // The row's next candidate, after the last its first again.
    void next(std::size_t index);
    // Writes the candidate shown; a refused write raises the rule's error and the row stays open.
    void accept(std::size_t index);
    // Remembers the candidate shown as rejected and drops it; the row shows its next one.
    void reject(std::size_t index);

    struct AcceptAllResult {
        std::size_t accepted = 0, refused = 0;
        std::string firstRefusal; // the rule's message for the first row refused
    };
    // Accepts, in one run of the link file's database, the candidate each open row shows when its
    // confidence is at least `threshold`; rows the rules refuse stay open and the run goes on.
    AcceptAllResult acceptAll(double threshold);

    // Undoes the newest accept of the window (also one of an earlier review); its row, when it is
    // one of this review's, is open again. False when there is nothing to undo.
    bool undo();
    bool canUndo() const { return !accepted_.empty(); }

private:
    struct Row {
        SuggestionRow row;
        std::size_t shown = 0;
        bool accepted = false;
    };
    void collectOpen();

    std::vector<Row> rows_;
    LinkTarget& target_;
    RejectedSuggestions& rejections_;
    AcceptedLinks& accepted_;
    std::vector<std::size_t> open_;
};

} // namespace pond::links
