// The vendor suggestions: the host vendors by code, by the words of their names and by the vendors
// the manufacturer's linked items are bought from, each index built once per run.
#include "data/Supplier.h"
#include "linkwindows/suggest/LinkSuggestions.h"
#include "linkwindows/suggest/MatchForms.h"
#include "linkwindows/suggest/SuggestionRanking.h"
#include "platform/core/Text.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace pond::links {

namespace {

using ranking::Candidate;
using ranking::KeyIndex;
using ranking::inQuotes;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr double kNameIsVendorCode = 0.97;  // what the auto-reconcile takes first
constexpr double kNameIsCodeWrittenAlike = 0.92;
constexpr double kWholeName = 0.96;         // every word of the name, nothing much besides
// A word found in more vendor names than this brings in no candidates, though nameMatch still
// weighs it. The search by leading letters stops after as many names.
constexpr size_t kLongestPostingList = 500;
constexpr size_t kShortestNamePrefix = 4;
// The link file keeps 10 characters of a manufacturer's name: its last word may be cut.
constexpr size_t kStoredNameLength = 10;

// The keys of codes_ and boughtFrom_ are made with this, so a lookup in either must fold its text
// the same way.
std::string folded(std::string_view code) { return lowerCase(data::hostKey(data::trimmed(code))); }
std::string shown(std::string_view code) { return std::string(data::trimmed(code)); }

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += word;
    return text;
}

