/*
 * Builds a catalog's text from fixed tables and a pseudo-random generator seeded per trade. It
 * first draws a distinct code for each maker, then draws rows until enough different UPCs exist,
 * and formats each row as TAB-ended fields. All draws come from one sequence, so adding, removing
 * or reordering a draw, or changing a table's length, alters the text that follows. The same trade
 * and item count give the same text.
 */
#include "CatalogGenerator.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

namespace pond::tools {

namespace {

// Deterministic on every platform (std's distributions are not).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next()
    {
        // A linear congruential step that relies on unsigned 64-bit arithmetic wrapping around.
        // The low bits of such a state repeat after short periods, so the shift drops them and
        // returns the top 31 bits, a value below 2^31.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    // The count must not be zero, since it is the divisor. Results run from 0 to n - 1.
    std::size_t below(std::size_t n) { return next() % n; }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[below(N)]; }

private:
    std::uint64_t state_;
};

struct Maker {
    const char* name;
    const char* prefix; // of its catalog numbers
};

// Some names agree in their first ten characters, some are longer than the link files keep.
const Maker kElectricalMakers[] = {
    {"Brightline Electric", "BL"},   {"Brightline Electrical Supply", "BLS"}, {"Corvane Wire & Cable", "CW"},
    {"Halden Devices", "HD"},        {"Norquist Lighting", "NQ"},             {"Ostrava Conduit Co.", "OC"},
    {"Pellham Switchgear", "PS"},    {"Quillon Controls", "QC"},              {"Redfern Fittings", "RF"},
    {"Vantor Boxes Inc.", "VB"},
};
const Maker kPlumbingMakers[] = {
    {"Aldermoor Brass", "AB"},     {"Castellan Pipe", "CP"},     {"Dunmore Valve Company", "DV"},
    {"Dunmore Valve Co. West", "DVW"}, {"Fennick Fixtures", "FF"}, {"Granby Copper Works", "GC"},
    {"Mistral Drains", "MD"},      {"Tollan Plastics", "TP"},
};
const Maker kHvacMakers[] = {
    {"Airwell Duct Systems", "AD"}, {"Borealis Air", "BA"},       {"Coldharbour Controls", "CC"},
    {"Krestel Registers", "KR"},    {"Pinemoor Thermal", "PT"},  {"Ventora Fans", "VF"},
    {"Windmere Dampers Ltd.", "WD"},
};

const char* const kElectricalItems[] = {
    "BOX, 4\" SQ, 2-1/8\" DEEP",       "BOX, 4-11/16\" SQ, 1-1/2\" DEEP", "WIRE, THHN, 12 AWG, BLK, 500'",
    "WIRE, THHN, 10 AWG, RED, 500'",   "CONDUIT, EMT, 3/4\" X 10'",       "CONNECTOR, EMT, 1/2\", SET SCREW",
    "COUPLING, EMT, 1\", COMPRESSION", "BREAKER, 1P, 20A, 120/240V",      "RECEPTACLE, DUPLEX, 20A, WHT",
    "SWITCH, 1P, 15A, IVORY",          "COVER, 4\" SQ, BLANK",            "STRAP, 1 HOLE, 3/4\" EMT",
    "CABLE, MC, 12/2, 250'",           "LAMP, LED, A19, 9W, 2700K",       "TAPE, VINYL, 3/4\" X 66', BLK",
};
const char* const kPlumbingItems[] = {
    "ELBOW, 90 DEG, 1/2\" CXC, WROT",   "TEE, 3/4\" CXCXC, WROT CU",        "PIPE, COPPER, TYPE L, 1/2\" X 10'",
    "VALVE, BALL, 3/4\" SWT, FULL PORT", "COUPLING, PVC, 2\", SCH 40",       "ADAPTER, MALE, 1\" CXM",
    "TRAP, P, 1-1/2\", PVC, DWV",        "FAUCET, LAV, 4\" CENTERSET, CHR",  "SUPPLY, FLEX, 3/8\" X 1/2\" X 12\"",
    "CAP, 1/2\", WROT CU",               "WAX RING, TOILET, W/ FLANGE",       "CLAMP, PIPE, 2\", GALV",
};
const char* const kHvacItems[] = {
    "DUCT, RND, 8\" X 5', 26 GA",       "ELBOW, ADJ, 6\", 90 DEG, 26 GA",   "REGISTER, 10\" X 6\", WHT",
    "DAMPER, VOLUME, 8\", W/ HANDLE",    "FILTER, PLEATED, 20\" X 25\" X 1\"", "TAPE, FOIL, 2-1/2\" X 60 YD",
    "GRILLE, RETURN, 14\" X 8\"",        "THERMOSTAT, PROG, 7 DAY, 24V",      "FLEX DUCT, INSUL, 6\" X 25'",
    "COLLAR, STARTING, 6\", W/ DAMPER",  "MOTOR, CONDENSER FAN, 1/4 HP",      "CAPACITOR, RUN, 35/5 MFD, 440V",
};

// Points into the static tables above instead of copying them. The tables differ in length, so
// each pointer travels with its count; the commodity array is fixed at three, which the row loop's
// draw relies on.
struct TradeData {
    const Maker* makers;
    std::size_t makerCount;
    const char* const* items;
    std::size_t itemCount;
    const char* commodities[3];
    std::uint64_t seed;
};

TradeData tradeData(Trade trade)
{
    switch (trade) {
    case Trade::Electrical:
        return {kElectricalMakers, std::size(kElectricalMakers), kElectricalItems, std::size(kElectricalItems),
                {"EL01", "EL02", "EL07"}, 11};
    case Trade::Plumbing:
        return {kPlumbingMakers, std::size(kPlumbingMakers), kPlumbingItems, std::size(kPlumbingItems),
                {"PL01", "PL03", "PL04"}, 23};
    // HVAC leaves the switch for the return below it, so every path returns a value.
    case Trade::HVAC: break;
    }
    return {kHvacMakers, std::size(kHvacMakers), kHvacItems, std::size(kHvacItems), {"HV01", "HV02", "HV05"}, 37};
}

// Prices as catalogs print them: two decimals, thousands grouped with commas.
std::string price(std::uint64_t cents)
{
    std::string whole = std::to_string(cents / 100);
    // Inserts from the right, so positions further left stay valid. For 123456789 cents the whole
    // part is "1234567": a comma goes in at 4, then at 1, giving "1,234,567", and the loop stops
    // with one digit left.
    for (std::size_t at = whole.size(); at > 3; at -= 3)
        whole.insert(at - 3, ",");
    // Exactly room for the point, two digits and the terminator; the remainder is at most 99.
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, ".%02u", static_cast<unsigned>(cents % 100));
    return whole + fraction;
}

