/*
 * Brings codes, descriptions, company names and units into common forms, so that texts written in
 * different ways can be compared piece by piece. Codes are cut into runs of letters and digits,
 * joined again and freed of leading zeros; company names start from the same runs. Descriptions
 * pass through a small tokenizer, whose output becomes sorted words and sorted numbers. The word
 * tables are written in capitals, so text has to be put in capitals before it is looked up.
 * Nothing is kept between calls except these constant tables.
 */
#include "linkwindows/suggest/MatchForms.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace pond::links {

namespace {

// These tests cover ASCII only and don't depend on the locale. Any other byte, accented letters
// included, counts as a separator.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAlnum(char c) { return isDigit(c) || isLetter(c); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The runs of letters and digits of a code, in capitals; anything else separates them.
std::vector<std::string> codeSegments(std::string_view code)
{
    std::vector<std::string> segments;
    std::string current;
    for (char c : code) {
        if (isAlnum(c)) {
            current += upper(c);
        } else if (!current.empty()) {
            segments.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is cleared before the next run
            // is collected.
            current.clear();
        }
    }
    if (!current.empty())
        segments.push_back(std::move(current));
    return segments;
}

// Leading zeros of each run of digits dropped, a run of zeros kept as one zero.
std::string withoutLeadingZeros(std::string_view letters)
{
    std::string out;
    for (size_t i = 0; i < letters.size(); ++i) {
        const char c = letters[i];
        // Only a zero that begins a run of digits is dropped, so "100" keeps its zeros. "00A0B007"
        // becomes "0A0B7": the first two runs are all zeros and keep one each, the last loses two.
        const bool runStart = isDigit(c) && (i == 0 || !isDigit(letters[i - 1]));
        if (runStart && c == '0') {
            size_t end = i;
            while (end + 1 < letters.size() && letters[end + 1] == '0')
                ++end;
            if (end + 1 >= letters.size() || !isDigit(letters[end + 1]))
                out += '0';
            i = end;
            continue;
        }
        out += c;
    }
    return out;
}

// The segments from `from` to `to` as one code: joined first, so that punctuation never decides
// where a run of digits begins, then without leading zeros.
std::string joinedNormal(const std::vector<std::string>& segments, size_t from, size_t to)
{
    // "10-05" joins to "1005" and so equals a code written without the dash. Dropping zeros
    // segment by segment would give "105" instead.
    std::string joined;
    for (size_t i = from; i < to; ++i)
        joined += segments[i];
    return withoutLeadingZeros(joined);
}

// The words a pack size or a packing is written with at the end of a code.
bool packWord(std::string_view word)
{
    static const std::unordered_set<std::string_view> words{"BX",  "BOX", "BXS", "PK",  "PKG", "PAK", "CS", "CTN",
                                                            "CT",  "EA",  "RL",  "BG",  "BAG", "DZ", "BDL", "BNDL",
                                                            "BULK", "CASE", "PACK", "JAR", "SET"};
    return words.count(word) != 0;
}

bool hasDigit(std::string_view text) { return std::any_of(text.begin(), text.end(), isDigit); }
bool allLetters(std::string_view text) { return std::all_of(text.begin(), text.end(), isLetter); }

// Below this length a shortened code would fit too many unrelated ones.
constexpr size_t kShortestStrippedCode = 4;

} // namespace

// "ab-0012 c" gives "AB12C". A code without letters or digits gives an empty string.
std::string normalCode(std::string_view code)
{
    const std::vector<std::string> segments = codeSegments(code);
    return joinedNormal(segments, 0, segments.size());
}