bool tradeWord(std::string_view word)
{
    static const std::vector<std::string_view> words{"SUPPLY", "DISTRIBUTION", "SALES", "WHOLESALE", "SERVICES",
                                                     "WAREHOUSE", "CENTER", "MATERIALS"};
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A vendor is known throughout by its position in the input's vendor list. The constructor builds
// the indexes; afterwards candidates() only reads them, once for each manufacturer.
class VendorSuggester {
public:
    explicit VendorSuggester(const VendorSuggestionInput& input) : in_(input)
    {
        const size_t count = input.vendors.size();
        linked_.assign(count, 0);
        names_.reserve(count);
        std::vector<std::uint32_t> frequency;
        for (std::uint32_t v = 0; v < count; ++v) {
            codes_.emplace(folded(input.vendors[v].code), v);
            normalCodes_.emplace(normalCode(input.vendors[v].code), v);
            names_.push_back(companyNameWords(input.vendors[v].name));
            std::vector<std::uint32_t> seen;
            for (const std::string& word : names_.back()) {
                // The word's number is taken before the insertion, so numbers run 0, 1, 2 and
                // double as positions in frequency and weights_.
                auto [id, added] = words_.emplace(word, static_cast<std::uint32_t>(words_.size()));
                if (added)
                    frequency.push_back(0);
                // A word repeated within one name counts once: frequency is the number of vendors
                // using the word, not of its occurrences.
                if (std::find(seen.begin(), seen.end(), id->second) == seen.end()) {
                    seen.push_back(id->second);
                    ++frequency[id->second];
                    postings_.add(id->second, v);
                }
            }
            const std::string letters = joined(names_.back());
            if (letters.size() >= kShortestNamePrefix)
                byJoinedName_.emplace_back(letters, v);
        }
        // find() searches by halves, so the postings must be sorted before the first lookup.
        postings_.seal();
        std::sort(byJoinedName_.begin(), byJoinedName_.end());
        weights_.resize(frequency.size());
        // Rare words weigh more: among 100 vendors, a word in one name weighs log(101), about 4.6,
        // and a word in 50 names log(3), about 1.1. Each frequency is at least 1, as a word gets
        // its number only from a name holding it.
        for (size_t w = 0; w < frequency.size(); ++w)
            weights_[w] = std::log(1.0 + static_cast<double>(count) / frequency[w]);
        // This loop and the next look vendors up in codes_, which must be complete by now; codes
        // that no vendor has are passed over.
        for (const std::string& code : input.linkedVendorCodes)
            if (auto found = codes_.find(folded(code)); found != codes_.end())
                linked_[found->second] = 1;
        for (const LinkedItemVendors& row : input.linkedItems) {
            Bought& bought = boughtFrom_[folded(row.manufacturer)];
            // Counts the linked item even when none of its vendors is known, so the shares later
            // taken from it are of all the manufacturer's linked items.
            ++bought.rows;
            std::vector<std::uint32_t> seen;
            // A vendor named twice for one item counts once, which keeps its share from going
            // above 1.
            for (const std::string& vendor : row.vendors)
                if (auto found = codes_.find(folded(vendor)); found != codes_.end() &&
                                                             std::find(seen.begin(), seen.end(), found->second) == seen.end()) {
                    seen.push_back(found->second);
                    ++bought.byVendor[found->second];
                }
        }
    }

    std::vector<Candidate> candidates(const Manufacturer& row, const SuggestionRejections& rejections,
                                      const SuggestionOptions& options) const;

private:
    struct Bought {
        std::uint32_t rows = 0;
        std::unordered_map<std::uint32_t, std::uint32_t> byVendor;
    };

    // A word in no vendor's name weighs as much as one found in a single name, the highest weight
    // there is.
    double weight(const std::string& word) const
    {
        auto found = words_.find(word);
        return found == words_.end() ? std::log(1.0 + static_cast<double>(in_.vendors.size())) : weights_[found->second];
    }
    // How well the vendor's name covers the manufacturer's words (the last one maybe cut short),
    // less what the vendor's name says besides.
    double nameMatch(const std::vector<std::string>& words, bool lastCut, std::uint32_t vendor) const;

    // Held by reference: the input must outlive the suggester, and its vendors must keep their
    // order.
    const VendorSuggestionInput& in_;
    std::unordered_map<std::string, std::uint32_t> codes_, normalCodes_;
    std::vector<std::vector<std::string>> names_;
    std::unordered_map<std::string, std::uint32_t> words_;
    std::vector<double> weights_;
    KeyIndex postings_;
    std::vector<std::pair<std::string, std::uint32_t>> byJoinedName_;
    std::vector<char> linked_;
    std::unordered_map<std::string, Bought> boughtFrom_;
};

// Each manufacturer word takes the first unused vendor word that fits; the share of weight covered
// is then lowered for vendor words left over and for an unmatched first vendor word. With
// COLDHARBOUR ELECTRIC against COLDHARBOUR ELECTRIC SUPPLY and every word weighing 4, coverage is
// 1, SUPPLY counts for 1 of 9, and the result is 1 - 0.4 / 9, about 0.96.
double VendorSuggester::nameMatch(const std::vector<std::string>& words, bool lastCut, std::uint32_t vendor) const
{
    const std::vector<std::string>& name = names_[vendor];
    if (words.empty() || name.empty())
        return 0;
    double total = 0, covered = 0;
    std::vector<char> used(name.size(), 0);
    for (size_t i = 0; i < words.size(); ++i) {
        // The word the link file cut counts as the vendor's word it begins.
        const bool cut = lastCut && i + 1 == words.size();
        bool matched = false;
        for (size_t n = 0; n < name.size() && !matched; ++n) {
            if (used[n] || !(name[n] == words[i] || (cut && name[n].compare(0, words[i].size(), words[i]) == 0)))
                continue;
            used[n] = 1;
            matched = true;
            // The vendor's spelling is weighed, since a cut word such as COLDHARBOU may be missing
            // from words_ and would then get the highest weight.
            const double w = weight(name[n]);
            total += w;
            covered += w;
        }
        if (!matched)
            total += weight(words[i]);
    }
    double extra = 0, all = 0;
    for (size_t n = 0; n < name.size(); ++n) {
        // "Supply", "Sales": a vendor's name says what it does besides whose goods it sells.
        const double w = weight(name[n]) * (tradeWord(name[n]) ? 0.25 : 1.0);
        all += w;
        if (!used[n])
            extra += w;
    }
    // total is above zero here: words is not empty, and each weight is at least log(2).
    const double coverage = std::min(1.0, covered / total);
    const bool firstAgrees = used[0] != 0;
    return coverage * (1 - 0.4 * (all > 0 ? extra / all : 0)) * (firstAgrees ? 1.0 : 0.8);
}

// Evidence is gathered per vendor from the code, the name and past purchases and merged only at
// the end, so a vendor found in several ways is one candidate.
std::vector<Candidate> VendorSuggester::candidates(const Manufacturer& row, const SuggestionRejections& rejections,
                                                   const SuggestionOptions& options) const
{
    struct Evidence {
        double code = 0, name = 0, bought = 0;
        std::string codeText, boughtText;
    };
    std::unordered_map<std::uint32_t, Evidence> found;

    const std::string storedName = shown(row.name);
    if (!storedName.empty()) {
        if (auto v = codes_.find(folded(data::Formatsupplier(storedName))); v != codes_.end()) {
            found[v->second].code = kNameIsVendorCode;
            found[v->second].codeText = "the manufacturer's name " + inQuotes(storedName) + " is the host vendor code";
        } else if (auto w = normalCodes_.find(normalCode(storedName)); w != normalCodes_.end() && !w->first.empty()) {
            // The check for an empty form keeps a name made only of punctuation from matching a
            // vendor code that also comes down to nothing.
            found[w->second].code = kNameIsCodeWrittenAlike;
            found[w->second].codeText = "the manufacturer's name " + inQuotes(storedName) +
                                        " written alike is the host vendor code " + inQuotes(shown(in_.vendors[w->second].code));
        }
    }

    // The name's words: the full name when a selection row gave it, else the stored one, whose
    // last word may be cut.
    const bool full = !data::trimmed(row.fullName).empty();
    const std::string& nameText = full ? row.fullName : row.name;
    const std::vector<std::string> words = companyNameWords(nameText);
    // The length is taken without padding. COLDHARBOU fills all 10 characters, so it may stand for
    // COLDHARBOUR; a shorter stored name counts as complete.
    const bool lastCut = !full && storedName.size() >= kStoredNameLength;
    std::vector<std::uint32_t> named;
    for (const std::string& word : words) {
        auto id = words_.find(word);
        if (id == words_.end())
            continue;
        const KeyIndex::Span span = postings_.find(id->second);
        if (span.size() > kLongestPostingList)
            continue;
        for (const KeyIndex::Entry& entry : span)
            named.push_back(entry.value);
    }
    // Finds what the word index can miss: COLDHARBOU may be no indexed word, but the sorted joined
    // names starting with it stand side by side from the lower bound on.
    const std::string letters = joined(words);
    if (letters.size() >= kShortestNamePrefix) {
        // Names that begin with the manufacturer's letters, however the words are cut.
        auto from = std::lower_bound(byJoinedName_.begin(), byJoinedName_.end(), std::make_pair(letters, std::uint32_t{0}));
        for (size_t n = 0; from != byJoinedName_.end() && from->first.compare(0, letters.size(), letters) == 0 &&
                           n < kLongestPostingList;
             ++from, ++n)
            named.push_back(from->second);
    }
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    for (std::uint32_t v : named) {
        const double match = nameMatch(words, lastCut, v);
        if (match > 0)
            found[v].name = match;
    }

    if (auto bought = boughtFrom_.find(folded(row.code)); bought != boughtFrom_.end() && bought->second.rows > 0)
        for (const auto& [vendor, rows] : bought->second.byVendor) {
            // One item of one gives 1 x 0.65; three of four give 0.75 x 0.95, about 0.71. From
            // three items on the second factor stays at 0.95.
            const double share = static_cast<double>(rows) / bought->second.rows;
            Evidence& evidence = found[vendor];
            // One linked item says little; most of many says much.
            evidence.bought = share * std::min(0.95, 0.5 + 0.15 * rows);
            evidence.boughtText = std::to_string(rows) + " of the manufacturer's " + std::to_string(bought->second.rows) +
                                  " linked items are bought from this vendor";
        }

    std::vector<Candidate> candidates;
    for (const auto& [vendor, evidence] : found) {
        // Dropped before the ranking, so linked and rejected vendors neither use up places nor
        // count as near-equal rivals.
        if (linked_[vendor] || rejections.rejected(SuggestionKind::Vendor, row.code, in_.vendors[vendor].code))
            continue;
        Candidate candidate;
        candidate.host = vendor;
        if (evidence.code > 0)
            candidate.evidence.push_back(evidence.codeText);
        // A name match under one half adds nothing to the confidence, though its text is still
        // listed as evidence.
        const double byName = evidence.name >= 0.5 ? kWholeName * evidence.name : 0;
        if (evidence.name > 0)
            candidate.evidence.push_back("the names " + inQuotes(shown(nameText)) + " and " +
                                         inQuotes(shown(in_.vendors[vendor].name)) + " agree in " +
                                         ranking::percent(evidence.name) + " of their words");
        if (evidence.bought > 0)
            candidate.evidence.push_back(evidence.boughtText);
        // The sources back each other up: code 0.92 with purchases 0.65 gives 1 - 0.08 x 0.35,
        // about 0.97. The cap keeps the combined evidence short of certainty.
        candidate.confidence =
            std::min(0.999, ranking::eitherOf(ranking::eitherOf(evidence.code, byName), evidence.bought));
        candidates.push_back(std::move(candidate));
    }
    return ranking::best(std::move(candidates), options);
}

} // namespace

// A manufacturer with no candidate left gets no entry in the run. candidate.host is a position in
// input.vendors, which supplies the suggested code and name.
SuggestionRun suggestVendors(const VendorSuggestionInput& input, const SuggestionRejections& rejections,
                             RunFeedback& feedback, const SuggestionOptions& options)
{
    const VendorSuggester suggester(input);
    return ranking::suggestForEach(input.manufacturers, suggester, rejections, feedback, options,
                                   [&](const Manufacturer& row, std::vector<Candidate>& best) {
        CatalogRowSuggestions suggestions{row.code, row.name, {}, {}};
        for (Candidate& candidate : best)
            suggestions.suggestions.push_back({input.vendors[candidate.host].code, input.vendors[candidate.host].name,
                                               candidate.confidence, ranking::joinedEvidence(candidate.evidence)});
        return suggestions;
    });
}

} // namespace pond::links
