#pragma once
// The raw side of the benchmarks: one SQLite connection with the page cache the layer uses, its
// prepared statements finalized with it. Any failure ends the benchmark with the SQL that failed.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace pond::bench {

class RawConnection {
public:
    explicit RawConnection(const std::filesystem::path& file)
    {
        if (sqlite3_open(file.string().c_str(), &db_) != SQLITE_OK)
            fail("cannot open " + file.string());
        exec("PRAGMA cache_size=-65536");
    }
    ~RawConnection()
    {
        for (sqlite3_stmt* statement : statements_)
            sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    sqlite3* get() const { return db_; }
    void exec(const std::string& sql)
    {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql + ": " + sqlite3_errmsg(db_));
    }
    // Owned by the connection: finalized when it closes.
    sqlite3_stmt* prepare(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            fail(sql + ": " + sqlite3_errmsg(db_));
        statements_.push_back(statement);
        return statement;
    }
    void check(int rc)
    {
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(sqlite3_errmsg(db_));
    }
    // Steps a statement that returns no rows, then resets it for its next use.
    static void run(sqlite3_stmt* statement)
    {
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail(std::string("step: ") + sqlite3_errmsg(sqlite3_db_handle(statement)));
        sqlite3_reset(statement);
    }

private:
    [[noreturn]] static void fail(const std::string& what)
    {
        std::fprintf(stderr, "raw SQLite: %s\n", what.c_str());
        std::exit(1);
    }

    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

} // namespace pond::bench
