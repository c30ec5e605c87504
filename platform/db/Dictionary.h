#pragma once
// What a database's dictionary folder declares: its tables, their fields in record order and their
// indexes. The three files and their text format are described in docs/database.md.
#include "platform/core/Text.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pond::db {

enum class FieldType {
    String,   // up to `size` characters
    Integer,  // 32-bit signed
    SmallInt, // 16-bit signed
    Word,     // 16-bit unsigned
    Float,    // 8-byte floating point
    Logical,
    Date,
    Time,
    Decimal,  // `size` digits, `scale` of them after the point
};

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;  // characters of a string, digits of a decimal
    int scale = 0; // digits after the point of a decimal
    bool required = false;
};

struct IndexDef {
    std::string name;
    std::vector<int> segments; // positions in TableDef::fields
    bool unique = false;
    bool ignoreCase = false;   // string segments compare and sort without regard to case
};

struct TableDef {
    std::string name;
    std::string file;          // SQLite file in the data folder
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;

    std::optional<int> fieldIndex(std::string_view fieldName) const;      // case ignored
    const IndexDef* findIndex(std::string_view indexName) const;         // case ignored
};

class Dictionary {
public:
    // Reads FILE.DDF, FIELD.DDF and INDEX.DDF (any letter case) from `folder`. A missing file, a
    // malformed line or a field of an undeclared table throws pond::Error naming folder, file and line.
    static Dictionary load(const std::filesystem::path& folder);
    static Dictionary parse(std::string_view fileDdf, std::string_view fieldDdf, std::string_view indexDdf,
                            const std::string& origin);

    // Throws pond::Error naming the folder when the table is not declared.
    const TableDef& table(std::string_view tableName) const;
    const std::vector<TableDef>& tables() const { return tables_; }
    const std::string& origin() const { return origin_; }

private:
    std::vector<TableDef> tables_;
    std::string origin_;
};

// True for names the layer accepts for tables, fields and indexes: a letter or underscore, then
// letters, digits, underscores or dollar signs, at most 64 characters.
bool isPlainIdentifier(std::string_view name);
using pond::equalsIgnoringCase;

} // namespace pond::db
