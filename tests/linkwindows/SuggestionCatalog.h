/*
 * One seeded Random drives generateCatalog, which builds makers and their vendors, then families
 * of items, then marks some items as linked, and last draws catalog rows and vendor rows from what
 * remains. The truth is written in step with the rows, so vectors are tied together by index
 * throughout. quality() scores a run against that truth, and exactReconcile() gives the baseline
 * of plain matching on the same input. Since the steps share one sequence of random numbers,
 * adding, removing or reordering a draw changes what comes after it, and with it the figures a
 * test sees for a given seed.
 */
#pragma once
// A host (items, supplier rows, vendors) and a catalog drawn from it with the differences real
// catalogs show, at set rates, keeping the truth: which host item (or vendor) each catalog row
// stands for, if any. Made from a seed alone, the same on every machine, for the suggestions'
// quality test and their benchmark. Header only.
#include "data/Supplier.h"
#include "linkwindows/suggest/LinkSuggestions.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <array>
#include <set>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pond::links::testing {

// The rates are chances drawn item by item or row by row, not quotas, so actual counts scatter
// around them.
struct CatalogPlan {
    std::uint64_t seed = 1;
    size_t items = 1000;      // host items; twice as many supplier rows
    // An upper limit: generation ends sooner when no unlinked item is left to draw.
    size_t catalogRows = 500; // unlinked catalog rows
    double withoutTrueItem = 0.10; // catalog rows whose item the host does not have (a size it lacks)
    // How the catalog number of a row with a true item is written, as shares; the rest as the host writes it.
    double caseAndPunctuation = 0.15, leadingZeros = 0.10, suffix = 0.10, prefix = 0.05, oneCharacter = 0.10,
           descriptionOnly = 0.08;
    double catalogWording = 0.6;       // descriptions in the catalog's abbreviations, not the host's words
    double alreadyLinked = 0.2;        // host items linked before: their catalog rows are not suggested for
    double manufacturersLinked = 0.85; // manufacturers linked to their host vendor
    double itemCodeIsCatalogNumber = 0.2;
};

// itemTruth and itemKind run parallel to items.catalog, and vendorTruth to vendors.manufacturers.
// Whoever adds a row has to add its truth in the same step, even when that is an empty string.
struct GeneratedCatalog {
    ItemSuggestionInput items;
    std::vector<std::string> itemTruth; // per catalog row: its host item code, or empty
    std::vector<std::string> itemKind;  // per catalog row: how its catalog number differs
    VendorSuggestionInput vendors;
    std::vector<std::string> vendorTruth; // per unlinked manufacturer: its host vendor code, or empty
};

