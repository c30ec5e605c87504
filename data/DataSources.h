#pragma once
// The ODBC user data sources the system registers at every start, one per engine database name,
// through the engine's ODBC driver.
#include <string>
#include <string_view>

namespace pond::data {

inline constexpr const char* kEngineOdbcDriver = "Pervasive ODBC Engine Interface";
inline constexpr const char* kDataSourceFailure = "Could not create the DSN - try restarting the application";

// The installer's attribute block: SERVER, DESCRIPTION, DSN, DBQ, UID and PWD, each ended by a zero
// byte, and one more zero byte after the last.
std::string dataSourceAttributes(std::string_view dataSource, std::string_view engineName);

#ifdef _WIN32
// Removes a system data source of that name, then adds the user data source pointing at the engine
// database name. When the add fails the user is told once and nothing is raised.
void registerDataSource(std::string_view dataSource, std::string_view engineName);
#endif

} // namespace pond::data
