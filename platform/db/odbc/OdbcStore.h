#pragma once
// The datasets' backend on a database server through ODBC: one `OdbcStore` per connection string,
// its tables in the connection's current schema (`SET search_path` in the data source's
// ConnSettings chooses another than "public"), laid down as ServerSchema.h says.
//
// - Every statement is prepared once per cursor and run with bound parameters only.
// - Walks are keyset reads along the order's index (the rows past a row's key and row number),
//   never OFFSET; only the grid's jump to a far position skips rows by count.
// - Outside a long run each statement commits on its own; a run is one transaction. The server
//   aborts a transaction on any failed statement, so a run that met an error is undone and its end
//   says so. A duplicate of a unique key is not such an error: the write changes nothing and fails
//   alone, and the run keeps its other rows.
// - A writing run holds its appends and its updates of unindexed fields back and sends them many
//   rows to a statement (docs/database.md, "Rows sent together"); what a held row meets when it is
//   sent fails the run as a whole.
// - A dropped connection is made again at once: a read is then repeated, a write outside a run or
//   anything inside a run fails with one message saying the connection was lost and what was kept.
#include "platform/db/Backend.h"

#include <memory>
#include <string>
#include <vector>

namespace pond::db::odbc {

// Makes openServerStore reach database servers through ODBC. Called once at start-up.
void useServerBackend();

std::shared_ptr<Store> openOdbcStore(const StoreLocation& location);

// Drops the tables of those names (letter case ignored) from the location's current schema, with
// everything that depends on them; for laying an installation down afresh. Names not there are
// passed over.
void dropServerTables(const StoreLocation& location, const std::vector<std::string>& names);

} // namespace pond::db::odbc
