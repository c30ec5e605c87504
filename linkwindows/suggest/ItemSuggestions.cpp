// The item suggestions: the indexes over the host's items and supplier rows, built once per run,
// and the evidence each catalog row finds in them.
#include "data/Supplier.h"
#include "link/Upc.h"
#include "linkwindows/items/ItemRuns.h"
#include "linkwindows/suggest/LinkSuggestions.h"
#include "linkwindows/suggest/MatchForms.h"
#include "linkwindows/suggest/SuggestionRanking.h"
#include "platform/core/Text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace pond::links {

namespace {

using ranking::Candidate;
using ranking::KeyIndex;
using ranking::inQuotes;

// Marks an absent vendor, class, token or host item. Real numbers are counted up from zero and so
// do not meet it; candidates also counts down from it to number sizes that no host item has.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// How strong each kind of code evidence is alone; descriptions and units add to it or take from it.
constexpr double kSameCodeAtLinkedVendor = 0.99;
// Also the limit in evaluate: code evidence of this strength or more is not lowered when the
// descriptions have little in common.
constexpr double kSameAsHostItemCode = 0.97;
constexpr double kSameCodeAtOtherVendor = 0.92;
constexpr double kUpcItemCode = 0.90;
constexpr double kAffixAtLinkedVendor = 0.94;
constexpr double kAffixAsHostItemCode = 0.90;
// Also the limit in candidates from which a hit counts as the catalog number being another item's
// code; the one-character hits, at 0.75, stay below it.
constexpr double kAffixAtOtherVendor = 0.88;
constexpr double kOneCharacterAtLinkedVendor = 0.75;
// What a contradicting size leaves of a code's evidence: the same number written on two items.
constexpr double kSizesContradictCode = 0.6;
// Subtracted from the confidence, unlike the factors above and below.
constexpr double kUnitsDisagree = 0.08;
// What descriptions with little in common leave of a weaker code's evidence (a code at another
// vendor, one character apart, with a suffix taken off): the code may be another item's.
constexpr double kDifferentDescriptions = 0.4;
// The factor, where the constant above is the similarity below which it applies: a code at another
// vendor falls from 0.92 to 0.782.
constexpr double kDescriptionsContradictCode = 0.85;
// The most an item found by its description alone gets when the catalog number is another item's code.
constexpr double kDescribedAgainstCode = 0.85;
// Keeps every confidence below 1, so that no suggestion passes for certain.
constexpr double kHighest = 0.999;

// Posting lists longer than this stand for words too common to find candidates by; a row stops
// reading lists once this many entries have been counted.
constexpr size_t kLongestPostingList = 2000;
// Checked after each list, so the last one is still read whole: with 1 left, a list of 2000 brings
// the row to 7999 entries.
constexpr size_t kPostingBudget = 6000;
constexpr size_t kDescriptionCandidates = 8;
// Measured on the normalized catalog number. Host codes are indexed from one character less, so
// that a catalog number of 5 can still find a code of 4.
constexpr size_t kShortestNearCode = 5;

// Keeps keys of different kinds apart where they share one KeyIndex, as the three word spaces do
// in words_.
enum Space : std::uint64_t { FullCodes = 1, AffixCodes, NearCodes, VendorWords, ClassWords, AllWords };

// The id fills the low 32 bits and the space starts at bit 40, so the two cannot overlap: vendor 7
// in NearCodes gives (3 << 40) | 7.
std::uint64_t spaceOf(Space space, std::uint32_t id) { return (static_cast<std::uint64_t>(space) << 40) | id; }

// The key of a word's posting list within one vendor, one class or all items. The token number
// goes in as its raw bytes, which is enough because keys are made and looked up in the same run.
std::uint64_t tokenKey(Space space, std::uint32_t scope, std::uint32_t token)
{
    char bytes[sizeof token];
    std::memcpy(bytes, &token, sizeof token);
    return ranking::key(spaceOf(space, scope), std::string_view(bytes, sizeof bytes));
}

// The one form in which item codes, vendors, classes and manufacturers are stored and looked up. A
// lookup that skips it misses entries that differ only in case or blanks.
std::string folded(std::string_view code) { return lowerCase(data::hostKey(data::trimmed(code))); }

// For the evidence texts: trimmed, but with the case as the host or catalog has it.
std::string shown(std::string_view code) { return std::string(data::trimmed(code)); }

// The code evidence a candidate has, the strongest kept.
struct CodeHit {
    // Index into the input's items, as in every other item number here.
    std::uint32_t item;
    double strength;
    std::string evidence;
};

// Keeps one hit per item. At equal strength the earlier hit stays, so the order of the searches in
// codeHits decides which evidence text is shown.
void keepStrongest(std::vector<CodeHit>& hits, std::uint32_t item, double strength, std::string evidence)
{
    for (CodeHit& hit : hits)
        if (hit.item == item) {
            if (strength > hit.strength)
                hit = {item, strength, std::move(evidence)};
            return;
        }
    hits.push_back({item, strength, std::move(evidence)});
}

// Builds its indexes in the constructor and then answers candidates for one catalog row after
// another. Although candidates is const, it writes to the mutable scratch vectors, so one instance
// must not serve two threads at once.
class ItemSuggester {
public:
    // The order matters: the supplier rows look up the item codes, the codes and descriptions use
    // the vendors of the supplier rows, and the manufacturers need the item classes.
    explicit ItemSuggester(const ItemSuggestionInput& input) : in_(input)
    {
        indexItems();
        indexSupplierRows();
        indexCodes();
        indexDescriptions();
        indexManufacturers();
    }