// Returns the other readings of a code once a likely prefix or pack suffix is cut off, without the
// full form that normalCode gives. "GE-97619-BX" yields "GE97619" by its suffix and "97619BX" by
// its prefix.
std::vector<std::string> codesWithoutAffix(std::string_view code)
{
    const std::vector<std::string> segments = codeSegments(code);
    const std::string whole = joinedNormal(segments, 0, segments.size());
    std::vector<std::string> forms;
    // A form is kept if it is long enough, has a digit, differs from the whole code and isn't
    // listed yet. The digit test stops a bare word from passing as a code.
    auto add = [&](std::string form) {
        if (form.size() >= kShortestStrippedCode && hasDigit(form) && form != whole &&
            std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(std::move(form));
    };
    if (segments.size() >= 2) {
        // A pack suffix: "-BX", "/10", "-100".
        const std::string& last = segments.back();
        // Any last segment of up to three characters may be a pack size, so "97619-100" also
        // yields "97619". Longer ones must be known pack words.
        if (last.size() <= 3 || packWord(last))
            add(joinedNormal(segments, 0, segments.size() - 1));
        // Short letter prefixes, one after the other: "GE-", "T&B ".
        for (size_t first = 1; first < segments.size() && segments[first - 1].size() <= 3 &&
                               allLetters(segments[first - 1]);
             ++first)
            add(joinedNormal(segments, first, segments.size()));
    }
    // A packing written on without a separator, after the number: "97619BX".
    for (size_t length = 2; length <= 4 && length < whole.size(); ++length) {
        // Lengths two to four cover the words in packWord. The digit in front shows that the tail
        // is a word of its own: "1234CTN" yields "1234", while the "SET" in "12SUNSET" stays.
        const std::string_view tail = std::string_view(whole).substr(whole.size() - length);
        if (packWord(tail) && isDigit(whole[whole.size() - length - 1]))
            add(whole.substr(0, whole.size() - length));
    }
    return forms;
}

// True if one changed, added or missing character, or one swap of neighbours, turns one text into
// the other. Equal texts give false, so an exact match has to be tested separately.
bool oneCharacterApart(std::string_view a, std::string_view b)
{
    // From here on a is the shorter text, so the last case only has to try a character put into b.
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1)
        return false;
    size_t front = 0;
    while (front < a.size() && a[front] == b[front])
        ++front;
    if (a.size() == b.size()) {
        if (front == a.size())
            return false; // the same text
        // "1234" and "1254" first differ at index 2, and the rest, "4", is equal.
        if (a.substr(front + 1) == b.substr(front + 1))
            return true; // one changed
        // "1234" and "1324" differ at index 1, where the two pairs cross over and "4" remains. The
        // length test comes first, since it keeps the indexes and substr within the text.
        return front + 1 < a.size() && a[front] == b[front + 1] && a[front + 1] == b[front] &&
               a.substr(front + 2) == b.substr(front + 2); // two neighbours swapped
    }
    // For "1234" and "12534" both remainders are "34". If a is the whole start of b, both are
    // empty and the result is true.
    return a.substr(front) == b.substr(front + 1); // one put in
}

