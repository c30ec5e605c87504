#pragma once
// The project's PostgreSQL server (scripts/pg-server) as the tests reach it: its test data source,
// and a schema of the test's own, dropped at its end, so test processes running side by side never
// see each other's tables. A test skips, saying why, only when the server could not be started.
#include "platform/db/odbc/Odbc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace pond::db::odbc::testing {

// Empty when the server is there; else why not.
inline std::string serverMissing() {
    if (const char* reason = std::getenv("POND_PG_UNAVAILABLE"))
        return reason;
    if (!std::getenv("POND_PG_DSN"))
        return "no database server: run the tests under scripts/pg-server (scripts/check does)";
    return {};
}

inline std::string testConnectionString() { return std::string("DSN=") + std::getenv("POND_PG_DSN"); }

// The test data source with `schema` as the one its tables are found and laid down in.
inline std::string schemaConnectionString(const std::string& schema) {
    return testConnectionString() + ";ConnSettings={SET search_path TO " + schema + "}";
}

inline std::string uniqueSchemaName(const char* stem) {
    static int counter = 0;
    return std::string(stem) + "_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount()) + "_" +
           std::to_string(++counter);
}

// A fresh schema on the server for one test; dropped when the test ends.
class ServerSchemaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = serverMissing();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        schema = uniqueSchemaName("t");
        admin = std::make_unique<Connection>(environment, testConnectionString());
        admin->execute("CREATE SCHEMA " + schema);
        admin->commit();
    }
    void TearDown() override {
        if (!admin)
            return;
        admin->rollback();
        admin->execute("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
        admin->commit();
    }

    Environment environment;
    std::unique_ptr<Connection> admin;
    std::string schema;
};

} // namespace pond::db::odbc::testing