    std::vector<Candidate> candidates(const CatalogItem& row, const SuggestionRejections& rejections,
                                      const SuggestionOptions& options) const;

private:
    // What is worked out once for a catalog row and shared by the searches and evaluate. It
    // borrows the row and the class list, so it must not outlive the call of candidates that makes
    // it.
    struct RowContext {
        const CatalogItem& row;
        std::uint32_t vendor = kNone; // the linked vendor's number, when it has supplier rows
        // Null when no linked item of the manufacturer has a class; a list that exists is never
        // empty.
        const std::vector<std::uint32_t>* classes = nullptr;
        DescriptionForm form;
        std::vector<std::uint32_t> tokens; // known token numbers, sorted, unique
        std::vector<std::uint32_t> numbers; // the sizes as token numbers (an unknown size as none of them), sorted
        double weight = 0;                 // of all its tokens, the unknown ones too
    };

    void indexItems();
    void indexSupplierRows();
    void indexCodes();
    void indexDescriptions();
    void indexManufacturers();

    std::vector<CodeHit> codeHits(const RowContext& context) const;
    void descriptionHits(const RowContext& context, std::vector<std::uint32_t>& items) const;
    Candidate evaluate(const RowContext& context, std::uint32_t item, const CodeHit* code) const;

    std::uint32_t vendorId(std::string_view supplier) const
    {
        auto found = vendorIds_.find(folded(supplier));
        return found == vendorIds_.end() ? kNone : found->second;
    }
    // Searches only the item's own slice of itemVendors_, which indexSupplierRows leaves sorted as
    // the binary search requires.
    bool soldBy(std::uint32_t item, std::uint32_t vendor) const
    {
        const auto from = itemVendors_.begin() + itemVendorStart_[item];
        const auto to = itemVendors_.begin() + itemVendorStart_[item + 1];
        return std::binary_search(from, to, vendor);
    }
    std::uint32_t tokenId(const std::string& token) const
    {
        auto found = tokens_.find(token);
        return found == tokens_.end() ? kNone : found->second;
    }
    double tokenWeight(std::uint32_t token) const { return weights_[token]; }
    // The weight a token would have if exactly one item held it, so a word unknown to the host
    // counts as the rarest kind. With 1000 items that is ln 1001, about 6.9.
    double unknownTokenWeight() const { return std::log(1.0 + static_cast<double>(in_.items.size())); }

