#pragma once
// The raw side of the benchmarks: one SQLite connection with the page cache the layer uses, its
// prepared statements finalized with it. Any failure ends the benchmark with the SQL that failed.
#include "BenchSupport.h"
#include "platform/db/sqlite/PageCache.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pond::bench {

class RawConnection {
public:
    explicit RawConnection(const std::filesystem::path& file)
    {
        if (sqlite3_open(file.string().c_str(), &db_) != SQLITE_OK)
            fail("cannot open " + file.string());
        live().push_back(this);
        files_.emplace_back("main", file);
        sizePageCaches();
    }
    // Another file on the same connection as `schema`, with the page cache the layer gives each file.
    void attach(const std::filesystem::path& file, const std::string& schema)
    {
        exec("ATTACH '" + file.string() + "' AS " + schema);
        files_.emplace_back(schema, file);
        sizePageCaches();
    }
    ~RawConnection()
    {
        std::erase(live(), this);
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

    // What the tables of schema `schema` hold, in one number (see tableDigest). Indexes are left out:
    // either side may build its own.
    std::uint64_t contentDigest(const std::string& schema = "main")
    {
        std::vector<std::string> tables;
        {
            sqlite3_stmt* names = prepareOnce("SELECT name FROM " + schema +
                                              ".sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name");
            while (sqlite3_step(names) == SQLITE_ROW)
                tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
            sqlite3_finalize(names);
        }
        Digest digest;
        for (const std::string& table : tables) {
            digest.add(table);
            digest.add(std::to_string(tableDigest(table, schema)));
        }
        return digest.value();
    }
    // What one table holds: every row, each value with its type, the rows sorted by all their columns
    // byte by byte, so that the order the rows were written in and their row ids leave it unchanged.
    std::uint64_t tableDigest(const std::string& table, const std::string& schema = "main")
    {
        std::string sql = "SELECT * FROM " + schema + ".\"" + table + "\"";
        sqlite3_stmt* rows = prepareOnce(sql);
        const int columns = sqlite3_column_count(rows);
        sqlite3_finalize(rows);
        sql += " ORDER BY ";
        for (int c = 1; c <= columns; ++c)
            sql += (c > 1 ? ", " : "") + std::to_string(c) + " COLLATE BINARY";
        rows = prepareOnce(sql);
        Digest digest;
        int rc;
        while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(rows, c);
                digest.add(std::to_string(type));
                if (type == SQLITE_INTEGER)
                    digest.add(std::to_string(sqlite3_column_int64(rows, c)));
                else if (type == SQLITE_FLOAT)
                    digest.add(std::to_string(sqlite3_column_double(rows, c)));
                else if (type != SQLITE_NULL)
                    digest.add(std::string_view(static_cast<const char*>(sqlite3_column_blob(rows, c)),
                                                static_cast<size_t>(sqlite3_column_bytes(rows, c))));
            }
        }
        sqlite3_finalize(rows);
        if (rc != SQLITE_DONE)
            fail(sql + ": " + sqlite3_errmsg(db_));
        return digest.value();
    }

private:
    // The layer's page caches: every file the raw side holds open sized by the layer's rule, within
    // the budgets of its folder and of the process (platform/db/sqlite/PageCache.h).
    static std::vector<RawConnection*>& live()
    {
        static auto* connections = new std::vector<RawConnection*>; // outlives any static connection
        return *connections;
    }
    static void sizePageCaches()
    {
        std::vector<std::filesystem::path> folders;
        std::vector<std::vector<std::pair<RawConnection*, const std::string*>>> files;
        std::vector<std::vector<std::int64_t>> sizes;
        for (RawConnection* connection : live())
            for (const auto& [schema, path] : connection->files_) {
                const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
                size_t f = static_cast<size_t>(std::find(folders.begin(), folders.end(), folder) - folders.begin());
                if (f == folders.size()) {
                    folders.push_back(folder);
                    files.emplace_back();
                    sizes.emplace_back();
                }
                std::error_code error;
                const auto size = std::filesystem::file_size(path, error);
                files[f].emplace_back(connection, &schema);
                sizes[f].push_back(error ? 0 : static_cast<std::int64_t>(size));
            }
        const std::vector<std::vector<std::int64_t>> caches = db::pageCacheKiB(sizes);
        for (size_t f = 0; f < files.size(); ++f)
            for (size_t i = 0; i < files[f].size(); ++i)
                files[f][i].first->exec("PRAGMA " + *files[f][i].second + ".cache_size=-" + std::to_string(caches[f][i]));
    }

    // Finalized by the caller.
    sqlite3_stmt* prepareOnce(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            fail(sql + ": " + sqlite3_errmsg(db_));
        return statement;
    }
    [[noreturn]] static void fail(const std::string& what)
    {
        std::fprintf(stderr, "raw SQLite: %s\n", what.c_str());
        std::exit(1);
    }

    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
    std::vector<std::pair<std::string, std::filesystem::path>> files_; // schema and file
};

} // namespace pond::bench
