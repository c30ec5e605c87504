/*
 * Makes up a contractor's inventory and vendor list in memory, then writes them into two databases
 * in a second, separate call. Generation goes in three steps: every product family is expanded
 * into items, vendors are invented trade by trade, and each item is then tied to a few vendors who
 * could carry it. The steps draw from one seeded generator, so an added, dropped or moved draw
 * changes everything generated after it. Writing uses a second generator for the columns the
 * company does not hold. Vendors are written and committed before the inventory tables, whose
 * supplier rows use the vendors' codes.
 */
#include "DemoCompany.h"

#include "data/Supplier.h"
#include "data/Tables.h"
#include "platform/core/Errors.h"
#include "platform/db/Table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

namespace pond::tools {

namespace {

// The same numbers on every platform and compiler, which std's distributions do not promise.
class Random {
public:
    // The seed fixes the whole sequence. The functions below take the generator by reference,
    // because a copy would repeat the same draws instead of moving on.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        // SplitMix64: the state only moves by a fixed odd step, wrapping modulo 2^64, so it runs
        // through all 2^64 values before it repeats. The shifts and multiplications below scramble
        // a copy and never feed back into the state.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1. n must not be 0, as the remainder would divide by zero. The
    // remainder favours low results very slightly, which does not matter for ranges this small
    // against 64 bits.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // A whole number of hundredths in [low, high], as a float.
    double cents(int low, int high) { return (low + static_cast<int>(below(static_cast<std::size_t>(high - low + 1)))) / 100.0; }
    // True in about `percent` cases of 100: below(100) gives 0 to 99, so 0 never holds and 100
    // always does. It uses one draw whatever the outcome.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    // Every position is equally likely, so an entry listed twice comes up twice as often. The list
    // must not be empty. The result refers into the list and lives as long as it does.
    template <class T>
    const T& pick(const std::vector<T>& items) { return items[below(items.size())]; }

private:
    // The generator's entire memory; two generators with equal state give equal draws from there
    // on.
    std::uint64_t state_;
};

// Changing this value changes every random choice in the company, and also the written dates and
// quantities, whose generator starts from this value plus one.
constexpr std::uint64_t kSeed = 20240611;

// Separate from the Trade in CatalogGenerator.h, which has neither General nor Services. Item
// classes belong to the first three only. General vendors may supply items of any of those three,
// while Services vendors get no items at all.
enum class Trade { Electrical, Plumbing, Hvac, General, Services };

using Words = std::vector<const char*>;

// A product family: every combination of a size, a variant and an option is one item, described
// "KIND, SIZE, VARIANT, OPTION". Costs grow with the size, between the family's low and high cents.
struct Family {
    // Starts the description and may hold commas of its own, as in "WIRE, THHN STR CU".
    const char* kind;
    // The entries must stand from cheap to dear, since prices follow the position in the list and
    // never the text. `sizes` need not hold measurements: copper pipe lists its types there and
    // its diameters as variants. `options` may be empty, but an empty `sizes` or `variants` would
    // leave the family without items.
    Words sizes, variants, options;
    // The last size is priced around highCents. The first lies one step above lowCents, not on it,
    // and a family with a single size is priced around highCents alone.
    int lowCents, highCents;
};

// One item class with the families that fill it. The entries below are initialised by position, so
// swapping two neighbouring strings still compiles and puts the wrong text into the tables.
struct ClassPlan {
    Trade trade;
    // Must be unique: items carry it as their class, and addSupplierItems looks up the trade by
    // it.
    const char* code;
    const char* description;
    // Must differ from class to class. Numbering starts afresh in each class, so only the prefix
    // keeps two classes from producing the same item code.
    const char* itemPrefix;
    // Written as both the stocking and the default purchase unit of every item in the class.
    const char* unit;
    const char* account; // the last segment of its general ledger accounts
    std::vector<Family> families;
};

// Shared by conduit, its fittings and the steel pipes. Inserting a size moves the prices of the
// others in each of those families and renumbers the items that follow in the class.
const Words kConduitSizes = {"1/2\"", "3/4\"", "1\"", "1-1/4\"", "1-1/2\"", "2\"", "2-1/2\"", "3\"", "4\""};
// The same steps as the conduit sizes but ending at 3", so each step is an eighth of a family's
// price range instead of a ninth.
const Words kPipeSizes = {"1/2\"", "3/4\"", "1\"", "1-1/4\"", "1-1/2\"", "2\"", "2-1/2\"", "3\""};
const Words kDuctSizes = {"4\"", "5\"", "6\"", "7\"", "8\"", "9\"", "10\"", "12\"", "14\"", "16\""};
// Used as options, where a later position raises the price only slightly: a quarter of the item's
// spread for each place.
const Words kDeviceColors = {"WHT", "IVORY", "GRAY", "BLK", "ALMOND", "BROWN"};
const Words kFourColors = {"WHT", "IVORY", "GRAY", "BLK"};
const Words kPanelAmps = {"100A", "125A", "150A", "200A", "225A"};
const Words kBoxSizes = {"6\" X 6\"", "8\" X 8\"", "10\" X 10\"", "12\" X 12\"", "18\" X 18\"", "24\" X 24\""};

// The classes in the order they are generated and written. Appending a class leaves the items of
// the earlier ones as they are, but shifts the draws for all vendors and supplier links.
const std::vector<ClassPlan>& classPlans()
{
    // Built on the first call and kept, so the references handed out stay valid. It copies the
    // size and colour lists above, which are initialised before main starts; a call from another
    // file's static initialiser could come too early for them.
    static const std::vector<ClassPlan> plans = {
        {Trade::Electrical, "E-WIRE", "Wire & Cable", "EWR", "ROLL", "10",
         {{"WIRE, THHN STR CU", {"14 AWG", "12 AWG", "10 AWG", "8 AWG", "6 AWG", "4 AWG", "2 AWG", "1/0 AWG"},
           {"BLK", "WHT", "RED", "BLU", "GRN", "YEL", "ORN", "BRN", "GRY"}, {"500'", "2500'"}, 3500, 98000},
          {"WIRE, XHHW-2 AL", {"6 AWG", "4 AWG", "2 AWG", "1/0 AWG", "2/0 AWG", "4/0 AWG", "250 KCMIL", "350 KCMIL"},
           {"BLK", "WHT", "GRN"}, {"500'", "1000'"}, 9000, 185000},
          {"CABLE, NM-B W/G", {"14/2", "14/3", "12/2", "12/3", "10/2", "10/3", "8/3", "6/3"}, {"25'", "50'", "250'", "1000'"},
           {}, 1500, 160000},
          {"CABLE, MC ALUM ARMOR", {"14/2", "12/2", "12/3", "12/4", "10/2", "10/3", "8/3"}, {"250' COIL", "1000' REEL"}, {},
           18000, 310000},
          {"CORD, SJOOW", {"18/3", "16/3", "14/3", "12/3", "12/4", "10/4"}, {"BLK"}, {"100'", "250'"}, 4000, 52000},
          {"WIRE, BARE CU", {"10 AWG", "8 AWG", "6 AWG", "4 AWG", "2 AWG", "1/0 AWG"}, {"SOL", "STR"}, {"315'", "500'"},
           6000, 140000}}},
        {Trade::Electrical, "E-COND", "Conduit & Raceway", "ECN", "EACH", "10",
         {{"CONDUIT, EMT", kConduitSizes, {"10' STICK"}, {}, 450, 6800},
          {"CONDUIT, RIGID GALV", kConduitSizes, {"10' STICK"}, {}, 1800, 21000},
          {"CONDUIT, PVC", kConduitSizes, {"SCH 40", "SCH 80"}, {"10'", "20'"}, 300, 9500},
          {"CONNECTOR, EMT", kConduitSizes, {"SET SCREW", "COMPRESSION", "RAINTIGHT"}, {"STEEL", "ZINC"}, 35, 2900},
          {"COUPLING, EMT", kConduitSizes, {"SET SCREW", "COMPRESSION"}, {"STEEL", "ZINC"}, 40, 3100},
          {"ELBOW, 90 DEG", kConduitSizes, {"EMT", "RIGID", "PVC SCH 40"}, {}, 150, 9800},
          {"STRAP, CONDUIT", kConduitSizes, {"1 HOLE", "2 HOLE"}, {"STEEL", "MALLEABLE"}, 8, 240},
          {"FLEX, ALUM", {"3/8\"", "1/2\"", "3/4\"", "1\"", "1-1/4\""}, {"25'", "50'", "100'"}, {}, 1900, 24000}}},
        {Trade::Electrical, "E-BOX", "Boxes, Covers & Fittings", "EBX", "EACH", "10",
         {{"BOX, SQ", {"4\"", "4-11/16\""}, {"1-1/2\" DEEP", "2-1/8\" DEEP"},
           {"1/2\" KO", "1/2\" & 3/4\" KO", "W/ CLAMPS", "W/ BRACKET"}, 180, 1400},
          {"BOX, OCTAGON, 4\"", {"1-1/2\" DEEP", "2-1/8\" DEEP"}, {"1/2\" KO", "W/ CLAMPS", "W/ BAR HANGER"}, {}, 160, 1900},
          {"BOX, GANG", {"2\" X 3\"", "3\" X 2-3/4\""}, {"1-1/2\" DP", "2-1/2\" DP", "3-1/2\" DP"},
           {"STEEL", "W/ EARS"}, 190, 820},
          {"BOX, PVC OLD WORK", {"1 GANG", "2 GANG", "3 GANG", "4 GANG"}, {"14 CU IN", "18 CU IN", "22 CU IN", "32 CU IN"},
           {}, 90, 760},
          {"COVER, SQ", {"4\"", "4-11/16\""}, {"BLANK", "1 DEVICE", "2 DEVICE", "DUPLEX REC", "GFCI", "SWITCH"},
           {"RAISED 1/2\"", "RAISED 3/4\"", "FLAT"}, 70, 950},
          {"PULL BOX, NEMA 1", kBoxSizes, {"4\" DEEP", "6\" DEEP"}, {"SCREW COVER", "HINGED COVER"}, 1400, 28000},
          {"PULL BOX, NEMA 3R", kBoxSizes, {"4\" DEEP", "6\" DEEP"}, {"SCREW CVR", "HINGED CVR"}, 2600, 41000},
          {"WEATHERPROOF BOX", {"1 GANG", "2 GANG"}, {"3 HOLE 1/2\"", "5 HOLE 1/2\"", "3 HOLE 3/4\"", "5 HOLE 3/4\""},
           {"GRAY", "WHITE", "BRONZE"}, 380, 1600},
          {"BUSHING, INSULATED", kConduitSizes, {"PLASTIC", "STEEL GROUNDING"}, {}, 25, 3400},
          {"LOCKNUT", kConduitSizes, {"STEEL", "ZINC", "SEALING"}, {}, 6, 900}}},
        {Trade::Electrical, "E-DEVICE", "Wiring Devices", "EDV", "EACH", "10",
         {{"RECEPTACLE, DUPLEX", {"15A 125V", "20A 125V"}, {"IND GRADE", "COMM GRADE", "TAMPER RES", "HOSP GRADE"},
           kDeviceColors, 95, 2400},
          {"RECEPTACLE, GFCI", {"15A 125V", "20A 125V"}, {"SELF TEST", "WR/TR", "DUAL FUNCTION"}, kFourColors, 1450, 4200},
          {"SWITCH, TOGGLE", {"15A", "20A"}, {"1 POLE", "3 WAY", "4 WAY", "2 POLE"}, kDeviceColors, 85, 2900},
          {"SWITCH, DECORA", {"15A", "20A"}, {"1 POLE", "3 WAY", "4 WAY"}, kDeviceColors, 180, 3300},
          {"DIMMER, LED/CFL", {"150W", "600W", "1000W"}, {"1 POLE", "3 WAY"}, kFourColors, 1900, 7400},
          {"WALLPLATE, NYLON", {"1 GANG", "2 GANG", "3 GANG"}, {"TOGGLE", "DUPLEX", "DECORA", "BLANK"}, kFourColors, 45,
           480}}},
        {Trade::Electrical, "E-LIGHT", "Lighting & Lamps", "ELT", "EACH", "10",
         {{"LAMP, LED", {"A19", "A21", "BR30", "PAR38", "MR16", "T8 4'"}, {"2700K", "3000K", "3500K", "4000K", "5000K"},
           {"DIM", "NON DIM"}, 240, 1900},
          {"TROFFER, LED", {"1' X 4'", "2' X 2'", "2' X 4'"}, {"3500K", "4000K"},
           {"3000 LM", "4000 LM", "5000 LM", "0-10V DIM"}, 6400, 18500},
          {"DOWNLIGHT, LED", {"4\"", "6\"", "8\""}, {"2700K", "3000K", "3500K", "4000K"}, {"NEW CONST", "REMODEL", "WET LOC"},
           1800, 9200},
          {"STRIP, LED", {"2'", "4'", "8'"}, {"3500K", "4000K", "5000K"}, {"1 LAMP EQUIV", "2 LAMP EQUIV"}, 2400, 11800},
          {"WALL PACK, LED", {"20W", "40W", "60W", "80W", "120W"}, {"4000K", "5000K"}, {"BRONZE", "W/ PHOTOCELL"}, 7900,
           36000},
          {"EXIT SIGN, LED", {"RED", "GREEN"}, {"SINGLE FACE", "DOUBLE FACE"},
           {"WHT HOUSING", "BLK HOUSING", "W/ BATT BACKUP"}, 2900, 8800},
          {"EMERGENCY LIGHT", {"2 HEAD", "REMOTE CAP", "COMBO EXIT"}, {"THERMOPLASTIC", "STEEL", "WET LOC"}, {"WHT", "BLK"},
           3600, 21000},
          {"BALLAST, ELECTRONIC", {"1 LAMP", "2 LAMP", "3 LAMP", "4 LAMP"}, {"T8", "T5HO"}, {"120-277V"}, 1700, 5400}}},
        {Trade::Electrical, "E-DIST", "Breakers & Distribution", "EDS", "EACH", "10",
         {{"BREAKER, PLUG-ON", {"1P", "2P", "3P"}, {"15A", "20A", "30A", "40A", "50A", "60A", "70A", "100A"},
           {"10KAIC", "22KAIC"}, 690, 38000},
          {"BREAKER, BOLT-ON", {"1P", "2P", "3P"}, {"15A", "20A", "30A", "40A", "50A", "60A", "100A"}, {"14KAIC", "22KAIC"},
           2100, 52000},
          {"BREAKER, GFCI", {"1P", "2P"}, {"15A", "20A", "30A", "40A", "50A"}, {"PLUG-ON"}, 4600, 14800},
          {"BREAKER, AFCI COMBO", {"1P"}, {"15A", "20A"}, {"PLUG-ON", "PIGTAIL"}, 4100, 5600},
          {"LOADCENTER, MAIN BKR", kPanelAmps, {"1PH 3W", "3PH 4W"}, {"20 SPACE", "30 SPACE", "42 SPACE"}, 18000, 142000},
          {"LOADCENTER, MAIN LUG", kPanelAmps, {"1PH 3W", "3PH 4W"}, {"12 SPACE", "24 SPACE", "30 SPACE"}, 9000, 96000},
          {"SAFETY SWITCH, FUSIBLE", {"30A", "60A", "100A", "200A", "400A"}, {"240V", "600V"}, {"NEMA 1", "NEMA 3R"}, 9800,
           260000},
          {"SAFETY SWITCH, NON-FUS", {"30A", "60A", "100A", "200A"}, {"240V", "600V"}, {"NEMA 1", "NEMA 3R"}, 6200, 130000},
          {"FUSE, DUAL ELEMENT", {"RK5", "J", "CC"}, {"15A", "20A", "30A", "40A", "60A", "100A"}, {"250V", "600V"}, 420,
           6400}}},
        {Trade::Plumbing, "P-PIPE", "Pipe & Tubing", "PPP", "LENGTH", "20",
         {{"PIPE, COPPER", {"TYPE K", "TYPE L", "TYPE M"},
           {"1/4\"", "3/8\"", "1/2\"", "3/4\"", "1\"", "1-1/4\"", "1-1/2\"", "2\"", "2-1/2\"", "3\"", "4\""},
           {"10' HARD", "20' HARD"}, 1900, 64000},
          {"TUBE, COPPER SOFT", {"TYPE K", "TYPE L", "REFRIG"}, {"1/4\"", "3/8\"", "1/2\"", "5/8\"", "3/4\"", "7/8\"", "1-1/8\""},
           {"50' COIL", "60' COIL", "100' COIL"}, 4800, 72000},
          {"PIPE, PVC SCH 40", {"1/2\"", "3/4\"", "1\"", "1-1/4\"", "1-1/2\"", "2\"", "3\"", "4\"", "6\""},
           {"PLAIN END", "BELL END"}, {"10'", "20'"}, 260, 14500},
          {"PIPE, PVC DWV", {"1-1/2\"", "2\"", "3\"", "4\"", "6\""}, {"SOLID", "CELLULAR CORE"}, {"10'", "20'"}, 900, 16800},
          {"PIPE, BLACK STEEL SCH 40", kConduitSizes, {"T&C", "PLAIN END"}, {"21'"}, 3100, 42000},
          {"PIPE, GALV STEEL SCH 40", kConduitSizes, {"T&C"}, {"21'"}, 4200, 51000},
          {"TUBING, PEX-A", {"3/8\"", "1/2\"", "3/4\"", "1\""}, {"RED", "BLUE", "WHITE"},
           {"100' COIL", "300' COIL", "500' COIL", "20' STICK"}, 1200, 68000},
          {"PIPE, CPVC CTS", {"1/2\"", "3/4\"", "1\"", "1-1/4\"", "1-1/2\"", "2\""}, {"10'"}, {}, 380, 4600}}},
        {Trade::Plumbing, "P-FITTING", "Pipe Fittings", "PFT", "EACH", "20",
         {{"ELBOW, 90 DEG", kPipeSizes,
           {"WROT CU CXC", "WROT CU FTGXC", "PVC SCH 40", "CPVC", "BLACK MALL", "GALV MALL", "DWV PVC"}, {}, 45, 5600},
          {"ELBOW, 45 DEG", kPipeSizes, {"WROT CU CXC", "PVC SCH 40", "BLACK MALL", "DWV PVC"}, {}, 55, 5900},
          {"TEE", kPipeSizes, {"WROT CU CXCXC", "PVC SCH 40", "BLACK MALL", "GALV MALL", "DWV PVC SANITARY"}, {}, 70, 8800},
          {"COUPLING", kPipeSizes, {"WROT CU W/ STOP", "WROT CU NO STOP", "PVC SCH 40", "BLACK MALL", "DWV PVC"}, {}, 30,
           3900},
          {"ADAPTER, MALE", kPipeSizes, {"WROT CU CXM", "PVC MPTXS", "CPVC"}, {}, 60, 4700},
          {"CAP", kPipeSizes, {"WROT CU", "PVC SCH 40", "BLACK MALL"}, {}, 35, 3200},
          {"UNION", kPipeSizes, {"WROT CU CXC", "BLACK MALL", "DIELECTRIC FXF"}, {}, 650, 9600}}},
        {Trade::Plumbing, "P-VALVE", "Valves", "PVL", "EACH", "20",
         {{"VALVE, BALL", kPipeSizes, {"SWEAT", "THREADED", "PRESS"}, {"FULL PORT", "STD PORT"}, 1100, 24000},
          {"VALVE, GATE", kPipeSizes, {"SWEAT", "THREADED"}, {"BRONZE RS", "BRONZE NRS"}, 1900, 31000},
          {"VALVE, CHECK, SWING", kPipeSizes, {"SWEAT", "THREADED"}, {"BRONZE"}, 1600, 27000},
          {"VALVE, BUTTERFLY", {"2\"", "2-1/2\"", "3\"", "4\"", "6\"", "8\""}, {"LUG", "WAFER"}, {"LEVER", "GEAR OP"}, 9800,
           62000},
          {"VALVE, PRV", {"1/2\"", "3/4\"", "1\"", "1-1/4\"", "1-1/2\"", "2\""}, {"SWT UNION", "THD UNION"}, {"LEAD FREE"},
           8900, 54000},
          {"VALVE, STOP, ANGLE", {"1/2\" SWT", "5/8\" COMP", "1/2\" PEX", "1/2\" FIP"}, {"X 3/8\" COMP", "X 1/2\" COMP"},
           {"CHROME", "ROUGH"}, 480, 1900},
          {"BACKFLOW, RPZ", {"3/4\"", "1\"", "1-1/4\"", "1-1/2\"", "2\""}, {"LEAD FREE"}, {"W/ BALL VALVES", "LESS SHUTOFFS"},
           24000, 118000},
          {"VALVE, HOSE BIBB", {"1/2\"", "3/4\""}, {"FROST FREE 6\"", "FROST FREE 10\"", "FROST FREE 12\"", "STANDARD"},
           {"SWEAT", "MIP"}, 900, 4800}}},
        {Trade::Plumbing, "P-FIXTURE", "Fixtures & Trim", "PFX", "EACH", "20",
         {{"LAVATORY", {"VITREOUS CHINA", "ENAMELED CI"}, {"WALL HUNG", "UNDERMOUNT", "DROP IN", "PEDESTAL"},
           {"WHT", "BONE", "BISCUIT"}, 7800, 46000},
          {"WATER CLOSET", {"FLOOR MT", "WALL HUNG"}, {"1.28 GPF", "1.6 GPF", "1.1 GPF"},
           {"ELONGATED", "ROUND FRONT", "ADA ELONG"}, 16000, 72000},
          {"URINAL", {"WALL HUNG"}, {"0.125 GPF", "0.5 GPF", "1.0 GPF"}, {"TOP SPUD", "BACK SPUD"}, 21000, 48000},
          {"FAUCET, LAV", {"4\" CENTERSET", "8\" WIDESPREAD", "SINGLE HOLE", "SENSOR"}, {"1.2 GPM", "0.5 GPM"},
           {"CHROME", "BRUSHED NKL", "RUBBED BRONZE"}, 6400, 64000},
          {"FAUCET, KITCHEN", {"SINGLE LEVER", "2 HANDLE", "PULL DOWN", "GOOSENECK"}, {"1.5 GPM", "1.8 GPM"},
           {"CHROME", "STAINLESS", "BLACK"}, 8800, 42000},
          {"FLUSH VALVE", {"WC", "URINAL"}, {"MANUAL", "SENSOR HARDWIRE", "SENSOR BATTERY"},
           {"1.28 GPF", "1.6 GPF", "0.5 GPF"}, 14000, 58000},
          {"SINK, STAINLESS", {"1 BOWL", "2 BOWL", "3 BOWL"}, {"18 GA", "20 GA"}, {"DROP IN", "UNDERMOUNT"}, 12000, 96000},
          {"WATER HEATER, GAS", {"30 GAL", "40 GAL", "50 GAL", "75 GAL"}, {"NAT GAS", "LP"}, {"ATMOS VENT", "POWER VENT"},
           52000, 260000},
          {"WATER HEATER, ELEC", {"30 GAL", "40 GAL", "50 GAL", "80 GAL"}, {"240V 4500W", "240V 5500W"}, {"TALL", "SHORT"},
           41000, 160000},
          {"DRAIN, FLOOR", {"2\"", "3\"", "4\""}, {"PVC", "CAST IRON"}, {"5\" ROUND TOP", "6\" SQ TOP", "W/ TRAP PRIMER"},
           3800, 26000}}},
        {Trade::Hvac, "H-DUCT", "Ductwork & Fittings", "HDC", "EACH", "30",
         {{"DUCT, ROUND", kDuctSizes, {"26 GA", "24 GA", "22 GA"}, {"5' LENGTH", "SNAPLOCK 5'"}, 650, 5400},
          {"ELBOW, ADJ", kDuctSizes, {"90 DEG", "45 DEG"}, {"26 GA", "24 GA"}, 480, 4900},
          {"FLEX DUCT, INSULATED", {"4\"", "5\"", "6\"", "7\"", "8\"", "10\"", "12\"", "14\""}, {"R6", "R8"}, {"25'"}, 3100,
           14800},
          {"REDUCER, ROUND", {"5\" X 4\"", "6\" X 4\"", "6\" X 5\"", "7\" X 6\"", "8\" X 6\"", "8\" X 7\"", "10\" X 8\"", "12\" X 10\""},
           {"26 GA", "24 GA"}, {}, 390, 2600},
          {"COLLAR, STARTING", kDuctSizes, {"PLAIN", "W/ DAMPER"}, {"26 GA"}, 260, 2100},
          {"TAKEOFF, SPIN-IN", {"6\"", "7\"", "8\"", "10\"", "12\""}, {"W/ DAMPER", "LESS DAMPER"}, {"SCOOP", "STRAIGHT"}, 560,
           2900},
          {"CAP, ROUND DUCT", kDuctSizes, {"26 GA"}, {}, 180, 1500},
          {"TAPE, FOIL", {"2\"", "2-1/2\"", "3\""}, {"60 YD", "150'"}, {"UL 181A", "UL 181B"}, 890, 3600},
          {"SEALANT, DUCT MASTIC", {"1 GAL", "2 GAL", "5 GAL", "10.5 OZ TUBE"}, {"GRAY", "WHITE"}, {}, 640, 7800}}},
        {Trade::Hvac, "H-AIRDIST", "Grilles, Registers, Diffusers", "HAD", "EACH", "30",
         {{"REGISTER, SIDEWALL", {"10\" X 4\"", "10\" X 6\"", "12\" X 6\"", "14\" X 6\"", "12\" X 8\"", "14\" X 8\"", "20\" X 8\""},
           {"WHT", "ALMOND", "BRN"}, {"STEEL", "ALUM"}, 650, 3400},
          {"GRILLE, RETURN AIR", {"14\" X 6\"", "14\" X 14\"", "20\" X 20\"", "20\" X 25\"", "24\" X 24\"", "30\" X 20\""},
           {"WHT", "ALMOND"}, {"STAMPED", "FILTER BACK"}, 900, 6800},
          {"DIFFUSER, CEILING SQ", {"6\" NECK", "8\" NECK", "10\" NECK", "12\" NECK"}, {"24\" X 24\"", "12\" X 12\""},
           {"4 WAY", "3 WAY", "2 WAY"}, 1900, 7400},
          {"DIFFUSER, PERFORATED", {"6\" NECK", "8\" NECK", "10\" NECK", "12\" NECK"}, {"24\" X 24\""}, {"WHT", "BLK"}, 2800,
           6900},
          {"REGISTER, FLOOR", {"2-1/4\" X 10\"", "2-1/4\" X 12\"", "4\" X 10\"", "4\" X 12\"", "4\" X 14\"", "6\" X 10\""},
           {"BRN", "WHT", "BRUSHED NKL"}, {"STEEL", "WOOD"}, 380, 2900},
          {"DAMPER, VOLUME", {"4\"", "5\"", "6\"", "7\"", "8\"", "10\"", "12\"", "14\""}, {"ROUND"},
           {"W/ LOCKING QUAD", "W/ HANDLE"}, 720, 3600},
          {"DAMPER, FIRE", {"8\" X 8\"", "12\" X 12\"", "16\" X 12\"", "24\" X 12\"", "24\" X 24\""}, {"1-1/2 HR", "3 HR"},
           {"STYLE A", "STYLE B"}, 6800, 24000},
          {"FILTER, PLEATED", {"16\" X 20\"", "16\" X 25\"", "20\" X 20\"", "20\" X 25\"", "24\" X 24\""}, {"1\"", "2\"", "4\""},
           {"MERV 8", "MERV 11", "MERV 13"}, 420, 3900}}},
        {Trade::Hvac, "H-CONTROL", "Controls & Thermostats", "HCT", "EACH", "30",
         {{"THERMOSTAT", {"NON-PROG", "PROG 7 DAY", "PROG 5-1-1", "WI-FI"}, {"1H/1C", "2H/2C", "3H/2C HP"},
           {"24V", "BATTERY/24V"}, 2400, 21000},
          {"TRANSFORMER, CTRL", {"40VA", "50VA", "75VA", "100VA"}, {"120/24V", "208-240/24V", "480/24V"},
           {"FOOT MOUNT", "PLATE MOUNT"}, 1400, 6800},
          {"RELAY, FAN CENTER", {"SPST", "SPDT", "DPDT"}, {"24V COIL", "120V COIL"}, {"W/ XFMR", "LESS XFMR"}, 1900, 5600},
          {"SENSOR, TEMP", {"DUCT", "ROOM", "OSA", "IMMERSION"}, {"10K TYPE II", "10K TYPE III", "1K PT"},
           {"BLANK", "W/ SETPOINT"}, 2900, 14500},
          {"ACTUATOR, DAMPER", {"35 IN-LB", "45 IN-LB", "90 IN-LB", "180 IN-LB"}, {"ON/OFF", "FLOATING", "0-10V"},
           {"SPRING RTN", "NON-SPRING"}, 9800, 46000},
          {"CONTACTOR, DEFINITE PURP", {"1P", "2P", "3P"}, {"30A", "40A", "50A"}, {"24V COIL", "120V COIL", "240V COIL"}, 1200,
           6400},
          {"CAPACITOR, RUN",
           {"5 MFD", "7.5 MFD", "10 MFD", "15 MFD", "20 MFD", "25 MFD", "30 MFD", "35/5 MFD", "40/5 MFD", "45/5 MFD"},
           {"370V", "440V"}, {"ROUND"}, 650, 2900},
          {"PRESSURE SWITCH", {"HIGH", "LOW"}, {"AUTO RESET", "MANUAL RESET"}, {"1/4\" FLARE", "SWEAT"}, 1800, 4600},
          {"TIME DELAY RELAY", {"5 MIN", "3 MIN", "ADJ"}, {"DELAY ON MAKE", "DELAY ON BREAK"}, {"24V"}, 1600, 3900}}},
        {Trade::Hvac, "H-EQUIP", "Equipment & Parts", "HEQ", "EACH", "30",
         {{"MOTOR, CONDENSER FAN", {"1/6 HP", "1/5 HP", "1/4 HP", "1/3 HP", "1/2 HP"}, {"208-230V", "460V"},
           {"1075 RPM", "825 RPM"}, 6800, 26000},
          {"MOTOR, BLOWER", {"1/4 HP", "1/3 HP", "1/2 HP", "3/4 HP", "1 HP"}, {"115V", "208-230V"}, {"MULTI SPEED", "ECM"},
           9400, 48000},
          {"FAN, INLINE DUCT", {"4\"", "6\"", "8\"", "10\"", "12\""}, {"MIXED FLOW", "CENTRIFUGAL"}, {"115V"}, 8900, 42000},
          {"EXHAUST FAN, CEILING", {"50 CFM", "80 CFM", "110 CFM", "150 CFM"}, {"0.3 SONE", "1.0 SONE", "W/ LIGHT"},
           {"4\" DUCT", "6\" DUCT"}, 3900, 28000},
          {"CONDENSATE PUMP", {"1/50 HP", "1/30 HP"}, {"115V", "230V"}, {"W/ SAFETY SWITCH", "LESS SWITCH"}, 4600, 11800},
          {"UNIT HEATER, GAS", {"30 MBH", "45 MBH", "60 MBH", "75 MBH", "100 MBH", "125 MBH"}, {"NAT GAS", "LP"},
           {"POWER VENTED", "SEPARATED COMB"}, 68000, 240000},
          {"UNIT HEATER, ELEC", {"3 KW", "5 KW", "7.5 KW", "10 KW"}, {"208V", "240V", "480V 3PH"}, {"HORIZ", "VERT"}, 24000,
           98000},
          {"BELT, V", {"A", "B", "AX", "BX"}, {"26\"", "30\"", "35\"", "40\"", "45\"", "50\"", "55\"", "60\""}, {}, 640, 2900},
          {"REFRIGERANT", {"R-410A", "R-454B", "R-32", "R-22 RECLAIMED"}, {"25 LB CYL", "10 LB CYL"}, {}, 18000, 96000},
          {"LINE SET, INSULATED", {"1/4\" X 3/8\"", "3/8\" X 3/4\"", "3/8\" X 7/8\"", "3/8\" X 1-1/8\""},
           {"1/2\" WALL", "3/4\" WALL"}, {"15'", "25'", "35'", "50'"}, 7400, 38000}}},
    };
    return plans;
}

// ---------------------------------------------------------------- items

std::string joined(const Family& family, const char* size, const char* variant, const char* option)
{
    // For example "WIRE, THHN STR CU, 14 AWG, BLK, 500'". `option` is null for a family without
    // options, and the text then ends after the variant.
    std::string text = std::string(family.kind) + ", " + size + ", " + variant;
    if (option)
        text += std::string(", ") + option;
    return text;
}

// Pads the number to five digits: prefix EWR and number 10020 give "EWR-10020". A number above
// 99999 would not be cut but would make the code longer.
std::string itemCode(const char* prefix, int number)
{
    char code[32];
    std::snprintf(code, sizeof code, "%s-%05d", prefix, number);
    return code;
}

// A letter from A to L, a two-digit number from 01 to 40 and a digit from 1 to 6, such as "C07-4".
std::string binLocation(Random& random)
{
    char bin[16];
    std::snprintf(bin, sizeof bin, "%c%02d-%d", static_cast<char>('A' + random.below(12)),
                  static_cast<int>(1 + random.below(40)), static_cast<int>(1 + random.below(6)));
    return bin;
}

// Expands each family into sizes times variants times options, in nested order, so the codes
// within a class rise in the order of the plan. It reads nothing about vendors and runs first,
// which keeps the items the same however many vendors are asked for.
void addItems(DemoCompany& company, Random& random)
{
    for (const ClassPlan& plan : classPlans()) {
        // The three ledger accounts differ only in their middle part and share the class's last
        // segment: account "10" gives "01-410000.10", "01-510000.10" and "01-140000.10".
        company.classes.push_back({plan.code, plan.description, std::string("01-410000.") + plan.account,
                                   std::string("01-510000.") + plan.account, std::string("01-140000.") + plan.account});
        // Restarts for each class but runs on across its families, so codes do not repeat within
        // the class. The first item gets 10010, 10020 or 10030.
        int number = 10000;
        for (const Family& family : plan.families) {
            // A single null entry stands in for an empty list, so the innermost loop runs once and
            // joined() leaves the option out. With the empty list itself the family would yield no
            // items.
            Words options = family.options.empty() ? Words{nullptr} : family.options;
            for (std::size_t s = 0; s < family.sizes.size(); ++s) {
                // Bigger sizes cost more; the variants and options only a little.
                double share = static_cast<double>(s + 1) / static_cast<double>(family.sizes.size());
                // With eight sizes from 3500 to 98000 cents, the first has a share of 1/8 and a
                // base of 3500 + 11812 = 15312 cents, and the last has exactly 98000.
                int base = family.lowCents + static_cast<int>((family.highCents - family.lowCents) * share);
                for (std::size_t v = 0; v < family.variants.size(); ++v)
                    for (std::size_t o = 0; o < options.size(); ++o) {
                        // Steps of 10, 20 or 30 leave gaps like those of a numbering that has been
                        // in use. As the step is never 0, the number always rises.
                        number += 10 * static_cast<int>(1 + random.below(3));
                        DemoItem item;
                        item.code = itemCode(plan.itemPrefix, number);
                        item.description = joined(family, family.sizes[s], family.variants[v], options[o]);
                        item.itemClass = plan.code;
                        item.unit = plan.unit;
                        // A tenth of the base on either side. The floor of 1 keeps some variation
                        // for items whose base is below ten cents, where the division gives 0.
                        int spread = std::max(base / 10, 1);
                        // The whole range moves up by a quarter of the spread for each step in
                        // variant or option. With base 15312 and spread 1531, the second variant
                        // with the second option adds 2 * 1531 / 4 = 765, so the cost falls
                        // between 145.46 and 176.08. The lower end is held at one cent so that a
                        // cheap item never costs nothing.
                        item.cost = random.cents(std::max(base - spread + static_cast<int>(v + o) * spread / 4, 1),
                                                 base + spread + static_cast<int>(v + o) * spread / 4);
                        // About 8 items in 100. These have no quantity and no bin, and since the
                        // conditions below skip those draws, this choice also affects every later
                        // value.
                        item.nonStock = random.chance(8);
                        // Items with a base under 50.00 are held in quantities up to 399, dearer
                        // ones up to 24. A stocked item can have 0 on hand too, so a zero quantity
                        // does not mark an item as non-stock.
                        item.quantityOnHand = item.nonStock ? 0 : static_cast<double>(random.below(base < 5000 ? 400 : 25));
                        item.binLocation = item.nonStock ? std::string() : binLocation(random);
                        company.items.push_back(std::move(item));
                    }
            }
        }
    }
}

// ---------------------------------------------------------------- vendors

// Invented names: none is meant to be, or to resemble, a company that exists.
const std::vector<const char*> kStems = {
    "Brackwell",  "Tarrow",     "Ashgrove",    "Dunmarsh",   "Fenwold",    "Halvorsen",  "Corrick",    "Maplestone",
    "Quarrydale", "Redmill",    "Stonebury",   "Willowmere", "Eastbrook",  "Ironvale",   "Pellridge",  "Thornbury",
    "Calloway",   "Birchfield", "Garrow",      "Hollins",    "Kessendale", "Lindqvist",  "Marrowby",   "Nettleton",
    "Oakhurst",   "Pembry",     "Quenby",      "Rushford",   "Salter",     "Tavenholt",  "Upland",     "Varney",
    "Westcombe",  "Yarborough", "Alder Creek", "Blue Heron", "Cedar Point", "Deer Run",  "Elkhorn",    "Foxhall",
    "Granite Peak", "High Plains", "Juniper",  "Keystone Ridge", "Lakeshore", "Mill Pond", "North Fork", "Old Forge",
    "Pine Bluff", "Riverbend",  "Silver Lake", "Timberlane", "Vallory",    "Whitfield", "Crestmoor", "Bramley",
    "Dorrance",   "Ellery",     "Farrington",  "Gilchrist",  "Harwick",    "Ingram Mill", "Jessop",     "Kinsale",
};

// Every Trade needs an entry with at least one word, since addVendors looks them up with at(),
// which throws for a missing key. The number of words times the 64 stems limits how many distinct
// names a trade can have.
const std::map<Trade, std::vector<const char*>> kTradeWords = {
    {Trade::Electrical,
     {"Electric Supply", "Electrical Supply", "Electric", "Lighting", "Wire & Cable", "Electrical Dist.", "Power Products"}},
    {Trade::Plumbing, {"Plumbing Supply", "Pipe & Valve", "Plumbing & Heating", "Brass Works", "Waterworks", "Supply House"}},
    {Trade::Hvac, {"HVAC Supply", "Heating & Cooling", "Sheet Metal", "Air Systems", "Refrigeration", "Mechanical Supply"}},
    {Trade::General, {"Building Supply", "Industrial Supply", "Contractor Supply", "Hardware", "Fasteners"}},
    {Trade::Services,
     {"Equipment Rental", "Fuel & Lube", "Trucking", "Tool Repair", "Office Products", "Safety Products", "Concrete",
      "Lumber", "Crane Service", "Site Services", "Welding Supply", "Uniform Service"}},
};

// Not counted when names are compared, so adding suffixes does not allow more vendors.
const std::vector<const char*> kSuffixes = {"", "", " Co.", " Inc.", " LLC", " Corp.", " & Sons"};

const std::vector<const char*> kStreets = {"Industrial Pkwy", "Commerce Dr",  "Railroad Ave", "Mill St",     "Foundry Rd",
                                           "Warehouse Way",   "Main St",      "Depot St",     "Freight Blvd", "Canal St",
                                           "Distribution Ct", "Harbor Rd",    "Quarry Ln",    "Enterprise Ave"};

// City, state, area code and postal code are drawn together as one entry, so they agree within a
// vendor.
struct Place {
    const char* city;
    const char* state;
    const char* areaCode;
    // The lowest postal code of the place; a vendor gets this plus 0 to 99. It needs five digits
    // by itself, as no leading zeros are added.
    int zipBase;
};
const std::vector<Place> kPlaces = {
    {"Millbrook Falls", "OR", "503", 97000}, {"Cedar Hollow", "WA", "360", 98200}, {"Red Butte", "ID", "208", 83600},
    {"North Harlow", "CA", "530", 95900},   {"Dunmore Springs", "NV", "775", 89400}, {"Westfield Flats", "UT", "435", 84700},
    {"Pine Ridge Junction", "MT", "406", 59800}, {"Eastmoor", "OR", "541", 97700}, {"Lower Kettle", "WA", "509", 99100},
};

const std::vector<const char*> kFirstNames = {"Dana",  "Morgan", "Casey", "Jordan", "Terry", "Robin", "Lee",
                                              "Avery", "Jamie",  "Quinn", "Riley",  "Shawn", "Drew",  "Kerry"};
const std::vector<const char*> kLastNames = {"Whitcomb", "Ostrander", "Pelletier", "Halloran", "Vasquez", "Lindgren",
                                             "Okafor",   "Brennan",   "Sorensen",  "Tran",     "Mbeki",   "Castellano"};

std::string phone(Random& random, const Place& place)
{
    // 555-0100 to 555-0199: numbers set aside for fiction.
    char text[16];
    // The two-digit padding keeps the length fixed, 7 giving "555-0107". With a three-digit area
    // code the text has 14 characters and fits the buffer with its end mark.
    std::snprintf(text, sizeof text, "(%s) 555-01%02d", place.areaCode, static_cast<int>(random.below(100)));
    return text;
}

// A code from the name: its first letters in capitals, at most ten, with a digit when taken.
std::string letterCode(const std::string& name, std::set<std::string>& taken)
{
    std::string letters;
    for (char c : name) {
        // A word is taken whole, and the next one only while fewer than four letters have been
        // gathered. "Tarrow Electric Supply" gives TARROW, while "Old Forge Electric" goes on past
        // its first word to OLDFORGE.
        if (c == ' ' && letters.size() >= 4)
            break;
        if (std::isalpha(static_cast<unsigned char>(c)))
            letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    letters.resize(std::min<std::size_t>(letters.size(), 10));
    std::string code = letters;
    // The insert both tests the code and reserves it, so a code is taken as soon as the loop ends.
    // Numbering starts at 2, the first holder keeping the plain letters.
    for (int n = 2; !taken.insert(code).second; ++n) {
        std::string digits = std::to_string(n);
        // Letters give way to the digits so the code stays within ten characters: MAPLESTONE is
        // followed by MAPLESTON2, and the tenth holder gets MAPLESTO10.
        code = letters.substr(0, 10 - digits.size()) + digits;
    }
    return code;
}

std::vector<Trade> vendorTrades(std::size_t count)
{
    // Mostly distributors of the three trades, some general suppliers, and the services every
    // contractor pays.
    std::vector<Trade> trades;
    // Ten entries repeated in turn: three electrical, two plumbing, two HVAC, one general and two
    // services. The early places cover the three trades first, so even three vendors give each
    // trade a distributor. A count of 25 gives 8 electrical, 5 plumbing, 5 HVAC, 3 general and 4
    // services.
    const Trade pattern[] = {Trade::Electrical, Trade::Plumbing, Trade::Hvac, Trade::Electrical, Trade::General,
                             Trade::Plumbing,   Trade::Hvac,     Trade::Services, Trade::Electrical, Trade::Services};
    for (std::size_t i = 0; i < count; ++i)
        trades.push_back(pattern[i % std::size(pattern)]);
    return trades;
}

// Appends `count` vendors and returns, for each trade, their positions in company.vendors in
// rising order. Positions are used because the vector may move its elements while it grows.
// Services vendors are left out of the result, and a trade without vendors has no entry.
std::map<Trade, std::vector<std::size_t>> addVendors(DemoCompany& company, Random& random, std::size_t count)
{
    std::map<Trade, std::vector<std::size_t>> byTrade;
    std::set<std::string> names, codes; // names without their "Inc." or "LLC", which tell no two apart
    std::set<int> numbers;
    for (Trade trade : vendorTrades(count)) {
        DemoVendor vendor;
        std::string bare;
        // Draws until the name fits and is new. It could not end once a trade had used up its
        // names, at most 64 stems times 7 words = 448 for Electrical, which is why
        // generateDemoCompany limits the vendor count.
        do {
            bare = std::string(random.pick(kStems)) + " " + random.pick(kTradeWords.at(trade));
            vendor.name = bare + random.pick(kSuffixes);
        } while (vendor.name.size() > 30 || !names.insert(bare).second);
        // Three vendors in four get a number as their code, the others letters from their name.
        if (random.chance(75)) {
            // Multiples of 5 from 100 to 20095, 4000 in all. The loop needs a free one among them,
            // so the vendor limit must stay well within that number.
            int number = 0;
            do
                number = 100 + 5 * static_cast<int>(random.below(4000));
            while (!numbers.insert(number).second);
            // Numeric codes go through the shared supplier formatting, and the result is what the
            // supplier rows copy later. Uniqueness is checked on the bare number before this.
            vendor.code = data::Formatsupplier(std::to_string(number));
        } else {
            vendor.code = letterCode(vendor.name, codes);
        }
        const Place& place = random.pick(kPlaces);
        vendor.street = std::to_string(100 + random.below(9800)) + " " + random.pick(kStreets);
        vendor.city = place.city;
        vendor.state = place.state;
        vendor.zip = std::to_string(place.zipBase + static_cast<int>(random.below(100)));
        vendor.phone = phone(random, place);
        // About 60 vendors in 100 have a fax number, drawn separately from the telephone number
        // and so usually different from it.
        vendor.fax = random.chance(60) ? phone(random, place) : std::string();
        vendor.contact = std::string(random.pick(kFirstNames)) + " " + random.pick(kLastNames);
        // 0, 1 or 2 percent for those who supply goods. Services vendors get 0 without a draw.
        vendor.discountPercent = trade == Trade::Services ? 0 : static_cast<double>(random.below(3));
        // Must come before the push_back below: the size at this moment is the position the vendor
        // is about to take.
        if (trade != Trade::Services)
            byTrade[trade].push_back(company.vendors.size());
        company.vendors.push_back(std::move(vendor));
    }
    return byTrade;
}

// ---------------------------------------------------------------- supplier items

// Each supplier writes its catalog numbers its own way, some with the initials of its name.
std::string catalogNumber(Random& random, const std::string& vendorName, int style)
{
    std::string initials;
    bool wordStart = true;
    for (char c : vendorName) {
        // Takes the first letter of the first two words that begin with one, so "Tarrow Electric
        // Supply" gives TE. An ampersand between words is passed over.
        if (wordStart && std::isalpha(static_cast<unsigned char>(c)) && initials.size() < 2)
            initials += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        wordStart = c == ' ';
    }
    char text[32];
    // With the initials TE the styles look like "TE-004211", "0042117" and "TE0042-17". The zero
    // padding gives all numbers of one supplier the same length.
    switch (style) {
    case 0: std::snprintf(text, sizeof text, "%s-%06u", initials.c_str(), static_cast<unsigned>(random.below(1000000))); break;
    case 1: std::snprintf(text, sizeof text, "%07u", static_cast<unsigned>(random.below(10000000))); break;
    default:
        std::snprintf(text, sizeof text, "%s%04u-%02u", initials.c_str(), static_cast<unsigned>(random.below(10000)),
                      static_cast<unsigned>(random.below(100)));
    }
    return text;
}

// Gives each item up to three suppliers and marks exactly one as preferred. It needs the items and
// vendors complete, and `byTrade` must hold positions in this company's vendor list.
void addSupplierItems(DemoCompany& company, Random& random, const std::map<Trade, std::vector<std::size_t>>& byTrade)
{
    // Items know only their class code, so this leads back to the trade. The lookup below uses
    // at() and throws for a class that is not in the plans.
    std::map<std::string, Trade> classTrade;
    for (const ClassPlan& plan : classPlans())
        classTrade[plan.code] = plan.trade;
    // Numbers already given out, by vendor position. Two suppliers may use the same catalog
    // number, but one supplier never uses a number for two items.
    std::map<std::size_t, std::set<std::string>> numbersOf;
    // Lets vendorsOf return a reference for a trade without vendors; a temporary list would be
    // gone by the time the caller read it.
    const std::vector<std::size_t> none;
    auto vendorsOf = [&](Trade trade) -> const std::vector<std::size_t>& {
        auto found = byTrade.find(trade);
        return found == byTrade.end() ? none : found->second;
    };
    for (const DemoItem& item : company.items) {
        // The trade's distributors and the general suppliers; the first few of each carry most items.
        std::vector<std::size_t> candidates = vendorsOf(classTrade.at(item.itemClass));
        const auto& general = vendorsOf(Trade::General);
        candidates.insert(candidates.end(), general.begin(), general.end());
        // Happens when there are very few vendors or none. The item stays in the company without a
        // supplier.
        if (candidates.empty())
            continue;
        // One supplier for half of the items, two for 35 in 100 and three for the remaining 15.
        // The second chance is drawn only when the first fails.
        std::size_t wanted = random.chance(50) ? 1 : random.chance(70) ? 2 : 3;
        std::set<std::size_t> chosen;
        // Draws may hit a vendor already chosen, which the set ignores, so the limit of 50 tries
        // is what guarantees an end. An item can therefore have fewer suppliers than wanted, but
        // at least one, as the first try always adds one.
        for (std::size_t tries = 0; chosen.size() < std::min(wanted, candidates.size()) && tries < 50; ++tries) {
            std::size_t pick = random.below(candidates.size());
            // Scaling one draw by a second pulls the result towards the front of the list. With 10
            // candidates, a pick of 6 and a second draw of 4 give 24 / 10 = 2. The general
            // suppliers stand at the end and so come up less often.
            chosen.insert(candidates[pick * random.below(candidates.size()) / candidates.size()]);
        }
        // The set runs in rising order of vendor position, so the preferred supplier is the chosen
        // one that was generated earliest, not the cheapest.
        bool first = true;
        for (std::size_t vendor : chosen) {
            const DemoVendor& supplier = company.vendors[vendor];
            // Follows from the vendor's position, so a supplier keeps one style of numbering for
            // all its items.
            int style = static_cast<int>(vendor % 3);
            std::string number;
            do
                number = catalogNumber(random, supplier.name, style);
            while (!numbersOf[vendor].insert(number).second);
            // Between 92 and 108 percent of the item's cost. Cost times percent is already in
            // cents, so rounding it leaves whole cents: 12.50 * 96 = 1200, which makes 12.00.
            double price = std::max(0.01, std::round(item.cost * (92 + static_cast<int>(random.below(17)))) / 100.0);
            company.supplierItems.push_back({item.code, supplier.code, number, price, first});
            first = false;
        }
    }
}

// ---------------------------------------------------------------- writing

Date date(Random& random)
{
    // Years 2023 and 2024. Days stop at 28 so that every month has them. The braces make the three
    // draws happen in the order written, year first.
    return {2023 + static_cast<int>(random.below(2)), 1 + static_cast<int>(random.below(12)),
            1 + static_cast<int>(random.below(28))};
}

// Uses no random values, so its place among the writers does not affect what the others produce.
void writeClasses(const DemoCompany& company, db::Table& classes)
{
    for (const DemoItemClass& itemClass : company.classes) {
        classes.append();
        classes.field("class").setString(itemClass.code);
        classes.field("description").setString(itemClass.description);
        classes.field("revaccount").setString(itemClass.revenueAccount);
        classes.field("costaccount").setString(itemClass.costAccount);
        classes.field("stockaccount").setString(itemClass.stockAccount);
        classes.field("taxgroup").setString("SALES");
        classes.post();
    }
}

// The order of the draws matters beyond this table: writeSupplierItems continues with the same
// generator, so one more draw here would change its dates and deliveries as well.
void writeItems(const DemoCompany& company, db::Table& items, Random& random)
{
    for (const DemoItem& item : company.items) {
        items.append();
        items.field("itemcode").setString(item.code);
        items.field("itemdescription").setString(item.description);
        items.field("class").setString(item.itemClass);
        // Drawn once and written to both date columns, so the two agree.
        Date received = date(random);
        items.field("lastreceiveddate").setDate(received);
        items.field("datestamp").setDate(received);
        // One of 15, 20, 25, 30 or 35.
        items.field("markup").setFloat(static_cast<double>(15 + 5 * random.below(5)));
        items.field("quantityonhand").setFloat(item.quantityOnHand);
        // About one item in ten has an order open, in multiples of 5 from 5 to 100. Non-stock
        // items can have one too.
        items.field("quantityonorder").setFloat(random.chance(10) ? static_cast<double>(5 * (1 + random.below(20))) : 0.0);
        items.field("binlocation").setString(item.binLocation);
        items.field("stockinguom").setString(item.unit);
        items.field("defaultpouom").setString(item.unit);
        items.field("costingmethod").setInteger(1);
        items.field("nonstockitem").setBoolean(item.nonStock);
        items.field("taxable").setBoolean(true);
        items.field("mostrecentcost").setFloat(item.cost);
        items.field("standardcost").setFloat(item.cost);
        // Worked out from the same cost and quantity as written above, so the three columns agree;
        // for non-stock items it is 0.
        items.field("valueonhand").setFloat(item.cost * item.quantityOnHand);
        items.post();
    }
}

void writeSupplierItems(const DemoCompany& company, db::Table& supplierItems, Random& random)
{
    // Raised before each use, so the first quote is Q4101 and no number is used twice in a run.
    int quotes = 4100;
    for (const DemoSupplierItem& row : company.supplierItems) {
        supplierItems.append();
        supplierItems.field("itemcode").setString(row.itemCode);
        supplierItems.field("supplier").setString(row.supplier);
        supplierItems.field("startdate").setDate(date(random));
        supplierItems.field("suppliersitemcode").setString(row.catalogNumber);
        supplierItems.field("preferred").setBoolean(row.preferred);
        // From 0 to 39. The two day columns below depend on it, so a row without deliveries shows
        // 0 days in both.
        int deliveries = static_cast<int>(random.below(40));
        // Drawn even when there were no deliveries, so the number of draws in this part is the
        // same for every row.
        int lastDays = 1 + static_cast<int>(random.below(10));
        supplierItems.field("nodeliveries").setInteger(deliveries);
        supplierItems.field("lastdeldays").setInteger(deliveries ? lastDays : 0);
        // A whole average of 1 to 8 days times the deliveries: 12 deliveries at 5 days give 60.
        // The last delivery's days are drawn separately and may lie above that average.
        supplierItems.field("totdeldays").setInteger(deliveries * (1 + static_cast<int>(random.below(8))));
        // Only preferred suppliers can have a contract, about one in five of them. The price and
        // the quote number are set together; on the other rows neither is set.
        if (row.preferred && random.chance(20)) {
            // 95 percent of the listed price, rounded to whole cents: 12.00 * 95 = 1140, which
            // makes 11.40.
            supplierItems.field("contractprice").setFloat(std::round(row.price * 95) / 100);
            supplierItems.field("quoteno").setString("Q" + std::to_string(++quotes));
        }
        supplierItems.field("mostrecentprice").setFloat(row.price);
        supplierItems.post();
    }
}

// Writes the vendors in the order they were generated, with the same code text that
// writeSupplierItems puts in its "supplier" column. It draws nothing at random.
void writeVendors(const DemoCompany& company, db::Table& master)
{
    for (const DemoVendor& vendor : company.vendors) {
        master.append();
        master.field("VENDOR").setString(vendor.code);
        master.field("VNAME").setString(vendor.name);
        master.field("VADDR1").setString(vendor.street);
        master.field("VCITY").setString(vendor.city);
        master.field("VSTATE").setString(vendor.state);
        master.field("VZIP").setString(vendor.zip);
        master.field("VPHONE").setString(vendor.phone);
        master.field("VFAX").setString(vendor.fax);
        master.field("VCNAME1").setString(vendor.contact);
        // The contact has no number of its own and gets the vendor's.
        master.field("VCTELE1").setString(vendor.phone);
        master.field("VDSCPCT").setFloat(vendor.discountPercent);
        // Set to 10 only together with a discount percentage, so a vendor without a discount has 0
        // in both columns.
        master.field("VDSCDAY").setInteger(vendor.discountPercent > 0 ? 10 : 0);
        master.field("VPMTDAY").setInteger(30);
        master.post();
    }
}

} // namespace

// Returns the same company for the same vendor count within one build and touches no database.
// With 0 vendors the classes and items are still there, but the vendors and supplier items are
// empty.
DemoCompany generateDemoCompany(std::size_t vendors)
{
    // The invented names give each trade a few hundred; past that the codes and names would repeat.
    if (vendors > kMostDemoVendors)
        throw Error("The demo company has names for at most " + std::to_string(kMostDemoVendors) + " vendors");
    DemoCompany company;
    // One generator for all three steps below, which must stay in this order: the last reads what
    // the first two have made.
    Random random(kSeed);
    addItems(company, random);
    auto byTrade = addVendors(company, random, vendors);
    addSupplierItems(company, random, byTrade);
    return company;
}

// Appends the company to tables in both databases without looking for rows already there. The two
// databases are committed one after the other, so an error in the inventory part comes when the
// vendors are already committed.
void writeDemoCompany(const DemoCompany& company, db::Database& inventory, db::Database& payables)
{
    // The fields the lists above do not hold (dates, quantities on order, deliveries) come from a
    // seed of their own, so they too are the same on every installation.
    Random random(kSeed + 1);
    {
        // The block ends this run and closes off its table before the inventory run starts. An
        // exception while the vendors are written passes over the commit and the whole inventory
        // part.
        db::LongRun run(payables);
        db::Table master(payables, data::vendorMasterTable().name);
        master.open();
        writeVendors(company, master);
        run.commit();
    }
    // One run covers the three inventory tables, with a single commit after the last row, so an
    // error in any of them leaves before the commit. The tables are declared after the run and are
    // therefore destroyed before it.
    db::LongRun run(inventory);
    db::Table classes(inventory, data::icclassTable().name);
    classes.open();
    writeClasses(company, classes);
    db::Table items(inventory, data::itmmastrTable().name);
    items.open();
    // Items come before supplier items for two reasons: the supplier rows name item codes, and
    // both draw from the same generator in this order.
    writeItems(company, items, random);
    db::Table supplierItems(inventory, data::icsuppitmsTable().name);
    supplierItems.open();
    writeSupplierItems(company, supplierItems, random);
    run.commit();
}

} // namespace pond::tools
