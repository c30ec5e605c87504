#pragma once
// Where the installation keeps each engine database's rows: in the SQLite files of the name's data
// folder (what every name without an entry gets), or on a database server. Filled once at start-up
// from the installation's setting, read by every Database opened through a name when it connects.
#include "platform/db/Backend.h"

#include <map>
#include <string>
#include <string_view>

namespace pond::db {

class StoreLocations {
public:
    // Names match without regard to case, as engine database names do.
    void setLocation(std::string_view engineName, StoreLocation location);
    StoreLocation locationOf(std::string_view engineName) const;
    bool onServer(std::string_view engineName) const {
        return locationOf(engineName).engine == StoreLocation::Engine::Odbc;
    }
    void clear() { locations_.clear(); }
    bool empty() const { return locations_.empty(); }

private:
    std::map<std::string, StoreLocation> locations_; // by lower-case name
};

// The process's own, which start-up fills and every named Database reads.
StoreLocations& installationStores();

} // namespace pond::db