namespace {

// Abbreviations as catalogs and host files write them, and the word they stand for.
const std::unordered_map<std::string_view, std::string_view>& descriptionWords()
{
    // Looked up once per word, so a value must be the final form and not another abbreviation. It
    // must also be a word that singular() leaves alone, or the full spelling would no longer meet
    // its abbreviation.
    static const std::unordered_map<std::string_view, std::string_view> words{
        {"SQ", "SQUARE"},      {"SQR", "SQUARE"},      {"SQU", "SQUARE"},     {"DP", "DEEP"},
        {"DPTH", "DEEP"},      {"DEPTH", "DEEP"},      {"RND", "ROUND"},      {"RD", "ROUND"},
        {"OCT", "OCTAGON"},    {"OCTAGONAL", "OCTAGON"}, {"GALV", "GALVANIZED"}, {"GALVANISED", "GALVANIZED"},
        {"STL", "STEEL"},      {"SS", "STAINLESS"},    {"SST", "STAINLESS"},  {"ALUM", "ALUMINUM"},
        {"AL", "ALUMINUM"},    {"ALUMINIUM", "ALUMINUM"}, {"CU", "COPPER"},    {"BX", "BOX"},
        {"KO", "KNOCKOUT"},    {"CONN", "CONNECTOR"},  {"CONNR", "CONNECTOR"}, {"CPLG", "COUPLING"},
        {"COUP", "COUPLING"},  {"ELL", "ELBOW"},       {"ELB", "ELBOW"},      {"ADPT", "ADAPTER"},
        {"ADAPT", "ADAPTER"},  {"ADAPTOR", "ADAPTER"}, {"BRKT", "BRACKET"},   {"CVR", "COVER"},
        {"PLT", "PLATE"},      {"LG", "LONG"},         {"WD", "WIDE"},        {"DIA", "DIAMETER"},
        {"GA", "GAUGE"},       {"GAGE", "GAUGE"},      {"THD", "THREAD"},     {"THRD", "THREAD"},
        {"BLK", "BLACK"},      {"WHT", "WHITE"},       {"GRY", "GRAY"},       {"GREY", "GRAY"},
        {"PK", "PACK"},        {"PKG", "PACK"},        {"EA", "EACH"},        {"FOOT", "FT"},
        {"FEET", "FT"},        {"ASSY", "ASSEMBLY"},   {"RECPT", "RECEPTACLE"}, {"RECEP", "RECEPTACLE"},
        {"SW", "SWITCH"},      {"GRND", "GROUND"},     {"GND", "GROUND"},     {"INSUL", "INSULATED"},
        {"FLEX", "FLEXIBLE"},  {"STR", "STRAIGHT"},    {"RGD", "RIGID"},      {"EXT", "EXTENSION"},
        {"HD", "HEAVY"},       {"CPLR", "COUPLER"},    {"VLV", "VALVE"},      {"FTG", "FITTING"},
        {"MALE", "MALE"},      {"FEM", "FEMALE"},      {"THREADED", "THREAD"}, {"UNIV", "UNIVERSAL"},
    };
    return words;
}

// Words that say nothing about which item it is; "IN" since an inch mark is left off as often as not.
bool fillerWord(std::string_view word)
{
    // "X" is here because it stands between sizes, as in "4 X 2". The test runs after
    // abbreviations have been replaced.
    static const std::unordered_set<std::string_view> words{"X", "W", "WITH", "AND", "FOR", "THE", "OF",
                                                            "A", "TO", "IN", "INCH", "INCHES", "ON"};
    return words.count(word) != 0;
}

std::string singular(std::string word)
{
    // "BOXES" and "SWITCHES" lose "ES". "PLATES" has a T before it, so it falls through to the
    // next rule and becomes "PLATE".
    if (word.size() > 4 && word.compare(word.size() - 2, 2, "ES") == 0) {
        const char before = word[word.size() - 3];
        if (before == 'X' || before == 'H' || before == 'S')
            return word.substr(0, word.size() - 2);
    }
    // The length test spares short words such as "GAS", and the double S spares "BRASS".
    if (word.size() > 3 && word.back() == 'S' && word[word.size() - 2] != 'S')
        word.pop_back();
    return word;
}

std::string numberText(double value)
{
    char buffer[48];
    // Four decimals give a fraction and its usual decimal spelling one text: 1/64 is 0.015625 and
    // prints as "0.0156". The point is always printed, so cutting zeros stops there: 100 goes from
    // "100.0000" to "100." and then "100".
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string text = buffer;
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// A piece of a description. spaceBefore is kept because spacing decides whether numbers belong
// together, as in "1 1/2".
struct Lexeme {
    enum Kind { Number, Word, Slash, Dash, Inch, Foot } kind;
    std::string text;       // the digits (with a point) of a number, the letters of a word
    bool spaceBefore = false;
};

std::vector<Lexeme> lexemes(std::string_view text)
{
    std::vector<Lexeme> out;
    bool space = false;
    for (size_t i = 0; i < text.size();) {
        const char c = upper(text[i]);
        if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
            size_t end = i;
            bool point = false;
            // A point belongs to the number only if a digit follows and there was none before:
            // "4." reads as 4, and "1.2.3" as "1.2" and ".3".
            while (end < text.size() && (isDigit(text[end]) || (text[end] == '.' && !point && end + 1 < text.size() &&
                                                                  isDigit(text[end + 1])))) {
                point = point || text[end] == '.';
                ++end;
            }
            out.push_back({Lexeme::Number, std::string(text.substr(i, end - i)), space});
            i = end;
        } else if (isLetter(c)) {
            size_t end = i;
            std::string word;
            while (end < text.size() && isLetter(text[end]))
                word += upper(text[end++]);
            out.push_back({Lexeme::Word, std::move(word), space});
            i = end;
        } else {
            if (c == '/')
                out.push_back({Lexeme::Slash, {}, space});
            else if (c == '-')
                out.push_back({Lexeme::Dash, {}, space});
            else if (c == '"')
                out.push_back({Lexeme::Inch, {}, space});
            else if (c == '\'')
                out.push_back({Lexeme::Foot, {}, space});
            ++i;
            // The flag applies to the next lexeme. Other characters clear it, and those without a
            // kind of their own leave no lexeme behind.
            space = c == ' ' || c == '\t' || c == ',';
            continue;
        }
        space = false;
    }
    return out;
}

// A double holds any decimal number of up to 15 digits without loss, so different texts of this
// length don't merge into one value.
constexpr size_t kLongestExactNumber = 15;

double numberValue(const std::string& digits) { return std::strtod(digits.c_str(), nullptr); }

bool properFraction(const std::string& numerator, const std::string& denominator, double& value)
{
    if (numerator.find('.') != std::string::npos || denominator.find('.') != std::string::npos ||
        numerator.size() > kLongestExactNumber || denominator.size() > kLongestExactNumber)
        return false;
    const double n = numberValue(numerator), d = numberValue(denominator);
    // Only the binary fractions used for sizes count: "3/4" is 0.75, while "120/240" stays two
    // numbers. They are exact in a double, so the sums made from them are too.
    static constexpr std::array<double, 6> denominators{2, 4, 8, 16, 32, 64};
    if (n <= 0 || n >= d || std::find(denominators.begin(), denominators.end(), d) == denominators.end())
        return false;
    value = n / d;
    return true;
}

} // namespace