    // A reference, so the input must outlive the suggester and its items and supplier rows must
    // keep their order: the indexes hold positions in them.
    const ItemSuggestionInput& in_;
    std::unordered_map<std::string, std::uint32_t> itemByCode_;
    // One flag per item, set when a link row already uses its code; such items are not suggested
    // again.
    std::vector<char> linked_;
    std::unordered_map<std::string, std::uint32_t> vendorIds_;
    // By vendor number, in the spelling of the first supplier row that named the vendor.
    std::vector<std::string> vendorShown_;
    // By supplier row. Both stay kNone for a row whose item is missing, and such rows are kept out
    // of the code indexes, so a hit can use these without a check.
    std::vector<std::uint32_t> rowItem_, rowVendor_;
    // The vendors of item i lie from itemVendorStart_[i] up to, not including, itemVendorStart_[i
    // + 1]; hence one start more than there are items. The token and size vectors below are laid
    // out the same way.
    std::vector<std::uint32_t> itemVendorStart_, itemVendors_; // sorted vendors of each item
    KeyIndex fullCodes_, affixCodes_, nearCodes_;              // values: supplier rows, then items after them
    // Words and sizes share these numbers; a size is stored with a leading "#" so that it cannot
    // be taken for the same text as a word.
    std::unordered_map<std::string, std::uint32_t> tokens_;
    std::vector<double> weights_;
    std::vector<std::uint32_t> itemTokenStart_, itemTokens_;
    std::vector<std::uint32_t> itemNumberStart_, itemNumbers_; // each item's sizes as token numbers, sorted
    std::vector<double> itemWeight_;
    std::vector<std::uint32_t> itemClass_;
    std::unordered_map<std::string, std::uint32_t> classIds_;
    KeyIndex words_;
    // By folded manufacturer, the distinct classes of the items already linked for it. They widen
    // the description search beyond the linked vendor.
    std::unordered_map<std::string, std::vector<std::uint32_t>> manufacturerClasses_;
    // Scratch of descriptionHits, one sum per item. It must be all zero between calls; touched_
    // lists the entries to reset, which spares clearing the whole vector for each row.
    mutable std::vector<float> accumulated_;
    mutable std::vector<std::uint32_t> touched_;
};

void ItemSuggester::indexItems()
{
    const size_t count = in_.items.size();
    itemByCode_.reserve(count);
    linked_.assign(count, 0);
    itemClass_.assign(count, kNone);
    for (std::uint32_t i = 0; i < count; ++i) {
        itemByCode_.emplace(folded(in_.items[i].itemcode), i); // the first of a code keeps it
        const std::string itemClass = folded(in_.items[i].itemClass);
        // A new class gets the current map size as its number, and a known one keeps its own,
        // since emplace does not overwrite. Items with a blank class stay at kNone.
        if (!itemClass.empty())
            itemClass_[i] = classIds_.emplace(itemClass, static_cast<std::uint32_t>(classIds_.size())).first->second;
    }
    for (const std::string& code : in_.linkedItemCodes)
        if (auto found = itemByCode_.find(folded(code)); found != itemByCode_.end())
            linked_[found->second] = 1;
}

void ItemSuggester::indexSupplierRows()
{
    const size_t rows = in_.suppliers.size();
    rowItem_.assign(rows, kNone);
    rowVendor_.assign(rows, kNone);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> itemVendor;
    itemVendor.reserve(rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
        const HostSupplierItem& supplier = in_.suppliers[r];
        auto item = itemByCode_.find(folded(supplier.itemcode));
        if (item == itemByCode_.end())
            continue; // a supplier row of an item the host no longer has
        const std::string vendor = folded(supplier.supplier);
        // Reached only for rows whose item exists, so a vendor with no such row gets no number and
        // is later treated like no vendor at all. The number is also the vendor's place in
        // vendorShown_, which must therefore grow only when one is added.
        auto [id, added] = vendorIds_.emplace(vendor, static_cast<std::uint32_t>(vendorIds_.size()));
        if (added)
            vendorShown_.push_back(shown(supplier.supplier));
        rowItem_[r] = item->second;
        rowVendor_[r] = id->second;
        itemVendor.emplace_back(item->second, id->second);
    }
    // Sorting by item and then vendor gives each item one sorted run, and dropping repeats leaves
    // a vendor once per item however many supplier rows it has.
    std::sort(itemVendor.begin(), itemVendor.end());
    itemVendor.erase(std::unique(itemVendor.begin(), itemVendor.end()), itemVendor.end());
    itemVendorStart_.assign(in_.items.size() + 1, 0);
    for (const auto& [item, vendor] : itemVendor)
        ++itemVendorStart_[item + 1];
    // Turns counts into starts: three items with 2, 0 and 1 vendors give 0, 2, 0, 1 and then 0, 2,
    // 2, 3. The pairs are in item order, so appending their vendors fills each slice.
    for (size_t i = 1; i < itemVendorStart_.size(); ++i)
        itemVendorStart_[i] += itemVendorStart_[i - 1];
    itemVendors_.reserve(itemVendor.size());
    for (const auto& [item, vendor] : itemVendor)
        itemVendors_.push_back(vendor);
}

void ItemSuggester::indexCodes()
{
    // Only the vendors some catalog row is linked to are searched for near codes.
    std::vector<char> linkedVendor(vendorIds_.size(), 0);
    for (const CatalogItem& row : in_.catalog)
        if (std::uint32_t v = vendorId(row.hostVendor); v != kNone)
            linkedVendor[v] = 1;
    const std::uint32_t rows = static_cast<std::uint32_t>(in_.suppliers.size());
    // The value tells where the code came from: below rows it is a supplier row, otherwise rows is
    // subtracted to get the item. With 500 supplier rows, 503 is item 3.
    auto add = [&](std::string_view code, std::uint32_t value, std::uint32_t vendor) {
        const std::string normal = normalCode(code);
        // A code with nothing left after normalizing would match every other such code, so it is
        // not indexed; codeHits skips an empty catalog number likewise.
        if (normal.empty())
            return;
        fullCodes_.add(ranking::key(FullCodes, normal), value);
        for (const std::string& form : codesWithoutAffix(code))
            affixCodes_.add(ranking::key(AffixCodes, form), value);
        // Near codes cost one entry per character and more, so they are kept only for linked
        // vendors and codes long enough. Item codes come in with kNone and stop here, which is why
        // nearCodes_ holds supplier rows only.
        if (vendor == kNone || !linkedVendor[vendor] || normal.size() < kShortestNearCode - 1)
            return;
        // The code and each form of it with one character left out: two codes one character apart
        // share one of these.
        nearCodes_.add(ranking::key(spaceOf(NearCodes, vendor), normal), value);
        // The codes 12345 and 12346 meet in 1234. Sharing a form is not proof, so codeHits
        // compares the two codes again.
        for (size_t i = 0; i < normal.size(); ++i)
            nearCodes_.add(ranking::key(spaceOf(NearCodes, vendor), normal.substr(0, i) + normal.substr(i + 1)), value);
    };
    for (std::uint32_t r = 0; r < rows; ++r)
        if (rowItem_[r] != kNone)
            add(in_.suppliers[r].suppliersItemCode, r, rowVendor_[r]);
    for (std::uint32_t i = 0; i < in_.items.size(); ++i)
        add(in_.items[i].itemcode, rows + i, kNone);
    fullCodes_.seal();
    affixCodes_.seal();
    nearCodes_.seal();
}

// Works in two passes, because a token's weight depends on how many items hold it: the first
// numbers and counts the tokens, the second sums the weights and fills the posting lists.
void ItemSuggester::indexDescriptions()
{
    const size_t count = in_.items.size();
    std::vector<std::uint32_t> frequency;
    std::vector<std::vector<std::uint32_t>> itemTokens(count);
    itemNumberStart_.assign(count + 1, 0);
    for (size_t i = 0; i < count; ++i) {
        const DescriptionForm form = descriptionForm(in_.items[i].description);
        std::vector<std::uint32_t>& ids = itemTokens[i];
        // Gives the token's number, making one if needed. frequency grows together with tokens_,
        // so that the number indexes both.
        auto add = [&](const std::string& token) {
            auto [id, added] = tokens_.emplace(token, static_cast<std::uint32_t>(tokens_.size()));
            if (added)
                frequency.push_back(0);
            ids.push_back(id->second);
            return id->second;
        };
        for (const std::string& word : form.words)
            add(word);
        const size_t firstNumber = itemNumbers_.size();
        for (const std::string& number : form.numbers)
            itemNumbers_.push_back(add("#" + number));
        // Sorted by token number, the order of the catalog row's sizes too, so that evaluate can
        // compare the two runs element by element. Repeated sizes are kept.
        std::sort(itemNumbers_.begin() + static_cast<std::ptrdiff_t>(firstNumber), itemNumbers_.end());
        itemNumberStart_[i + 1] = static_cast<std::uint32_t>(itemNumbers_.size());
        std::sort(ids.begin(), ids.end());
        // Each item must count a token once: the frequency is a number of items, and a repeated
        // word must not add its weight or a posting entry twice.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (std::uint32_t id : ids)
            ++frequency[id];
    }
    weights_.resize(frequency.size());
    // Rare tokens weigh more: of 1000 items, a word in 10 gets ln 101, about 4.6, and a word in
    // all gets ln 2, about 0.7. The frequency is at least 1, since a token is only made by an item
    // that is then counted.
    for (size_t t = 0; t < frequency.size(); ++t)
        weights_[t] = std::log(1.0 + static_cast<double>(count) / frequency[t]);
    itemTokenStart_.assign(count + 1, 0);
    itemWeight_.assign(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        itemTokenStart_[i + 1] = itemTokenStart_[i] + static_cast<std::uint32_t>(itemTokens[i].size());
        for (std::uint32_t token : itemTokens[i]) {
            itemTokens_.push_back(token);
            itemWeight_[i] += weights_[token];
            // The same item is posted under all items, its class and each of its vendors, so that
            // a search can be narrowed by the choice of key alone.
            words_.add(tokenKey(AllWords, 0, token), i);
            if (itemClass_[i] != kNone)
                words_.add(tokenKey(ClassWords, itemClass_[i], token), i);
            for (std::uint32_t v = itemVendorStart_[i]; v < itemVendorStart_[i + 1]; ++v)
                words_.add(tokenKey(VendorWords, itemVendors_[v], token), i);
        }
        // Frees the item's temporary list at once; clear would keep its memory until the end.
        std::vector<std::uint32_t>().swap(itemTokens[i]);
    }
    words_.seal();
    accumulated_.assign(count, 0);
}

void ItemSuggester::indexManufacturers()
{
    for (const auto& [manufacturer, itemcode] : in_.linkedByManufacturer) {
        auto item = itemByCode_.find(folded(itemcode));
        // Skipped before the map entry is made, so that no manufacturer gets an empty class list,
        // which would be taken for a usable scope.
        if (item == itemByCode_.end() || itemClass_[item->second] == kNone)
            continue;
        std::vector<std::uint32_t>& classes = manufacturerClasses_[folded(manufacturer)];
        // A class listed twice would be searched twice and its items' weights added twice.
        if (std::find(classes.begin(), classes.end(), itemClass_[item->second]) == classes.end())
            classes.push_back(itemClass_[item->second]);
    }
}

// Looks for the catalog number as written, without its affix, against host codes without theirs,
// and one character off, then tries the UPC's item code. Each item keeps its strongest hit.
std::vector<CodeHit> ItemSuggester::codeHits(const RowContext& context) const
{
    std::vector<CodeHit> hits;
    const std::string& number = context.row.catalogNumber;
    const std::string normal = normalCode(number);
    const std::uint32_t rows = static_cast<std::uint32_t>(in_.suppliers.size());
    // Turns an index value back into an item and picks the strength by where the code was found.
    auto describe = [&](std::uint32_t value, double atLinked, double asItemCode, double atOther,
                        const std::string& how) {
        if (value >= rows) {
            const std::uint32_t item = value - rows;
            keepStrongest(hits, item, asItemCode,
                          "catalog number " + inQuotes(number) + how + " the host item code " +
                              inQuotes(shown(in_.items[item].itemcode)));
            return;
        }
        // An indexed row always has a vendor number, so a catalog row without a known vendor never
        // matches here and gets the strength of another vendor.
        const bool atLinkedVendor = rowVendor_[value] == context.vendor;
        keepStrongest(hits, rowItem_[value], atLinkedVendor ? atLinked : atOther,
                      "catalog number " + inQuotes(number) + how + " the item code " +
                          inQuotes(shown(in_.suppliers[value].suppliersItemCode)) + " of " +
                          (atLinkedVendor ? "the manufacturer's vendor " : "vendor ") +
                          vendorShown_[rowVendor_[value]]);
    };
    if (!normal.empty()) {
        for (const KeyIndex::Entry& entry : fullCodes_.find(ranking::key(FullCodes, normal))) {
            // The index matches normalized codes; this compares the codes as written, only to word
            // the evidence. The strength is the same either way.
            const bool same = entry.value >= rows
                                  ? equalsIgnoringCase(data::trimmed(in_.items[entry.value - rows].itemcode),
                                                       data::trimmed(number))
                                  : equalsIgnoringCase(data::trimmed(in_.suppliers[entry.value].suppliersItemCode),
                                                       data::trimmed(number));
            describe(entry.value, kSameCodeAtLinkedVendor, kSameAsHostItemCode, kSameCodeAtOtherVendor,
                     same ? " is" : " written alike is");
        }
        // The host's code with a suffix or prefix that the catalog's has not.
        for (const KeyIndex::Entry& entry : affixCodes_.find(ranking::key(AffixCodes, normal)))
            describe(entry.value, kAffixAtLinkedVendor, kAffixAsHostItemCode, kAffixAtOtherVendor,
                     " is, but for a suffix or prefix,");
    }
    for (const std::string& form : codesWithoutAffix(number)) {
        // Here the catalog number has the affix and the host's code has not; the loop after it
        // finds codes where both sides carry one.
        for (const KeyIndex::Entry& entry : fullCodes_.find(ranking::key(FullCodes, form)))
            describe(entry.value, kAffixAtLinkedVendor, kAffixAsHostItemCode, kAffixAtOtherVendor,
                     " without its suffix or prefix is");
        for (const KeyIndex::Entry& entry : affixCodes_.find(ranking::key(AffixCodes, form)))
            describe(entry.value, kAffixAtLinkedVendor, kAffixAsHostItemCode, kAffixAtOtherVendor,
                     " is, but for a suffix or prefix,");
    }
    if (context.vendor != kNone && normal.size() >= kShortestNearCode) {
        const std::uint64_t space = spaceOf(NearCodes, context.vendor);
        auto near = [&](const std::string& form) {
            for (const KeyIndex::Entry& entry : nearCodes_.find(ranking::key(space, form))) {
                // Two codes can share a shortened form and still be further apart: 12345 and 23456
                // both give 2345.
                if (!oneCharacterApart(normal, normalCode(in_.suppliers[entry.value].suppliersItemCode)))
                    continue;
                keepStrongest(hits, rowItem_[entry.value], kOneCharacterAtLinkedVendor,
                              "catalog number " + inQuotes(number) + " is one character from the item code " +
                                  inQuotes(shown(in_.suppliers[entry.value].suppliersItemCode)) +
                                  " of the manufacturer's vendor " + vendorShown_[context.vendor]);
            }
        };
        // The whole number finds host codes with one character more. The shortened forms below
        // find those with one character less or one replaced.
        near(normal);
        for (size_t i = 0; i < normal.size(); ++i)
            near(normal.substr(0, i) + normal.substr(i + 1));
    }
    // The UPC's item code as a host item code: what the auto-reconcile takes first.
    const std::string upcItem = link::getitemcode(context.row.katlexcode);
    if (!data::trimmed(upcItem).empty())
        if (auto item = itemByCode_.find(folded(upcItem)); item != itemByCode_.end())
            keepStrongest(hits, item->second, kUpcItemCode,
                          "the UPC's item code " + inQuotes(upcItem) + " is the host item code");
    // Items already linked or rejected are still among the hits. The caller filters them, but
    // needs them to see that the catalog number belongs to another item.
    return hits;
}

// Adds up the weights of the row's known words for each item that shares them and appends the best
// few. This only picks candidates; evaluate works out the similarity afresh.
void ItemSuggester::descriptionHits(const RowContext& context, std::vector<std::uint32_t>& items) const
{
    if (context.tokens.empty())
        return;
    // The rarest words first: they find the fewest and likeliest items.
    std::vector<std::uint32_t> order = context.tokens;
    // Ties are broken by token number, so that the order, and with it what the budget cuts off,
    // does not vary between runs.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return weights_[a] != weights_[b] ? weights_[a] > weights_[b] : a < b;
    });
    std::vector<std::pair<Space, std::uint32_t>> scopes;
    if (context.vendor != kNone)
        scopes.emplace_back(VendorWords, context.vendor);
    if (context.classes)
        for (std::uint32_t c : *context.classes)
            scopes.emplace_back(ClassWords, c);
    // All items are searched only when there is neither a vendor nor a class to narrow the search.
    if (scopes.empty())
        scopes.emplace_back(AllWords, 0);
    // One budget for all scopes, the linked vendor's first: a row's work stays bounded however
    // many classes its manufacturer's items are in.
    size_t budget = kPostingBudget;
    for (const auto& [space, scope] : scopes) {
        if (budget == 0)
            break;
        for (std::uint32_t token : order) {
            const KeyIndex::Span span = words_.find(tokenKey(space, scope, token));
            // A skipped list takes nothing from the budget. Its word still counts in evaluate, for
            // items found by other words.
            if (span.size() > kLongestPostingList)
                continue;
            for (const KeyIndex::Entry& entry : span) {
                // Zero means not yet seen in this call: every weight is at least ln 2, since a
                // token is in no more items than there are.
                if (accumulated_[entry.value] == 0)
                    touched_.push_back(entry.value);
                accumulated_[entry.value] += static_cast<float>(weights_[token]);
            }
            // The size is unsigned, so taking off more than is left would wrap round to a huge
            // budget.
            budget -= std::min(budget, span.size());
            if (budget == 0)
                break;
        }
    }
    // The items sharing the most weight, by their share of both descriptions.
    std::vector<std::pair<double, std::uint32_t>> ranked;
    ranked.reserve(touched_.size());
    for (std::uint32_t item : touched_) {
        ranked.emplace_back(2 * accumulated_[item] / (context.weight + itemWeight_[item]), item);
        // Restores the all-zero state the next row relies on.
        accumulated_[item] = 0;
    }
    touched_.clear();
    const size_t kept = std::min(ranked.size(), kDescriptionCandidates);
    // Only the kept front is put in order; equal shares go to the lower item number, which keeps
    // the result repeatable.
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept), ranked.end(),
                      [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    for (size_t i = 0; i < kept; ++i)
        items.push_back(ranked[i].second);
}

