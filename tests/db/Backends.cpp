/*
 * Builds the list of engines the parameterised dataset tests run on, SQLite files first.
 */
#include "DbFixture.h"

namespace pond::db::fixture {

std::vector<Backend> datasetBackends() {
    std::vector<Backend> backends;
    backends.push_back({"SqliteFiles", nullptr, {}});
    if (auto server = serverBackend())
        backends.push_back(*server);
    return backends;
}

} // namespace pond::db::fixture
