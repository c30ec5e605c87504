/*
 * Reads the three text files of a dictionary folder and builds checked definitions of tables,
 * fields and indexes from them. Loading finds each file in the folder, reads it whole and hands
 * the texts to the parser, which cuts them into numbered lines of words and adds what each line
 * declares to one shared vector of tables. The order is fixed: fields attach to tables already
 * read, and indexes refer to fields by position. The first line that breaks a rule throws, so a
 * caller gets a complete dictionary or none. Later lookups are linear searches that ignore letter
 * case.
 */
#include "platform/db/Dictionary.h"

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace pond::db {

namespace {

// A line that holds words, with its number counted from 1 in the source text. In what splitLines
// returns, words is never empty, so words[0] can be read without a check.
struct Line {
    int number = 0;
    std::vector<std::string> words;
};

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    int number = 0;
    size_t start = 0;
    // With <=, an empty text, or the empty piece after a final newline, passes through as one more
    // line without words and is dropped below. The last round sets start to text.size() + 1, which
    // ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(start, end - start);
        // Counted before blank and comment lines are dropped, so that error messages point at the
        // line an editor shows.
        ++number;
        // A # starts a comment anywhere, even inside a word: "Orders orders.dat#old" leaves two
        // words.
        if (auto hash = raw.find('#'); hash != std::string_view::npos)
            raw = raw.substr(0, hash);
        Line line{number, {}};
        size_t i = 0;
        while (i < raw.size()) {
            // The cast is needed because isspace is undefined for negative values, which bytes
            // above 127 are where char is signed. A carriage return counts as space, so Windows
            // line ends do not stick to the last word.
            while (i < raw.size() && std::isspace(static_cast<unsigned char>(raw[i])))
                ++i;
            size_t wordStart = i;
            while (i < raw.size() && !std::isspace(static_cast<unsigned char>(raw[i])))
                ++i;
            // Trailing blanks leave i equal to wordStart. Without this test they would add an
            // empty word and upset the word counts the parser checks.
            if (i > wordStart)
                line.words.emplace_back(raw.substr(wordStart, i - wordStart));
        }
        if (!line.words.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string lower(std::string_view text) { return lowerCase(text); }

// Windows opens a device for these names, whatever the folder and extension.
bool isDeviceName(std::string_view name) {
    // Only the part before the first dot counts, so "con.tar.dat" gives "con". Without a dot the
    // whole name is the stem.
    std::string stem = lowerCase(name.substr(0, name.find('.')));
    for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (stem == device)
            return true;
    // Exactly four characters: com1 and lpt9 match, com and com10 do not. The size is tested
    // first, which keeps stem[3] in range.
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
           stem[3] <= '9';
}

// A name that stands for one file in the data folder on every system: no folders, no device, no
// trailing dot (which Windows drops, making it another file's name).
bool isPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.' || name.back() == '.')
        return false;
    // Slashes, backslashes and colons are not on this list, so a name cannot lead to another
    // folder or drive.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            return false;
    return !isDeviceName(name);
}

// Every data file keeps the row's own number under these names: a field of such a name would stand
// in for it, and a post to one row would change every row with the same field value.
bool isRowNumberName(std::string_view name) {
    for (const char* reserved : {"rowid", "oid", "_rowid_"})
        if (equalsIgnoringCase(name, reserved))
            return true;
    return false;
}

// SQLite keeps names beginning so for its own tables.
bool isEngineName(std::string_view name) { return lowerCase(name.substr(0, 7)) == "sqlite_"; }

std::optional<int> parseNumber(std::string_view text) { return parseWholeNumber<int>(text); }

// Fills the caller's table list in three passes: readFiles, then readFields, then readIndexes. The
// object itself keeps just the origin text for messages; what one pass hands to the next lies in
// that list.
class Parser {
public:
    explicit Parser(std::string origin) : origin_(std::move(origin)) {}

    [[noreturn]] void fail(const char* file, int line, const std::string& what) const {
        throw Error("Dictionary " + origin_ + ", " + file + " line " + std::to_string(line) + ": " + what);
    }

    void readFiles(std::string_view text, std::vector<TableDef>& tables) {
        for (const Line& line : splitLines(text)) {
            if (line.words.size() != 2)
                fail("FILE.DDF", line.number, "expected a table name and a file name");
            const std::string& name = line.words[0];
            if (!isPlainIdentifier(name) || isEngineName(name))
                fail("FILE.DDF", line.number, "\"" + name + "\" is not a valid table name");
            if (!isPlainFileName(line.words[1]))
                fail("FILE.DDF", line.number, "\"" + line.words[1] + "\" is not a plain file name");
            // Names clash without regard to case, as lookups do; a second "ORDERS" beside "Orders"
            // could never be found.
            for (const TableDef& t : tables)
                if (equalsIgnoringCase(t.name, name))
                    fail("FILE.DDF", line.number, "table " + name + " is declared twice");
            tables.push_back(TableDef{name, line.words[1], {}, {}});
        }
    }

    void readFields(std::string_view text, std::vector<TableDef>& tables) {
        for (const Line& line : splitLines(text)) {
            if (line.words.size() < 3 || line.words.size() > 4)
                fail("FIELD.DDF", line.number, "expected table, field, type and an optional \"required\"");
            // The reference stays valid for the whole line, because this pass adds fields but no
            // tables.
            TableDef& table = tableOf(tables, "FIELD.DDF", line);
            FieldDef field;
            field.name = line.words[1];
            if (!isPlainIdentifier(field.name))
                fail("FIELD.DDF", line.number, "\"" + field.name + "\" is not a valid field name");
            if (isRowNumberName(field.name))
                fail("FIELD.DDF", line.number, "\"" + field.name + "\" is the name of the row number every data file keeps");
            // This tests whether a position was found, not its value, so a clash with the first
            // field, at position 0, counts too.
            if (table.fieldIndex(field.name))
                fail("FIELD.DDF", line.number, "field " + field.name + " is declared twice");
            readType(line, field);
            if (line.words.size() == 4) {
                if (lower(line.words[3]) != "required")
                    fail("FIELD.DDF", line.number, "expected \"required\" instead of \"" + line.words[3] + "\"");
                field.required = true;
            }
            // Line order becomes field order, and with it the positions that index segments store.
            table.fields.push_back(std::move(field));
        }
    }

    void readIndexes(std::string_view text, std::vector<TableDef>& tables) {
        for (const Line& line : splitLines(text)) {
            if (line.words.size() < 5)
                fail("INDEX.DDF", line.number,
                     "expected table, index, unique or duplicates, case or nocase, and the segment fields");
            TableDef& table = tableOf(tables, "INDEX.DDF", line);
            IndexDef index;
            index.name = line.words[1];
            if (!isPlainIdentifier(index.name))
                fail("INDEX.DDF", line.number, "\"" + index.name + "\" is not a valid index name");
            if (table.findIndex(index.name))
                fail("INDEX.DDF", line.number, "index " + index.name + " is declared twice");
            std::string uniqueness = lower(line.words[2]);
            if (uniqueness != "unique" && uniqueness != "duplicates")
                fail("INDEX.DDF", line.number, "expected \"unique\" or \"duplicates\"");
            index.unique = uniqueness == "unique";
            std::string caseRule = lower(line.words[3]);
            if (caseRule != "case" && caseRule != "nocase")
                fail("INDEX.DDF", line.number, "expected \"case\" or \"nocase\"");
            index.ignoreCase = caseRule == "nocase";
            for (size_t i = 4; i < line.words.size(); ++i) {
                // Segments hold positions, not names, so the fields must be complete before this
                // pass and keep their order after it. With fields Id, Name and Day, the words "Day
                // Id" become 2, 0.
                auto position = table.fieldIndex(line.words[i]);
                if (!position)
                    fail("INDEX.DDF", line.number, "table " + table.name + " has no field " + line.words[i]);
                index.segments.push_back(*position);
            }
            table.indexes.push_back(std::move(index));
        }
    }

private:
    // Returns the table itself, not a copy, so that callers add fields and indexes in place. The
    // last line needs no return value because fail never returns.
    TableDef& tableOf(std::vector<TableDef>& tables, const char* file, const Line& line) {
        for (TableDef& t : tables)
            if (equalsIgnoringCase(t.name, line.words[0]))
                return t;
        fail(file, line.number, "table " + line.words[0] + " is not declared in FILE.DDF");
    }

    void readType(const Line& line, FieldDef& field) {
        std::string type = lower(line.words[2]);
        std::string argument;
        if (auto open = type.find('('); open != std::string::npos) {
            if (type.back() != ')')
                fail("FIELD.DDF", line.number, "unclosed size in \"" + line.words[2] + "\"");
            // "string(12)" has its bracket at 6 and is 10 long, so 10 - 6 - 2 = 2 characters from
            // 7 give "12", and the type shrinks to "string". The check for a closing bracket also
            // keeps this length from going below zero.
            argument = type.substr(open + 1, type.size() - open - 2);
            type.resize(open);
        }
        static const std::pair<const char*, FieldType> plainTypes[] = {
            {"integer", FieldType::Integer}, {"smallint", FieldType::SmallInt}, {"word", FieldType::Word},
            {"float", FieldType::Float},     {"logical", FieldType::Logical},   {"date", FieldType::Date},
            {"time", FieldType::Time}};
        if (type == "string") {
            auto size = parseNumber(argument);
            if (!size || *size < 1 || *size > 4096)
                fail("FIELD.DDF", line.number, "a string needs a size from 1 to 4096, as in string(12)");
            field.type = FieldType::String;
            field.size = *size;
            return;
        }
        if (type == "decimal") {
            auto dot = argument.find('.');
            // In "15.4" the dot splits 15 digits from a scale of 4. Without a dot the whole
            // argument is the digit count and the scale is 0, so decimal(8) holds whole numbers.
            auto digits = parseNumber(std::string_view(argument).substr(0, dot));
            auto scale = dot == std::string::npos ? std::optional<int>(0)
                                                  : parseNumber(std::string_view(argument).substr(dot + 1));
            // The scale may equal the digits: decimal(4.4) leaves nothing but a zero before the
            // point. Decimals are stored as double, which keeps 15 significant decimal digits.
            if (!digits || !scale || *digits < 1 || *digits > 15 || *scale < 0 || *scale > *digits)
                fail("FIELD.DDF", line.number, "a decimal needs digits up to 15 and the digits after the point, "
                                               "as in decimal(15.4)");
            field.type = FieldType::Decimal;
            field.size = *digits;
            field.scale = *scale;
            return;
        }
        // A size on one of these types, as in integer(4), matches no entry and ends in the unknown
        // type error.
        for (auto [word, kind] : plainTypes)
            if (type == word && argument.empty()) {
                field.type = kind;
                return;
            }
        fail("FIELD.DDF", line.number, "unknown field type \"" + line.words[2] + "\"");
    }

    std::string origin_;
};

// Looks through the folder's listing because a case-sensitive file system would not open
// "file.ddf" under the name "FILE.DDF". Gives nothing both when no name matches and when the file
// cannot be opened.
std::optional<std::string> readWhole(const std::filesystem::path& folder, const std::string& upperName) {
    std::error_code error;
    std::filesystem::path found;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (equalsIgnoringCase(entry.path().filename().string(), upperName)) {
            found = entry.path();
            break;
        }
    if (found.empty())
        return std::nullopt;
    std::ifstream in(found, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    // An empty file gives an empty string, not a missing one, so an INDEX.DDF without content is
    // accepted and declares no indexes.
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The parser passes table, field and index names through here before keeping them, so none of them
// holds a quote, blank or dot.
bool isPlainIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_')
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$')
            return false;
    return true;
}

std::optional<int> TableDef::fieldIndex(std::string_view fieldName) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (equalsIgnoringCase(fields[i].name, fieldName))
            return static_cast<int>(i);
    return std::nullopt;
}

// The pointer leads into indexes, so adding an index can leave it dangling.
const IndexDef* TableDef::findIndex(std::string_view indexName) const {
    for (const IndexDef& index : indexes)
        if (equalsIgnoringCase(index.name, indexName))
            return &index;
    return nullptr;
}

Dictionary Dictionary::load(const std::filesystem::path& folder) {
    std::error_code error;
    // With an error code, a folder that cannot be examined counts as no directory and gets this
    // message instead of a filesystem exception.
    if (!std::filesystem::is_directory(folder, error))
        throw Error("Dictionary folder " + ansiText(folder) + " does not exist");
    std::string texts[3];
    const char* names[3] = {"FILE.DDF", "FIELD.DDF", "INDEX.DDF"};
    for (int i = 0; i < 3; ++i) {
        auto text = readWhole(folder, names[i]);
        if (!text)
            throw Error("Dictionary folder " + ansiText(folder) + " has no " + names[i]);
        texts[i] = std::move(*text);
    }
    return parse(texts[0], texts[1], texts[2], ansiText(folder));
}

// Works on texts alone, without touching the disk; origin serves as the name in error messages.
Dictionary Dictionary::parse(std::string_view fileDdf, std::string_view fieldDdf, std::string_view indexDdf,
                             const std::string& origin) {
    Dictionary dictionary;
    dictionary.origin_ = origin;
    Parser parser(origin);
    parser.readFiles(fileDdf, dictionary.tables_);
    parser.readFields(fieldDdf, dictionary.tables_);
    parser.readIndexes(indexDdf, dictionary.tables_);
    // Can be checked only after all lines are read. A table without indexes passes.
    for (const TableDef& table : dictionary.tables_)
        if (table.fields.empty())
            throw Error("Dictionary " + origin + ": FIELD.DDF declares no fields for table " + table.name);
    return dictionary;
}

// The reference leads into this dictionary and must not outlive it.
const TableDef& Dictionary::table(std::string_view tableName) const {
    for (const TableDef& t : tables_)
        if (equalsIgnoringCase(t.name, tableName))
            return t;
    throw Error("Dictionary " + origin_ + " does not declare table " + std::string(tableName));
}

} // namespace pond::db
