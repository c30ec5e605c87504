// The dataset tests' server case: every test on a schema of its own on the project's PostgreSQL
// server (scripts/pg-server), dropped at its end, through the ODBC backend.
#include "DbFixture.h"

#include "platform/db/odbc/OdbcStore.h"
#include "tests/odbc/TestServer.h"

namespace pond::db::fixture {

namespace {

class ServerSchema final : public TestStore {
public:
    ServerSchema() : schema_(odbc::testing::uniqueSchemaName("ds")) {
        admin_ = std::make_unique<odbc::Connection>(environment_, odbc::testing::testConnectionString());
        admin_->execute("CREATE SCHEMA " + schema_);
        admin_->commit();
    }
    ~ServerSchema() override {
        try {
            admin_->rollback();
            admin_->execute("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
            admin_->commit();
        } catch (...) {
            // A schema left behind is found by its name; the test's own result stands.
        }
    }
    StoreLocation location() const override {
        return {StoreLocation::Engine::Odbc, odbc::testing::schemaConnectionString(schema_)};
    }

private:
    odbc::Environment environment_;
    std::unique_ptr<odbc::Connection> admin_;
    std::string schema_;
};

} // namespace

std::optional<Backend> serverBackend() {
    odbc::useServerBackend();
    return Backend{"PostgreSql", [] { return std::make_unique<ServerSchema>(); }, odbc::testing::serverMissing()};
}

} // namespace pond::db::fixture
