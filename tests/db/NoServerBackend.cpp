// Where no server backend is built, the dataset tests run on SQLite files only.
#include "DbFixture.h"

namespace pond::db::fixture {

std::optional<Backend> serverBackend() { return std::nullopt; }

} // namespace pond::db::fixture
