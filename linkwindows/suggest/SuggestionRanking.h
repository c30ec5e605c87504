#pragma once
// What the item and the vendor suggestions share: the keys of their indexes, how evidence adds up
// to a confidence, and how a row's candidates become its suggestions.
#include "linkwindows/suggest/LinkSuggestions.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pond::links::ranking {

// A 64-bit key of a text within a namespace (which index, which vendor): FNV-1a.
inline std::uint64_t key(std::uint64_t space, std::string_view text)
{
    std::uint64_t hash = 1469598103934665603ull ^ (space * 0x9E3779B97F4A7C15ull);
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// An index from keys to numbers (rows, items): built by add() and then seal(), then read by find().
class KeyIndex {
public:
    void add(std::uint64_t key, std::uint32_t value) { entries_.push_back({key, value}); }
    void seal()
    {
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.key != b.key ? a.key < b.key : a.value < b.value;
        });
        entries_.erase(std::unique(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.key == b.key && a.value == b.value; }),
                       entries_.end());
        entries_.shrink_to_fit();
    }
    struct Entry {
        std::uint64_t key;
        std::uint32_t value;
    };
    struct Span {
        const Entry* from;
        const Entry* to;
        const Entry* begin() const { return from; }
        const Entry* end() const { return to; }
        size_t size() const { return static_cast<size_t>(to - from); }
    };
    Span find(std::uint64_t key) const
    {
        auto range = std::equal_range(entries_.begin(), entries_.end(), Entry{key, 0},
                                      [](const Entry& a, const Entry& b) { return a.key < b.key; });
        return {entries_.data() + (range.first - entries_.begin()), entries_.data() + (range.second - entries_.begin())};
    }

private:
    std::vector<Entry> entries_;
};

// Two independent pieces of evidence: either may be right.
inline double eitherOf(double a, double b) { return 1 - (1 - a) * (1 - b); }

inline std::string percent(double share) { return std::to_string(static_cast<int>(share * 100 + 0.5)) + " %"; }

inline std::string inQuotes(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

// A candidate on its way to a suggestion.
struct Candidate {
    std::uint32_t host = 0; // item or vendor number
    double confidence = 0;
    std::vector<std::string> evidence; // strongest first
};

// The best `options.perRow` candidates at or above the lowest confidence, best first (ties by host
// number, so runs agree). Two near-equal best candidates are each held below the level meant for
// accepting unseen: the evidence does not tell them apart.
inline std::vector<Candidate> best(std::vector<Candidate> candidates, const SuggestionOptions& options)
{
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.confidence != b.confidence ? a.confidence > b.confidence : a.host < b.host;
    });
    constexpr double kNearlyEqual = 0.03, kBelowAccepting = 0.94;
    if (candidates.size() >= 2 && candidates[0].confidence - candidates[1].confidence < kNearlyEqual &&
        candidates[1].confidence > kBelowAccepting) {
        for (size_t i = 0; i < candidates.size() && candidates[i].confidence > kBelowAccepting; ++i) {
            candidates[i].confidence = kBelowAccepting;
            candidates[i].evidence.push_back("another candidate fits as well");
        }
    }
    std::vector<Candidate> kept;
    for (Candidate& candidate : candidates) {
        if (kept.size() >= options.perRow || candidate.confidence < options.lowestConfidence)
            break;
        kept.push_back(std::move(candidate));
    }
    return kept;
}

inline std::string joinedEvidence(const std::vector<std::string>& evidence)
{
    std::string text;
    for (const std::string& part : evidence)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

// One run over the catalog's rows: each row's best candidates from `suggester`, kept as the run's
// rows by `listed(row, candidates)`, with the run's progress and its stop.
template <class Row, class Suggester, class Listed>
SuggestionRun suggestForEach(const std::vector<Row>& rows, const Suggester& suggester,
                             const SuggestionRejections& rejections, RunFeedback& feedback,
                             const SuggestionOptions& options, Listed&& listed)
{
    FeedbackScope progress(feedback, static_cast<std::int64_t>(rows.size()));
    SuggestionRun run;
    for (const Row& row : rows) {
        if (options.stopRequested && options.stopRequested()) {
            run.stopped = true;
            break;
        }
        progress.step();
        std::vector<Candidate> best = suggester.candidates(row, rejections, options);
        if (!best.empty())
            run.rows.push_back(listed(row, best));
    }
    progress.done();
    return run;
}

} // namespace pond::links::ranking
