#include "platform/db/odbc/ServerSchema.h"

#include "platform/core/Errors.h"
#include "platform/core/Text.h"

namespace pond::db::odbc {

std::string quotedName(std::string_view identifier) {
    // Names come from the dictionary, which refuses all but plain identifiers; doubling quotes
    // keeps the quoting sound even so.
    std::string quoted = "\"";
    for (char c : identifier) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string qualifiedName(std::string_view schema, std::string_view table) {
    return quotedName(schema) + "." + quotedName(table);
}

std::string serverType(const FieldDef& field) {
    switch (field.type) {
    case FieldType::String: return "varchar(" + std::to_string(field.size) + ") COLLATE \"C\"";
    case FieldType::Integer: return "integer";
    case FieldType::SmallInt: return "smallint";
    case FieldType::Word: return "integer CHECK (" + quotedName(field.name) + " BETWEEN 0 AND 65535)";
    case FieldType::Float: return "double precision";
    case FieldType::Decimal: return "numeric(" + std::to_string(field.size) + "," + std::to_string(field.scale) + ")";
    case FieldType::Logical: return "boolean";
    case FieldType::Date: return "date";
    case FieldType::Time: return "time(0)";
    }
    throw Error("Unknown field type of " + field.name);
}

std::string segmentExpression(std::string_view schema, const FieldDef& field, bool ignoreCase) {
    if (ignoreCase && field.type == FieldType::String)
        return quotedName(schema) + ".pond_fold(" + quotedName(field.name) + ")";
    return quotedName(field.name);
}

std::string parameterExpression(const FieldDef& field) {
    switch (field.type) {
    case FieldType::String: return "CAST(? AS varchar)";
    case FieldType::Integer:
    case FieldType::Word: return "CAST(? AS integer)";
    case FieldType::SmallInt: return "CAST(? AS smallint)";
    case FieldType::Float: return "CAST(? AS double precision)";
    case FieldType::Decimal: return "CAST(? AS numeric)";
    case FieldType::Logical: return "CAST(? AS boolean)";
    case FieldType::Date: return "CAST(? AS date)";
    case FieldType::Time: return "CAST(? AS time)";
    }
    throw Error("Unknown field type of " + field.name);
}

std::vector<std::string> createSchemaStatements(std::string_view schema) {
    // The fold is this machine's letter-case rule written out as one translate(): the server then
    // needs no locale of its own to agree with the client on which keys are equal.
    std::string upper, lower;
    for (int byte = 0x41; byte <= 0xFF; ++byte) {
        std::string letter(1, static_cast<char>(byte));
        std::string folded = lowerCase(letter);
        if (folded != letter && folded.size() == 1 && folded[0] != '\'') {
            upper += letter;
            lower += folded;
        }
    }
    // The schema itself is there already (the connection's current one), and a role that may
    // create tables in it need not be allowed to create schemas.
    return {
        "CREATE OR REPLACE FUNCTION " + quotedName(schema) +
            ".pond_fold(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS "
            "$fold$ SELECT translate($1, '" + upper + "', '" + lower + "') COLLATE \"C\" $fold$",
    };
}

std::vector<std::string> createStatements(std::string_view schema, const TableDef& table) {
    std::vector<std::string> statements;
    std::string sql = "CREATE TABLE IF NOT EXISTS " + qualifiedName(schema, table.name) + " (" +
                      quotedName(kRowNumberColumn) + " bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    for (const FieldDef& field : table.fields)
        sql += ", " + quotedName(field.name) + " " + serverType(field);
    statements.push_back(sql + ")");
    for (const IndexDef& index : table.indexes) {
        std::string create = std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
                             quotedName(table.name + "." + index.name) + " ON " + qualifiedName(schema, table.name) + " (";
        for (size_t i = 0; i < index.segments.size(); ++i) {
            const FieldDef& field = table.fields[static_cast<size_t>(index.segments[i])];
            create += (i ? ", " : "") + segmentExpression(schema, field, index.ignoreCase) + " NULLS FIRST";
        }
        // Rows whose keys are equal follow in the order they were added, as in the embedded store;
        // a unique index has no such rows (but empty keys) and must stay unique.
        statements.push_back(create + (index.unique ? "" : ", " + quotedName(kRowNumberColumn)) + ")");
    }
    return statements;
}

} // namespace pond::db::odbc