// Pads with zeros on the left, so 42 at width 5 becomes "00042". The width is a minimum: a larger
// value is not cut, and callers keep theirs in range with a modulo.
std::string digits(std::uint32_t value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*u", width, static_cast<unsigned>(value));
    return text;
}

// Every field ends with a TAB, the last one too: a line's empty last field then still counts as a field.
template <std::size_t N>
std::string terminated(const std::string (&fields)[N])
{
    std::string line;
    for (const std::string& field : fields)
        line += field + '\t';
    return line + "\r\n";
}

} // namespace

std::string generateCatalog(Trade trade, std::size_t items)
{
    const TradeData data = tradeData(trade);
    Random random(data.seed);
    std::vector<std::string> makerCodes;
    std::set<std::string> usedCodes;
    // A code drawn twice is thrown away and drawn again, so no two makers share a UPC prefix.
    // Codes run from 100000 to 999999. The vector keeps the order of drawing, so its index matches
    // the maker table, which the sorted set could not offer.
    while (makerCodes.size() < data.makerCount) {
        std::string code = digits(random.next() % 900000 + 100000, 6);
        if (usedCodes.insert(code).second)
            makerCodes.push_back(code);
    }

    // These sixteen names and the sixteen values built for each row are matched by position alone,
    // so a column has to be added or moved in both places.
    const std::string header[] = {"UPC",  "Mfr Name", "Catalog Number", "Description", "Unit Measure", "Price Movement",
                                  "List", "Col1",     "Col2",           "Col3",        "Resale",       "Qty 2",
                                  "Qty 3", "Comm",    "User Code",      "Alternate Description"};
    std::string text = terminated(header);
    std::set<std::string> upcs;
    // Repeated entries act as weights: "E" fills three of five places, so about 60 percent of the
    // items get it.
    const char* const units[] = {"E", "E", "E", "C", "M"};
    const char* const movements[] = {"", "", "+", "-", "*"};
    const char* const breaks[][2] = {{"10", "100"}, {"25", "250"}, {"5", "50"}, {"", ""}};
    // Counts distinct UPCs, not attempts; a repeat uses up draws but writes no row. Each maker has
    // 100000 possible numbers, so the item count must stay within makers times 100000, which is
    // 700000 for HVAC, or the loop cannot end.
    while (upcs.size() < items) {
        std::size_t maker = random.below(data.makerCount);
        std::string upc = makerCodes[maker] + "-" + digits(random.next() % 100000, 5);
        if (!upcs.insert(upc).second)
            continue;
        const char* description = data.items[random.below(data.itemCount)];
        const char* unit = random.pick(units);
        // In cents: unit "E" gives 50 to 40049, printed as 0.50 to 400.49, and the other units
        // reach 250049, printed as 2,500.49.
        std::uint64_t list = 50 + random.next() % (unit[0] == 'E' ? 40000 : 250000);
        // Picks a whole pair, so both quantities of a row belong together or are both empty.
        const auto& quantity = random.pick(breaks);
        std::string catalogNumber = std::string(data.makers[maker].prefix) + digits(random.next() % 100000, 5);
        if (random.below(3) == 0)
            catalogNumber += "-" + digits(random.next() % 100, 2);
        // A braced list is evaluated from left to right, which fixes the order of the draws inside
        // it; as function arguments their order could differ between compilers. The derived prices
        // drop fractions of a cent: 80 percent of 333 is 266, printed as 2.66.
        const std::string fields[] = {
            upc, data.makers[maker].name, catalogNumber, description, unit, random.pick(movements), price(list),
            price(list * 80 / 100), price(list * 75 / 100), price(list * 70 / 100), price(list * 90 / 100),
            quantity[0], quantity[1], data.commodities[random.below(3)],
            random.below(10) == 0 ? "U" + digits(random.next() % 1000, 3) : std::string(),
            random.below(4) == 0 ? std::string("SEE ") + data.makers[maker].prefix + " DATA SHEET" : std::string()};
        text += terminated(fields);
    }
    return text;
}

} // namespace pond::tools
