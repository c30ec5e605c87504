#pragma once
// The ODBC data sources of this machine, as the ODBC administrator sets them.
#include <string>

namespace pond::win {

enum class DataSourceChange { addUserSource, removeSystemSource };

// Applies `change` for `driver` with `attributes`, each "KEY=value" ended by a zero byte and the
// whole block by one more; false when the ODBC installer refuses it.
bool configureDataSource(DataSourceChange change, const char* driver, const std::string& attributes);

} // namespace pond::win
