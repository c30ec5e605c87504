/*
 * Hands out one shared server store per connection string, made by whichever opener was registered
 * last.
 */
#include "platform/db/Backend.h"

#include "platform/core/Errors.h"

#include <map>

namespace pond::db {

namespace {

ServerStoreOpener& serverStoreOpener() {
    static ServerStoreOpener opener;
    return opener;
}

} // namespace

void setServerStoreOpener(ServerStoreOpener opener) { serverStoreOpener() = std::move(opener); }

std::shared_ptr<Store> openServerStore(const StoreLocation& location) {
    if (location.engine != StoreLocation::Engine::Odbc || location.connection.empty())
        throw Error("A database server store needs an ODBC data source or connection string");
    static std::map<std::string, std::weak_ptr<Store>> openStores;
    // The map holds weak pointers, so it keeps no store alive; a new entry and an expired one both
    // lock to null and lead to opening.
    if (auto existing = openStores[location.connection].lock())
        return existing;
    if (!serverStoreOpener())
        throw Error("The data source " + location.connection +
                    " is on a database server, and this program was built without the means to reach one");
    auto store = serverStoreOpener()(location);
    // Recorded only once the opener has returned, so after a throw the next call tries again.
    openStores[location.connection] = store;
    return store;
}

} // namespace pond::db