// Weighs descriptions, sizes, code evidence and units into one confidence and collects the reasons
// in the same order. Without a code hit, code is null and the description must carry the item
// alone.
Candidate ItemSuggester::evaluate(const RowContext& context, std::uint32_t item, const CodeHit* code) const
{
    Candidate candidate;
    candidate.host = item;
    const HostItem& host = in_.items[item];
    const auto hostNumbers = itemNumbers_.begin() + itemNumberStart_[item];
    const auto hostNumbersEnd = itemNumbers_.begin() + itemNumberStart_[item + 1];
    const bool hostHasSizes = hostNumbers != hostNumbersEnd;
    // Compares lengths as well as values, so an extra size on either side makes them differ. Two
    // empty lists compare equal, which is why sizesAgree also asks for a size.
    const bool sameSizes = std::equal(context.numbers.begin(), context.numbers.end(), hostNumbers, hostNumbersEnd);

    // The descriptions: their shared weight of words and sizes.
    double shared = 0;
    {
        auto a = context.tokens.begin();
        auto b = itemTokens_.begin() + itemTokenStart_[item];
        const auto bEnd = itemTokens_.begin() + itemTokenStart_[item + 1];
        // Walks both token lists in step, which works only because both are sorted by token
        // number.
        while (a != context.tokens.end() && b != bEnd) {
            if (*a < *b)
                ++a;
            else if (*b < *a)
                ++b;
            else
                shared += weights_[*a], ++a, ++b;
        }
    }
    const bool bothDescribed = context.weight > 0 && itemWeight_[item] > 0;
    // Twice the shared weight over the sum of both weights, so 1 means the same words. With 10 on
    // each side and 8 shared it is 0.8.
    const double similarity = bothDescribed ? 2 * shared / (context.weight + itemWeight_[item]) : 0;
    // A 4" box is no 6" box: sizes on both sides must be the same sizes.
    const bool sizesDiffer = bothDescribed && !context.numbers.empty() && hostHasSizes && !sameSizes;
    const bool sizesAgree = !context.numbers.empty() && sameSizes;
    const bool atVendor = context.vendor != kNone && soldBy(item, context.vendor);
    const bool inClass = context.classes && itemClass_[item] != kNone &&
                         std::find(context.classes->begin(), context.classes->end(), itemClass_[item]) !=
                             context.classes->end();

    // What the description alone says: nothing at half the weight shared or less, most when all
    // is, and only as much as where the item was found allows. One distinctive word apart already
    // costs much: siblings of a family share all their words but one or two.
    double described = 0;
    if (bothDescribed && !sizesDiffer) {
        // The cap is highest for an item of the linked vendor, lower for one in a known class and
        // lowest elsewhere; agreeing sizes raise the first two.
        const double cap = atVendor ? (sizesAgree ? 0.97 : 0.85) : inClass ? (sizesAgree ? 0.9 : 0.8) : 0.7;
        // Rises from 0 at similarity 0.5 to the full cap at 0.95. At 0.8 it is two thirds of the
        // cap, about 0.57 for an item of the vendor without agreeing sizes.
        described = cap * std::clamp((similarity - 0.5) / 0.45, 0.0, 1.0);
    }

    if (code) {
        candidate.evidence.push_back(code->evidence);
        // Tested first, since differing sizes lower even the strongest code: 0.99 becomes 0.594.
        if (sizesDiffer)
            candidate.confidence = code->strength * kSizesContradictCode;
        else if (bothDescribed && similarity < kDifferentDescriptions && code->strength < kSameAsHostItemCode)
            candidate.confidence = code->strength * kDescriptionsContradictCode;
        else
            candidate.confidence = ranking::eitherOf(code->strength, described);
    } else {
        candidate.confidence = described;
    }
    if (bothDescribed) {
        std::string words;
        // Follows the order of the tests above, so that the text names the reason that set the
        // confidence.
        if (sizesDiffer) {
            words = "but the sizes differ (" + inQuotes(context.row.description) + " against " +
                    inQuotes(host.description) + ")";
        } else if (similarity < kDifferentDescriptions) {
            words = "but the descriptions have little in common (" + ranking::percent(similarity) + " of their words)";
        } else {
            words = "the descriptions share " + ranking::percent(similarity) + " of their words";
            if (sizesAgree)
                words += ", the sizes agree";
            if (atVendor)
                words += ", an item of the manufacturer's vendor";
            else if (inClass)
                words += ", in a class of the manufacturer's linked items";
        }
        // Without a code, a description that earned nothing is not given as a reason.
        if (described > 0 || code)
            candidate.evidence.push_back(std::move(words));
    }
    // Positive for units that agree, negative for units that differ; zero leaves the confidence
    // and the evidence as they are.
    const int units = unitsAgree(context.row.unit, host.poUnit);
    if (units > 0) {
        // Takes a tenth of what is missing to 1, so it cannot pass 1: 0.90 becomes 0.91, while
        // 0.50 becomes 0.55.
        candidate.confidence += (1 - candidate.confidence) * 0.1;
        candidate.evidence.push_back("the unit " + shown(context.row.unit) + " agrees with the PO unit " + shown(host.poUnit));
    } else if (units < 0) {
        candidate.confidence = std::max(0.0, candidate.confidence - kUnitsDisagree);
        candidate.evidence.push_back("but the unit " + shown(context.row.unit) + " differs from the PO unit " +
                                     shown(host.poUnit));
    }
    candidate.confidence = std::min(candidate.confidence, kHighest);
    return candidate;
}