namespace detail {

// splitmix64: the same numbers on every platform, unlike the standard library's distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next()
    {
        // Unsigned arithmetic wraps at 64 bits, and the mixing relies on that.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n of zero it returns 0 without drawing, so the sequence does not move
    // on.
    size_t below(size_t n) { return n ? static_cast<size_t>(next() % n) : 0; }
    // The shift keeps the top 53 bits, and the divisor is 2 to the 53rd, so the result is an exact
    // double from 0 up to but not including 1. That makes chance(0) never true and chance(1)
    // always true.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    bool chance(double p) { return unit() < p; }
    // The list must not be empty. The result refers into the list itself, which generateCatalog
    // uses to work out an item type's index.
    template <class T>
    const T& pick(const std::vector<T>& from) { return from[below(from.size())]; }

private:
    std::uint64_t state_;
};

struct Size {
    const char* host;    // as the host writes it
    const char* catalog; // as the catalog does
};
// Kept in ascending order, because a family takes a consecutive run of them and the index becomes
// the last digit of the catalog number. It must stay at ten entries or fewer for that digit to
// hold.
inline const std::vector<Size>& sizes()
{
    static const std::vector<Size> list{{"1/2", "1/2\""},   {"3/4", "3/4\""},     {"1", "1\""},
                                        {"1.25", "1-1/4\""}, {"1.5", "1-1/2\""},  {"2", "2\""},
                                        {"2.5", "2 1/2\""},  {"3", "3\""},        {"4", "4\""}};
    return list;
}

struct ItemType {
    const char* host;    // "{s}" the size, "{q}" the qualifiers
    const char* catalog;
    const char* itemClass;
    bool perHundred;
};
inline const std::vector<ItemType>& itemTypes()
{
    static const std::vector<ItemType> list{
        {"SQUARE BOX {s} IN DEEP {q}", "BOX, SQ, {s}, DP {q}", "EL-BOX", false},
        {"EMT CONNECTOR {s} STEEL {q}", "CONN EMT {s} STL {q}", "EL-FIT", false},
        {"RIGID COUPLING {s} GALVANIZED {q}", "CPLG RGD GALV {s} {q}", "EL-FIT", false},
        {"PVC ELBOW 90 {s} {q}", "ELL PVC 90 {s} {q}", "EL-PVC", false},
        {"COVER PLATE {s} SQUARE {q}", "CVR PLT SQ {s} {q}", "EL-BOX", false},
        {"ONE HOLE STRAP {s} STEEL {q}", "STRAP ONE HOLE {s} STL {q}", "EL-SUP", true},
        {"BALL VALVE {s} BRASS THREADED {q}", "VLV BALL {s} BRASS THD {q}", "PL-VLV", false},
        {"MALE ADAPTER PVC {s} {q}", "ADPT MALE PVC {s} {q}", "PL-PVC", false},
        {"FLEXIBLE CONNECTOR {s} ALUMINUM {q}", "FLEX CONN ALUM {s} {q}", "EL-FIT", false},
        {"GROUND CLAMP {s} COPPER {q}", "GRND CLAMP CU {s} {q}", "EL-GRD", false},
        {"LOCKNUT {s} STEEL {q}", "LOCKNUT STL {s} {q}", "EL-FIT", true},
        {"INSULATED BUSHING {s} {q}", "BUSHING INSUL {s} {q}", "EL-FIT", true},
    };
    return list;
}

struct Qualifier {
    const char* host;
    const char* catalog;
};
inline const std::vector<Qualifier>& qualifiers()
{
    static const std::vector<Qualifier> list{
        {"RAINTIGHT", "RAINTIGHT"}, {"COMPRESSION", "COMPRESSION"}, {"SETSCREW", "SETSCREW"}, {"HEAVY", "HD"},
        {"WIDE", "WD"},            {"LONG", "LG"},                 {"BLACK", "BLK"},         {"WHITE", "WHT"},
        {"GRAY", "GRY"},           {"EXTENSION", "EXT"},           {"UNIVERSAL", "UNIV"},    {"STRAIGHT", "STR"},
        {"DIECAST", "DIECAST"},    {"STAMPED", "STAMPED"},         {"NYLON", "NYLON"},       {"MALLEABLE", "MALLEABLE"},
        {"ZINC", "ZINC"},          {"SPLIT", "SPLIT"},             {"DOUBLE", "DOUBLE"},     {"SINGLE", "SINGLE"},
        {"TANDEM", "TANDEM"},      {"OFFSET", "OFFSET"},           {"SHALLOW", "SHALLOW"},   {"DRAWN", "DRAWN"},
        {"WELDED", "WELDED"},      {"ARMORED", "ARMORED"},         {"SEALED", "SEALED"},     {"LISTED", "LISTED"},
        {"PLENUM", "PLENUM"},      {"OUTDOOR", "OUTDOOR"},         {"INDOOR", "INDOOR"},     {"LOW", "LOW"},
        {"HIGH", "HIGH"},          {"MINI", "MINI"},               {"JUMBO", "JUMBO"},       {"SLIM", "SLIM"},
        {"CLASSIC", "CLASSIC"},    {"PRO", "PRO"},                 {"STANDARD", "STANDARD"}, {"REDUCING", "REDUCING"},
    };
    return list;
}

// Replaces the first occurrence only and returns a text without the mark unchanged, so both the
// {b} and the {B} replacement can be run over any vendor form.
inline std::string replaced(std::string text, const std::string& mark, const std::string& value)
{
    const size_t at = text.find(mark);
    return at == std::string::npos ? text : text.replace(at, mark.size(), value);
}

// Runs through the first parts fastest: 0 gives Coldharbour, 1 Brightharbour, 25 Brightwell. The
// 24 by 22 parts make 528 different names.
inline std::string companyBase(size_t n)
{
    static const std::vector<std::string> first{"Cold", "Bright", "Ash", "Oak", "Stone", "Iron", "Red", "North",
                                                "West", "Silver", "Gold", "Black", "Green", "Hill", "River", "Lake",
                                                "Elm", "Pine", "Maple", "Cedar", "Fair", "Wind", "Brook", "Glen"};
    static const std::vector<std::string> second{"harbour", "well", "ford", "field", "ton", "wood", "bridge",
                                                 "brook", "gate", "stone", "dale", "mont", "ridge", "view",
                                                 "port", "land", "bury", "wick", "shaw", "mere", "croft", "by"};
    std::string base = first[n % first.size()] + second[(n / first.size()) % second.size()];
    // From 528 on a letter and "ey" set the repeated names apart: 528 gives Coldharbourbey.
    if (n >= first.size() * second.size())
        base += std::string(1, static_cast<char>('a' + (n / (first.size() * second.size())) % 26)) + "ey";
    return base;
}

inline std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

struct Maker {
    std::string code;    // six digits
    std::string letters; // its catalog numbers begin with these
    std::string name;
    std::string vendor; // the host vendor code, stored form; empty when the host has none
    bool linked = false;
};

} // namespace detail

