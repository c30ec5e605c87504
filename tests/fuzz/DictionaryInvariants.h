/*
 * Turns one fuzz input into a verdict on the dictionary parser, as a text that stays empty while
 * all is well. dictionaryInputViolation splits the input into three texts, parses them under a
 * fixed origin name and then takes one of two paths: a parsed dictionary has its tables, fields
 * and indexes walked, while a pond::Error has its message checked against the same texts. The
 * first breach found ends the check. The split texts are views, so the input must outlive the
 * whole call.
 */
#pragma once
// What must hold for any dictionary folder whatever, checked by the dictionary fuzzer and by the
// replay of its corpus: the three files either make a dictionary every part of which the database
// layer can use as it stands, or one pond::Error that names the folder, the file and the line.
#include "platform/core/Errors.h"
#include "platform/db/Dictionary.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

namespace pond::db::fuzz {

// One input holds the three files, FILE.DDF, FIELD.DDF and INDEX.DDF, in that order, each ending at
// a line "%%"; a missing file is empty.
inline constexpr std::string_view kDictionaryFileEnd = "\n%%\n";

struct DictionaryTexts {
    std::string_view files, fields, indexes;
};

inline DictionaryTexts splitDictionaryInput(std::string_view input)
{
    std::string_view parts[3];
    // "a\n%%\nb\n%%\nc" gives "a", "b" and "c". Without an end mark find returns npos, so the
    // current part takes all that is left and the later ones stay empty. The last part takes the
    // rest as it is, further end marks included.
    for (int i = 0; i < 2; ++i) {
        std::size_t end = input.find(kDictionaryFileEnd);
        parts[i] = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + kDictionaryFileEnd.size());
    }
    parts[2] = input;
    return {parts[0], parts[1], parts[2]};
}

inline constexpr const char* kDictionaryOrigin = "fuzz";

inline std::size_t lineCount(std::string_view text) { return std::count(text.begin(), text.end(), '\n') + 1; }

// Empty when the error names the origin and a file and line that exist.
inline std::string refusalViolation(const DictionaryTexts& texts, const std::string& message)
{
    const std::string prefix = std::string("Dictionary ") + kDictionaryOrigin;
    if (message.rfind(prefix, 0) != 0)
        return "an error that does not name the dictionary: " + message.substr(0, 80);
    // This refusal concerns a table as a whole, so it passes with the origin alone, without a file
    // and line.
    if (message.find("declares no fields for table") != std::string::npos)
        return {};
    const struct {
        const char* name;
        std::string_view text;
    } files[] = {{"FILE.DDF", texts.files}, {"FIELD.DDF", texts.fields}, {"INDEX.DDF", texts.indexes}};
    for (const auto& file : files) {
        const std::string mark = prefix + ", " + file.name + " line ";
        if (message.rfind(mark, 0) != 0)
            continue;
        std::size_t line = 0, at = mark.size();
        while (at < message.size() && message[at] >= '0' && message[at] <= '9')
            line = line * 10 + static_cast<std::size_t>(message[at++] - '0');
        if (line < 1 || line > lineCount(file.text))
            return "an error naming line " + std::to_string(line) + " of " + file.name;
        return message.compare(at, 2, ": ") == 0 ? std::string() : "an error without its reason";
    }
    return "an error that names no file and line: " + message.substr(0, 80);
}

inline bool isDeviceOrOddFileName(std::string_view name)
{
    // The empty test comes first because front and back need at least one character.
    if (name.empty() || name.front() == '.' || name.back() == '.' ||
        name.find_first_of("/\\:*?\"<>| \t") != std::string_view::npos)
        return true;
    // The stem ends at the first dot, so "NUL.dat" is held to be a device just as "nul" is.
    std::string stem = lowerCase(name.substr(0, name.find('.')));
    for (const char* device : {"con", "prn", "aux", "nul"})
        if (stem == device)
            return true;
    // "COM1.dat" is caught by its stem "com1", while "com10" has five characters and passes. The
    // size test also guards the access to stem[3].
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
           stem[3] <= '9';
}

// Empty when the dictionary is one the layer can use.
inline std::string dictionaryViolation(const Dictionary& dictionary)
{
    const std::vector<TableDef>& tables = dictionary.tables();
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const TableDef& table = tables[t];
        if (!isPlainIdentifier(table.name) || lowerCase(table.name).starts_with("sqlite_"))
            return "table name \"" + table.name + "\"";
        if (isDeviceOrOddFileName(table.file))
            return "file name \"" + table.file + "\"";
        // Compares addresses, not names: the lookup must lead to this very entry. Two tables whose
        // names differ only in case share one lower-case name, so at least one of them fails here.
        if (&dictionary.table(lowerCase(table.name)) != &table)
            return "table " + table.name + " not found by its name";
        if (table.fields.empty())
            return "table " + table.name + " without fields";
        for (std::size_t f = 0; f < table.fields.size(); ++f) {
            const FieldDef& field = table.fields[f];
            if (!isPlainIdentifier(field.name))
                return "field name \"" + field.name + "\"";
            for (const char* rowNumber : {"rowid", "oid", "_rowid_"})
                if (equalsIgnoringCase(field.name, rowNumber))
                    return "a field standing in for the row number: " + field.name;
            // A name declared twice leads to a single position, so the other field carrying it
            // fails.
            if (table.fieldIndex(field.name) != static_cast<int>(f))
                return "field " + field.name + " of " + table.name + " declared twice or not found";
            bool sized = field.type == FieldType::String || field.type == FieldType::Decimal;
            if (field.type == FieldType::String && (field.size < 1 || field.size > 4096 || field.scale != 0))
                return "string field " + field.name + " of size " + std::to_string(field.size);
            // The scale counts within the size: 15.2 passes, 2.3 does not.
            if (field.type == FieldType::Decimal &&
                (field.size < 1 || field.size > 15 || field.scale < 0 || field.scale > field.size))
                return "decimal field " + field.name + " of " + std::to_string(field.size) + "." +
                       std::to_string(field.scale);
            // Types other than String and Decimal must leave both numbers at 0.
            if (!sized && (field.size != 0 || field.scale != 0))
                return "a size on field " + field.name;
        }
        for (const IndexDef& index : table.indexes) {
            if (!isPlainIdentifier(index.name) || table.findIndex(index.name) != &index)
                return "index name \"" + index.name + "\" of " + table.name;
            if (index.segments.empty())
                return "index " + index.name + " without segments";
            // Segments are positions in the table's fields; with three fields only 0 to 2 pass.
            for (int segment : index.segments)
                if (segment < 0 || static_cast<std::size_t>(segment) >= table.fields.size())
                    return "index " + index.name + " on a field its table lacks";
        }
    }
    return {};
}

// Empty when everything holds for the input; otherwise what went wrong.
inline std::string dictionaryInputViolation(std::string_view input)
{
    const DictionaryTexts texts = splitDictionaryInput(input);
    // The walk over the dictionary stays inside the try, so an exception from one of its lookups
    // is judged like one from the parser.
    try {
        Dictionary dictionary = Dictionary::parse(texts.files, texts.fields, texts.indexes, kDictionaryOrigin);
        return dictionaryViolation(dictionary);
    } catch (const Error& error) {
        return refusalViolation(texts, error.what());
    } catch (const std::exception& other) {
        return std::string("an exception other than pond::Error: ") + other.what();
    }
}

} // namespace pond::db::fuzz
