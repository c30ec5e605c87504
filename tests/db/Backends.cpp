#include "DbFixture.h"

namespace pond::db::fixture {

std::vector<Backend> datasetBackends() {
    std::vector<Backend> backends{{"SqliteFiles", StoreLocation{}}};
    if (auto server = serverBackend())
        backends.push_back(*server);
    return backends;
}

} // namespace pond::db::fixture
