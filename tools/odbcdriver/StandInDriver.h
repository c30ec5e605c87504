#pragma once
// Registers the stand-in setup library as the engine's ODBC driver on this machine (or Wine prefix),
// the way the engine's own installation does, so data sources of that driver can be added.
#include <string>

namespace pond::tools {

// The stand-in library the build puts beside the programs.
std::string standInOdbcSetupLibrary();

// Both the driver's Driver and Setup values name `library`: Windows loads Setup, Wine loads Driver.
// Raises pond::Error when the registry cannot be written.
void registerOdbcDriver(const std::string& driverName, const std::string& library);
void removeOdbcDriver(const std::string& driverName);

// The calls the stand-in's ConfigDSN received, one line each: request number, "user" or "system",
// data source name. Cleared by clearOdbcSetupRequests.
std::string odbcSetupRequests();
void clearOdbcSetupRequests();

} // namespace pond::tools
