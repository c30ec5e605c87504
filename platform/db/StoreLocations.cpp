/*
 * Keeps one process-wide map from lower-cased engine names to store locations; setting a name
 * again replaces its entry, and looking up an unknown name gives a default StoreLocation without
 * adding one.
 */
#include "platform/db/StoreLocations.h"

#include "platform/core/Text.h"

namespace pond::db {

void StoreLocations::setLocation(std::string_view engineName, StoreLocation location) {
    locations_[lowerCase(std::string(engineName))] = std::move(location);
}

StoreLocation StoreLocations::locationOf(std::string_view engineName) const {
    auto found = locations_.find(lowerCase(std::string(engineName)));
    return found == locations_.end() ? StoreLocation{} : found->second;
}

StoreLocations& installationStores() {
    static StoreLocations stores;
    return stores;
}

} // namespace pond::db