inline GeneratedCatalog generateCatalog(const CatalogPlan& plan)
{
    using namespace detail;
    Random random(plan.seed);
    GeneratedCatalog out;
    ItemSuggestionInput& in = out.items;

    // Small plans still get enough variety: 1500 items would give 3 makers, so the floor of 8
    // applies, and 3 distributors with it.
    const size_t makerCount = std::max<size_t>(8, plan.items / 400);
    const size_t distributorCount = std::max<size_t>(3, makerCount / 10);
    std::vector<Maker> makers(makerCount);
    static const std::vector<std::string> trades{"ELECTRIC", "MANUFACTURING", "INDUSTRIES", "PRODUCTS", "FITTINGS"};
    static const std::vector<std::string> vendorForms{"{b} Elec. Supply", "{b} Electric Co.", "{B} MFG INC",
                                                      "The {b} Group", "{b} Industries, Inc.", "{b} Products LLC"};
    std::vector<HostVendor>& vendors = out.vendors.vendors;
    for (size_t m = 0; m < makerCount; ++m) {
        Maker& maker = makers[m];
        maker.code = std::to_string(100000 + 37 * m);
        // Letters that differ for each maker: 0 gives AA, 1 gives BA, 27 gives BB, and from 676 on
        // a third letter joins. Without that, two makers could issue the same catalog number.
        maker.letters = std::string(1, static_cast<char>('A' + m % 26)) +
                        std::string(1, static_cast<char>('A' + (m / 26) % 26)) +
                        (m >= 676 ? std::string(1, static_cast<char>('A' + (m / 676) % 26)) : std::string());
        const std::string base = companyBase(m);
        const std::string& trade = trades[m % trades.size()];
        maker.name = upper(base) + " " + trade;
        // Both styles of host code occur: odd makers get a number in stored form, from 1001 for
        // maker 1, and even ones seven letters and a digit, such as COLDHAR0 for maker 0.
        const std::string code = m % 2 ? data::Formatsupplier(std::to_string(1000 + m))
                                       : upper(base).substr(0, 7) + std::to_string(m % 10);
        // Trades repeat every five makers and vendor forms every six, so the pairing of the two
        // wordings keeps changing. Maker 0 is COLDHARBOUR ELECTRIC, and its vendor is Coldharbour
        // Elec. Supply.
        const std::string vendorName = replaced(replaced(vendorForms[m % vendorForms.size()], "{b}", base), "{B}", upper(base));
        maker.vendor = code;
        maker.linked = random.chance(plan.manufacturersLinked);
        vendors.push_back({code, vendorName});
        // A vendor sharing the first word of the maker's name, and one sharing its first syllable.
        if (m % 5 == 0)
            vendors.push_back({"P" + std::to_string(50000 + m), base + " Plumbing Supply"});
        // The same first part with a second part seven places further on: beside Coldharbour
        // stands Coldbrook Sales. Seven is not a multiple of 22, so it cannot land on the maker's
        // own name.
        vendors.push_back({"Q" + std::to_string(60000 + m), companyBase(m % 24 + 24 * ((m / 24 + 7) % 22)) + " Sales"});
    }
    std::vector<std::string> distributors;
    for (size_t d = 0; d < distributorCount; ++d) {
        distributors.push_back("DIST" + std::to_string(d));
        vendors.push_back({distributors.back(), companyBase(d + 300) + " Distributors"});
    }

    // Families of items: one type, two qualifiers, some of the sizes, numbered one after the other.
    struct Omitted {
        size_t maker;
        std::string number, hostDescription, catalogDescription, unit;
    };
    // Sizes the host does not carry, complete with number and texts. They later become the catalog
    // rows whose right answer is no suggestion.
    std::vector<Omitted> omitted;
    std::vector<size_t> makerOf;
    // One entry per host item, at the same index as in in.items; they are appended together at the
    // end of the size loop.
    std::vector<std::string> catalogNumberOf, catalogDescriptionOf, catalogUnitOf, itemNumberOf;
    std::vector<size_t> nextFamily(makerCount, 0);
    // Maker, type and the two qualifiers, the smaller index first, so that the same pair drawn in
    // the other order counts as the same family.
    std::set<std::array<size_t, 4>> families;
    size_t sequence = 0;
    while (in.items.size() < plan.items) {
        const size_t m = random.below(makerCount);
        const Maker& maker = makers[m];
        const ItemType& type = random.pick(itemTypes());
        // The position in the list, by pointer difference; it works because type is a reference
        // into the list and not a copy.
        const size_t typeNumber = static_cast<size_t>(&type - itemTypes().data());
        const size_t q1 = random.below(qualifiers().size());
        // Draws from one qualifier fewer, and the next line steps over q1, which gives two
        // different qualifiers without a retry. With q1 at 5, a drawn 4 stays 4 and a drawn 5
        // becomes 6.
        size_t q2 = random.below(qualifiers().size() - 1);
        q2 += q2 >= q1;
        // One family of a kind per maker: two would describe their items alike.
        if (!families.insert({m, typeNumber, std::min(q1, q2), std::max(q1, q2)}).second)
            continue;
        const std::string hostQualifiers = std::string(qualifiers()[q1].host) + " " + qualifiers()[q2].host;
        const std::string catalogQualifiers = std::string(qualifiers()[q1].catalog) + " " + qualifiers()[q2].catalog;
        // A maker's families start at 10000, 10070, 10140 and so on. As 7 and 8999 have no common
        // factor, starts repeat only after 8999 families, and the highest is 99980, so numbers
        // keep five digits with the last free for the size.
        const size_t base = 10000 + 10 * (nextFamily[m]++ * 7 % 8999);
        // Sizes first .. last - 1 are the host's; size last, when there is one, it lacks.
        const size_t first = random.below(3);
        // With first at 1 and a draw of 2, last is 7: the host has the sizes from 3/4 to 2.5 and
        // lacks the 3. A family has at least four sizes planned, and last never passes the end of
        // the list.
        const size_t last = first + 4 + random.below(sizes().size() - first - 4);
        for (size_t s = first; s <= last && s < sizes().size(); ++s) {
            const Size& size = sizes()[s];
            const std::string number = std::to_string(base + s);
            const std::string hostDescription =
                replaced(replaced(type.host, "{s}", size.host), "{q}", hostQualifiers);
            const std::string catalogDescription =
                replaced(replaced(type.catalog, "{s}", size.catalog), "{q}", catalogQualifiers);
            const std::string unit = type.perHundred ? "C" : "E";
            // The lacking size follows directly on one the host has, in number and in wording,
            // which makes it the hardest kind of row to leave without a suggestion.
            if (s == last) {
                omitted.push_back({m, number, hostDescription, catalogDescription, unit});
                break;
            }
            // A family cut short by the item limit leaves no lacking size behind.
            if (in.items.size() >= plan.items)
                break;
            const std::string catalogNumber = maker.letters + number;
            std::string itemcode = random.chance(plan.itemCodeIsCatalogNumber)
                                       ? catalogNumber
                                       : "I" + std::to_string(1000000 + 13 * sequence);
            ++sequence;
            std::string poUnit = type.perHundred ? "C" : "EA";
            // About a tenth of the items have no unit, so the unit can neither support nor oppose
            // a suggestion there.
            if (random.chance(0.1))
                poUnit.clear();
            in.items.push_back({itemcode, hostDescription, type.itemClass, poUnit});
            // Exactly two supplier rows per item, the maker's vendor first and a distributor
            // second. Item i therefore has rows 2i and 2i + 1, which the pass over the linked
            // items relies on.
            in.suppliers.push_back({itemcode, maker.vendor, catalogNumber});
            // The distributor's number has nothing in common with the catalog number, so this row
            // adds a seller but no match.
            in.suppliers.push_back(
                {itemcode, distributors[random.below(distributors.size())], "X" + std::to_string(7000000 + sequence)});
            makerOf.push_back(m);
            catalogNumberOf.push_back(catalogNumber);
            catalogDescriptionOf.push_back(catalogDescription);
            catalogUnitOf.push_back(unit);
            itemNumberOf.push_back(number);
        }
    }

    // The items linked before, and the rest in a shuffled order to draw catalog rows from.
    std::vector<size_t> unlinked;
    for (size_t i = 0; i < in.items.size(); ++i) {
        const Maker& maker = makers[makerOf[i]];
        if (random.chance(plan.alreadyLinked)) {
            // A linked item is recorded three times, as the suggestions take it in: its code as no
            // longer available, its maker's link to it, and its sellers as evidence for the
            // maker's vendor.
            in.linkedItemCodes.push_back(in.items[i].itemcode);
            in.linkedByManufacturer.emplace_back(maker.code, in.items[i].itemcode);
            std::vector<std::string> sellers;
            for (size_t r = 2 * i; r < 2 * i + 2; ++r)
                sellers.push_back(in.suppliers[r].supplier);
            out.vendors.linkedItems.push_back({maker.code, sellers});
        } else {
            unlinked.push_back(i);
        }
    }
    // A Fisher-Yates shuffle on the generator's own numbers: each place from the end swaps with
    // one at or before it.
    for (size_t i = unlinked.size(); i > 1; --i)
        std::swap(unlinked[i - 1], unlinked[random.below(i)]);
    for (size_t i = omitted.size(); i > 1; --i)
        std::swap(omitted[i - 1], omitted[random.below(i)]);

    // Positions in the two shuffled lists. They only move forward, so no host item is the truth of
    // two catalog rows.
    size_t drawn = 0, lacking = 0;
    static const std::vector<std::string> suffixes{"-BX", "/10", "-100", "BX", "-PK"};
    for (size_t row = 0; row < plan.catalogRows; ++row) {
        // The chance is drawn before the list is checked. Once the lacking sizes are used up, the
        // row takes an unlinked item instead.
        const bool withoutItem = random.chance(plan.withoutTrueItem) && lacking < omitted.size();
        if (!withoutItem && drawn >= unlinked.size())
            break;
        CatalogItem item;
        std::string kind;
        size_t m = 0;
        std::string number;
        if (withoutItem) {
            const Omitted& o = omitted[lacking++];
            m = o.maker;
            number = o.number;
            item.catalogNumber = makers[m].letters + o.number;
            item.description = random.chance(plan.catalogWording) ? o.catalogDescription : o.hostDescription;
            item.unit = o.unit;
            kind = "no true item";
            // An empty truth means that any suggestion counted for this row is wrong.
            out.itemTruth.emplace_back();
        } else {
            const size_t i = unlinked[drawn++];
            m = makerOf[i];
            number = itemNumberOf[i];
            const std::string& exact = catalogNumberOf[i];
            const std::string& letters = makers[m].letters;
            const std::string digits = exact.substr(letters.size());
            item.description = random.chance(plan.catalogWording) ? catalogDescriptionOf[i] : in.items[i].description;
            item.unit = catalogUnitOf[i];
            // One draw is used up share by share. With the default shares a roll of 0.30 becomes
            // 0.15, then 0.05, then falls below zero at the suffix. The shares add up to 0.58, so
            // the remaining 0.42 are written exactly; a plan whose shares reach 1 has no exact
            // rows.
            double roll = random.unit();
            auto take = [&](double share) {
                roll -= share;
                return roll < 0;
            };
            if (take(plan.caseAndPunctuation)) {
                kind = "case and punctuation";
                // For AA10003 the three ways are AA-10003, aa10003 and AA 10.003.
                const size_t how = random.below(3);
                item.catalogNumber = how == 0 ? letters + "-" + digits
                                     : how == 1 ? lowerCase(exact)
                                                : letters + " " + digits.substr(0, 2) + "." + digits.substr(2);
            } else if (take(plan.leadingZeros)) {
                kind = "leading zeros";
                // Zeros directly after the letters, or after a dash: AA010003 or AA-0010003.
                item.catalogNumber = letters + (random.chance(0.5) ? "0" : "-00") + digits;
            } else if (take(plan.suffix)) {
                kind = "suffix";
                item.catalogNumber = exact + random.pick(suffixes);
            } else if (take(plan.prefix)) {
                kind = "prefix";
                // Two letters of the maker's name before the whole number, such as CO-AA10003 for
                // maker 0.
                item.catalogNumber = upper(companyBase(m)).substr(0, 2) + "-" + exact;
            } else if (take(plan.oneCharacter)) {
                kind = "one character";
                std::string changed = digits;
                const size_t at = random.below(changed.size());
                switch (random.below(3)) {
                // Adds 1 to 9 and wraps at ten, so the digit is sure to change: a 3 with 9 added
                // becomes 2.
                case 0: changed[at] = static_cast<char>('0' + (changed[at] - '0' + 1 + random.below(9)) % 10); break;
                case 1: changed.insert(at, 1, static_cast<char>('0' + random.below(10))); break;
                default:
                    // Swapping equal digits would leave the number as it was, and the last digit
                    // has no neighbour to swap with; in both cases the digit is dropped instead.
                    if (at + 1 < changed.size() && changed[at] != changed[at + 1])
                        std::swap(changed[at], changed[at + 1]);
                    else
                        changed.erase(at, 1);
                }
                item.catalogNumber = letters + changed;
            } else if (take(plan.descriptionOnly)) {
                kind = "description only";
                // Half of these rows have no number and half an unrelated one of six digits, where
                // the host's have five, so only the description leads to the item.
                item.catalogNumber = random.chance(0.5) ? std::string() : "Z" + std::to_string(random.below(900000) + 100000);
            } else {
                kind = "exact";
                item.catalogNumber = exact;
            }
            out.itemTruth.push_back(in.items[i].itemcode);
        }
        // Built from the unaltered number, which keeps the code unique however the catalog number
        // was changed. The five digits begin at position 7, where exactReconcile cuts them out.
        item.katlexcode = makers[m].code + "-" + number;
        // Rows of an unlinked maker come without a vendor, so their numbers have to be found
        // without that help.
        if (makers[m].linked)
            item.hostVendor = makers[m].vendor;
        out.itemKind.push_back(kind);
        in.catalog.push_back(std::move(item));
    }

    // The vendor link rows: the linked makers hold their vendors; the rest are to be suggested for,
    // with makers the host has no vendor for among them.
    for (size_t m = 0; m < makerCount; ++m) {
        const Maker& maker = makers[m];
        if (maker.linked) {
            out.vendors.linkedVendorCodes.push_back(maker.vendor);
            continue;
        }
        // The short name is cut to ten characters, as in COLDHARBOU, with the full name beside it.
        out.vendors.manufacturers.push_back({maker.code, maker.name.substr(0, 10), maker.name});
        out.vendorTruth.push_back(maker.vendor);
        if (m % 3 == 0) {
            // This extra maker shares its first word with a vendor the host does have, yet its
            // truth is empty: the shared word alone must not be enough.
            const std::string name = upper(companyBase(m)) + " LIGHTING";
            out.vendors.manufacturers.push_back({std::to_string(900000 + m), name.substr(0, 10), name});
            out.vendorTruth.emplace_back();
        }
    }
    return out;
}