// `4" SQ BOX 1-1/2 DP` becomes the words BOX, DEEP, SQUARE and the numbers "1.5", "4". The order
// in which a description names things no longer matters afterwards.
DescriptionForm descriptionForm(std::string_view description)
{
    const std::vector<Lexeme> lex = lexemes(description);
    DescriptionForm form;
    auto fractionAt = [&](size_t i, double& value) {
        // The bounds test comes first, so callers may pass an index past the end. A space before
        // the slash or the denominator means it isn't read as a fraction.
        return i + 2 < lex.size() && lex[i].kind == Lexeme::Number && lex[i + 1].kind == Lexeme::Slash &&
               !lex[i + 1].spaceBefore && lex[i + 2].kind == Lexeme::Number && !lex[i + 2].spaceBefore &&
               properFraction(lex[i].text, lex[i + 2].text, value);
    };
    for (size_t i = 0; i < lex.size(); ++i) {
        const Lexeme& l = lex[i];
        if (l.kind == Lexeme::Word) {
            // The plural goes first, so the table needs one entry per abbreviation: "CPLGS"
            // becomes "CPLG" and then "COUPLING".
            std::string word = singular(l.text);
            const auto& words = descriptionWords();
            if (auto found = words.find(word); found != words.end())
                word = found->second;
            else if (auto plain = words.find(l.text); plain != words.end())
                word = plain->second;
            if (!fillerWord(word))
                form.words.push_back(std::move(word));
            continue;
        }
        // The number itself was stored on an earlier pass, so 10' and "10 FT" both give the number
        // 10 and the word FT.
        if (l.kind == Lexeme::Foot && i > 0 && lex[i - 1].kind == Lexeme::Number) {
            form.words.push_back("FT");
            continue;
        }
        // Inch marks, and slashes and dashes that joined no number, are dropped here.
        if (l.kind != Lexeme::Number)
            continue;
        double value = 0;
        if (fractionAt(i, value)) { // "3/4"
            form.numbers.push_back(numberText(value));
            // Together with the loop's own step this passes the three lexemes of the fraction.
            i += 2;
            continue;
        }
        // A number beyond a double's exact digits stays as written, without its leading zeros.
        if (l.text.size() > kLongestExactNumber) {
            // If every character is a zero, the search finds nothing and min picks the last one,
            // which leaves a single "0".
            const size_t first = std::min(l.text.find_first_not_of('0'), l.text.size() - 1);
            form.numbers.push_back(l.text.substr(first));
            continue;
        }
        value = numberValue(l.text);
        // A whole number and a fraction: "1-1/2", "1 1/2".
        double fraction = 0;
        const bool integer = l.text.find('.') == std::string::npos;
        // No space may stand before the dash or the numerator, so "1 - 1/2" stays 1 and 0.5. A
        // match spans five lexemes: four skipped here and one by the loop.
        if (integer && i + 1 < lex.size() && lex[i + 1].kind == Lexeme::Dash && !lex[i + 1].spaceBefore &&
            fractionAt(i + 2, fraction) && !lex[i + 2].spaceBefore) {
            form.numbers.push_back(numberText(value + fraction));
            i += 4;
            continue;
        }
        // Here the space is required, since it is what separates the whole number from the
        // numerator. "1 1/2" gives "1.5".
        if (integer && fractionAt(i + 1, fraction) && lex[i + 1].spaceBefore) {
            form.numbers.push_back(numberText(value + fraction));
            i += 3;
            continue;
        }
        form.numbers.push_back(numberText(value));
    }
    std::sort(form.words.begin(), form.words.end());
    // Repeated words are merged, but repeated numbers stay: "4 X 4" has two sizes and must differ
    // from a lone "4". Numbers sort as text, "10" before "4", which is enough to compare two
    // lists.
    form.words.erase(std::unique(form.words.begin(), form.words.end()), form.words.end());
    std::sort(form.numbers.begin(), form.numbers.end());
    return form;
}

