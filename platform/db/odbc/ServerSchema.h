#pragma once
// How the dictionary's tables are laid down on a database server, and what the server holds:
// one server table per declared table in the store's schema, with the dictionary's field types
// mapped to the server's, a row number column of our own, and the declared indexes.
//
//   string(n)    varchar(n) COLLATE "C"   (case as stored; sorts as the embedded store does ASCII)
//   integer      integer                  smallint  smallint     word  integer CHECK 0..65535
//   float        double precision         decimal(p.s)  numeric(p,s)
//   logical      boolean                  date  date              time  time(0)
//
// A `nocase` index orders its string segments by pond_fold(field), a function of the schema that
// folds letter case by this machine's rule (pond::lowerCase), so the server and the client agree
// on which keys are equal.
#include "platform/db/Dictionary.h"

#include <string>
#include <string_view>
#include <vector>

namespace pond::db::odbc {

class Connection;

// The column every server table carries apart from its fields: the row's number, given by the
// server on insert, never reused. It stands where the embedded store has its rowid.
inline constexpr const char* kRowNumberColumn = "rowid";

std::string quotedName(std::string_view identifier);
// `"schema"."table"`.
std::string qualifiedName(std::string_view schema, std::string_view table);
std::string serverType(const FieldDef& field);
// The field as a sort key of a `nocase` index (folded) or of a `case` one.
std::string segmentExpression(std::string_view schema, const FieldDef& field, bool ignoreCase);
// The SQL that turns a bound parameter into the field's type on the server.
std::string parameterExpression(const FieldDef& field);

// The statements that lay down the table and its indexes when they are not there yet, and the
// schema's fold function (the schema must exist).
std::vector<std::string> createStatements(std::string_view schema, const TableDef& table);
std::vector<std::string> createSchemaStatements(std::string_view schema);

} // namespace pond::db::odbc