// Prepares the row's context, gathers items by code and by description, drops the linked and
// rejected ones and leaves the final choice to ranking::best.
std::vector<Candidate> ItemSuggester::candidates(const CatalogItem& row, const SuggestionRejections& rejections,
                                                 const SuggestionOptions& options) const
{
    RowContext context{row, kNone, nullptr, {}, {}, {}, 0};
    // A blank vendor is ruled out before the lookup, because supplier rows with a blank supplier
    // may have been given a vendor number of their own.
    context.vendor = data::trimmed(row.hostVendor).empty() ? kNone : vendorId(row.hostVendor);
    if (auto classes = manufacturerClasses_.find(folded(link::getVenitemcode(row.katlexcode)));
        classes != manufacturerClasses_.end())
        context.classes = &classes->second;
    context.form = descriptionForm(row.description);
    // A token the host does not have adds to the weight but not to the list, so it lowers the
    // similarity without being searched for.
    auto addToken = [&](const std::string& token) {
        const std::uint32_t id = tokenId(token);
        context.weight += id == kNone ? unknownTokenWeight() : weights_[id];
        if (id != kNone)
            context.tokens.push_back(id);
    };
    for (const std::string& word : context.form.words)
        addToken(word);
    std::uint32_t unknownSize = kNone;
    for (const std::string& number : context.form.numbers) {
        const std::uint32_t id = tokenId("#" + number);
        // Unknown sizes get 4294967295, 4294967294 and so on: unequal to each other and to any
        // real token, so such a size can never agree with a host item's.
        context.numbers.push_back(id == kNone ? unknownSize-- : id);
    }
    std::sort(context.numbers.begin(), context.numbers.end());
    std::vector<std::string> numbers = context.form.numbers;
    // Works on a copy: context.numbers keeps repeated sizes for the comparison with the host's,
    // while the weight should count a size once, as it does for the items.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (const std::string& number : numbers)
        addToken("#" + number);
    // Needed by the walk in evaluate, which steps through this list and the item's together.
    std::sort(context.tokens.begin(), context.tokens.end());

    const std::vector<CodeHit> hits = codeHits(context);
    std::vector<std::uint32_t> described;
    descriptionHits(context, described);

    std::vector<Candidate> found;
    // The rejections are asked by the row's UPC and the item code, so an item rejected for one row
    // can still be suggested for another.
    auto allowed = [&](std::uint32_t item) {
        return !linked_[item] && !rejections.rejected(SuggestionKind::Item, row.katlexcode, in_.items[item].itemcode);
    };
    for (const CodeHit& hit : hits)
        if (allowed(hit.item))
            found.push_back(evaluate(context, hit.item, &hit));
    // A catalog number that is another item's code speaks against an item found by its description.
    const bool numberIsAnotherCode = std::any_of(hits.begin(), hits.end(), [](const CodeHit& hit) {
        return hit.strength >= kAffixAtOtherVendor;
    });
    for (std::uint32_t item : described) {
        // An item with a code hit has already been evaluated with its description included; taking
        // it again would list it twice.
        const bool byCode = std::any_of(hits.begin(), hits.end(), [&](const CodeHit& hit) { return hit.item == item; });
        if (byCode || !allowed(item))
            continue;
        Candidate candidate = evaluate(context, item, nullptr);
        // Only lowers: a description at 0.97 comes down to 0.85, one already at or below that
        // stays and gets no extra reason.
        if (numberIsAnotherCode && candidate.confidence > kDescribedAgainstCode) {
            candidate.confidence = kDescribedAgainstCode;
            candidate.evidence.push_back("but the catalog number is another item's code");
        }
        found.push_back(std::move(candidate));
    }
    return ranking::best(std::move(found), options);
}

} // namespace

// Builds the indexes once for the whole catalog, then has the ranking code ask for each row's
// candidates and turns the best into suggestions.
SuggestionRun suggestItems(const ItemSuggestionInput& input, const SuggestionRejections& rejections,
                           RunFeedback& feedback, const SuggestionOptions& options)
{
    const ItemSuggester suggester(input);
    return ranking::suggestForEach(input.catalog, suggester, rejections, feedback, options,
                                   [&](const CatalogItem& row, std::vector<Candidate>& best) {
        CatalogRowSuggestions suggestions{row.katlexcode, row.catalogNumber, row.description, {}};
        // The host number is a position in input.items, so the input must not change while the run
        // goes on.
        for (Candidate& candidate : best)
            suggestions.suggestions.push_back({input.items[candidate.host].itemcode,
                                               input.items[candidate.host].description, candidate.confidence,
                                               ranking::joinedEvidence(candidate.evidence)});
        return suggestions;
    });
}

} // namespace pond::links