bool sizesDisagree(const DescriptionForm& a, const DescriptionForm& b)
{
    // A description without numbers disagrees with nothing. Otherwise the whole lists must be
    // equal, so "4 X 2" disagrees with "4".
    return !a.numbers.empty() && !b.numbers.empty() && a.numbers != b.numbers;
}

// "North Elec. Supply Co." gives NORTH, ELECTRIC, SUPPLY. Unlike in descriptionForm, order and
// repeats are kept. A name made up of legal words alone gives an empty list.
std::vector<std::string> companyNameWords(std::string_view name)
{
    static const std::unordered_set<std::string_view> legal{
        "INC", "INCORPORATED", "LLC", "LTD", "LIMITED", "CO", "COMPANY", "CORP", "CORPORATION", "THE", "AND",
        "OF", "LP", "LLP", "PLC", "GMBH", "SA", "AG", "NV", "BV", "PTY", "ENTERPRISES", "GROUP", "HOLDINGS"};
    static const std::unordered_map<std::string_view, std::string_view> abbreviations{
        {"ELEC", "ELECTRIC"},       {"ELECT", "ELECTRIC"},          {"ELECTR", "ELECTRIC"},
        {"ELECTRICAL", "ELECTRIC"}, {"SUPP", "SUPPLY"},             {"SPLY", "SUPPLY"},
        {"SUP", "SUPPLY"},          {"SUPPLIES", "SUPPLY"},         {"MFG", "MANUFACTURING"},
        {"MANUF", "MANUFACTURING"}, {"MFR", "MANUFACTURING"},       {"DIST", "DISTRIBUTION"},
        {"DISTRIB", "DISTRIBUTION"}, {"DISTRIBUTORS", "DISTRIBUTION"}, {"DISTRIBUTING", "DISTRIBUTION"},
        {"IND", "INDUSTRIES"},      {"INDS", "INDUSTRIES"},         {"INDUSTRIAL", "INDUSTRIES"},
        {"INTL", "INTERNATIONAL"},  {"NATL", "NATIONAL"},           {"PROD", "PRODUCTS"},
        {"PRODS", "PRODUCTS"},      {"SYS", "SYSTEMS"},             {"TECH", "TECHNOLOGIES"},
        {"AMER", "AMERICAN"},       {"BROS", "BROTHERS"},           {"ASSOC", "ASSOCIATES"},
        {"SVC", "SERVICES"},        {"SVCS", "SERVICES"},           {"EQUIP", "EQUIPMENT"},
        {"PLBG", "PLUMBING"},       {"HTG", "HEATING"},             {"MECH", "MECHANICAL"},
        {"LTG", "LIGHTING"},        {"WHSE", "WAREHOUSE"},          {"WHLSE", "WHOLESALE"},
        {"SLS", "SALES"},           {"CTR", "CENTER"},              {"CNTR", "CENTER"},
        {"MAT", "MATERIALS"},       {"MATLS", "MATERIALS"},         {"ENGR", "ENGINEERING"}};
    std::vector<std::string> words;
    for (std::string& segment : codeSegments(name)) {
        if (legal.count(segment))
            continue;
        if (auto found = abbreviations.find(segment); found != abbreviations.end())
            segment = found->second;
        words.push_back(std::move(segment));
    }
    return words;
}

// Returns 1 for the same unit, -1 for different ones and 0 if either is empty or not in the table,
// so an unknown unit counts neither for nor against a match.
int unitsAgree(std::string_view catalogUnit, std::string_view hostUnit)
{
    auto kind = [](std::string_view unit) -> char {
        // Punctuation and blanks are left out first, so "ea." is found as "EA".
        std::string u;
        for (char c : unit)
            if (isAlnum(c))
                u += upper(c);
        static const std::unordered_map<std::string_view, char> units{
            {"E", 'E'},   {"EA", 'E'}, {"EACH", 'E'}, {"PC", 'E'},    {"PCS", 'E'},   {"PIECE", 'E'},
            {"C", 'C'},   {"100", 'C'}, {"CWT", 'C'}, {"HUNDRED", 'C'}, {"M", 'M'}, {"1000", 'M'},
            {"MTH", 'M'}, {"THOUSAND", 'M'}};
        auto found = units.find(u);
        return found == units.end() ? '\0' : found->second;
    };
    const char catalog = kind(catalogUnit), host = kind(hostUnit);
    if (!catalog || !host)
        return 0;
    return catalog == host ? 1 : -1;
}

} // namespace pond::links