// What a run's best suggestion at or above a confidence gets right.
struct Quality {
    size_t right = 0, wrong = 0, withTrueMatch = 0;
    // With nothing accepted, precision is 1 rather than a division by zero, so it means little
    // unless recall or the counts are read with it.
    double precision() const { return right + wrong ? static_cast<double>(right) / static_cast<double>(right + wrong) : 1; }
    double recall() const { return withTrueMatch ? static_cast<double>(right) / static_cast<double>(withTrueMatch) : 1; }
};

inline Quality quality(const SuggestionRun& run, const std::vector<std::string>& catalogCodes,
                       const std::vector<std::string>& truth, double threshold)
{
    // Looked up by catalog code, so the run's rows may come in any order. If a code occurs twice,
    // the first row that reaches the threshold counts.
    std::unordered_map<std::string, std::string> best;
    for (const CatalogRowSuggestions& row : run.rows)
        if (!row.suggestions.empty() && row.suggestions.front().confidence >= threshold)
            best.emplace(row.catalogCode, row.suggestions.front().code);
    Quality q;
    // catalogCodes and truth must be parallel. A row without an accepted suggestion only lowers
    // recall, and one accepted against an empty truth counts as wrong. With 9 true matches among
    // 10 rows, 8 found and the tenth row given an item, precision and recall are both 8/9.
    for (size_t i = 0; i < catalogCodes.size(); ++i) {
        if (!truth[i].empty())
            ++q.withTrueMatch;
        auto found = best.find(catalogCodes[i]);
        if (found == best.end())
            continue;
        (found->second == truth[i] ? q.right : q.wrong)++;
    }
    return q;
}

// What the exact auto-reconcile links on the same rows: the UPC's item code as a host item code,
// else the catalog number as the linked vendor's item code, else as any supplier's, both whole and
// case ignored. Per catalog row the host item code, or empty.
inline std::vector<std::string> exactReconcile(const ItemSuggestionInput& in)
{
    // Three indexes, one for each way of matching. emplace keeps the first entry, so when a number
    // occurs at several suppliers the earliest row wins.
    std::unordered_map<std::string, std::string> itemcodes, byVendor, byNumber;
    auto folded = [](std::string_view text) { return lowerCase(data::hostKey(text)); };
    for (const HostItem& item : in.items)
        itemcodes.emplace(folded(item.itemcode), item.itemcode);
    for (const HostSupplierItem& row : in.suppliers) {
        // The line break keeps vendor and number apart; without it, vendor 1 with number 23 and
        // vendor 12 with number 3 would share a key.
        byVendor.emplace(folded(row.supplier) + '\n' + folded(row.suppliersItemCode), row.itemcode);
        byNumber.emplace(folded(row.suppliersItemCode), row.itemcode);
    }
    std::vector<std::string> found;
    for (const CatalogItem& row : in.catalog) {
        // From 100000-10003 this takes 10003. Codes under eight characters have nothing at
        // position 7 and give an empty text, which also keeps substr from throwing.
        const std::string upcItem = row.katlexcode.size() < 8 ? std::string() : row.katlexcode.substr(7, 5);
        std::string code;
        if (auto item = itemcodes.find(folded(upcItem)); item != itemcodes.end())
            code = item->second;
        else if (!data::trimmed(row.catalogNumber).empty()) {
            // A row without a linked vendor goes straight to the search among all suppliers'
            // numbers, as does one whose vendor does not have the number.
            auto vendor = row.hostVendor.empty() ? byVendor.end()
                                                 : byVendor.find(folded(row.hostVendor) + '\n' + folded(row.catalogNumber));
            if (vendor != byVendor.end())
                code = vendor->second;
            else if (auto number = byNumber.find(folded(row.catalogNumber)); number != byNumber.end())
                code = number->second;
        }
        // Added even when empty, so that the result stays parallel to the catalog and its truth.
        found.push_back(code);
    }
    return found;
}

} // namespace pond::links::testing
