#pragma once
// Thin owning wrappers over the SQLite C API. Every failing call becomes a pond::Error carrying
// SQLite's own message, so nothing below this layer reports failure by a return code.
#include "platform/core/Errors.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace pond::db::sqlite {

// Throws pond::Error with `context` and the connection's message unless rc is SQLITE_OK, _ROW or _DONE;
// the error's kind is the result code's.
void check(sqlite3* db, int rc, std::string_view context);
// The kind of a result code, primary or extended.
ErrorKind errorKindOf(int rc);

class Connection {
public:
    // Opens (and creates when missing) the file; a second process waits up to `busyTimeoutMs` for a lock.
    // The collation NOCASE of the connection ignores letter case as pond::compareIgnoringCase does.
    Connection(const std::string& path, int busyTimeoutMs);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }
    void execute(const std::string& sql);
    void setBusyTimeout(int milliseconds);
    // Counts every change to the file of that schema (`main`, or a file attached to the connection),
    // by this connection or any other: rows read before stay current while it holds still.
    std::uint32_t dataVersion(const std::string& schema = "main") const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

class Statement {
public:
    // `file` names the data file the statement works on in its messages; the connection's own file
    // when empty (a connection may have other files attached).
    Statement(const Connection& connection, const std::string& sql, const std::string& file = {});
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindNull(int index);
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, std::string_view text);

    // True while a row is available; false once done. Errors throw.
    bool step();
    // Runs a statement that returns no rows and resets it.
    void run();
    // Makes the statement ready to run again and releases the locks it holds; bindings stay.
    // The error of a failed step was already reported by step, so reset reports nothing.
    void reset() noexcept;

    int columnType(int column) const { return sqlite3_column_type(stmt_, column); }
    std::int64_t columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
    double columnDouble(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string_view columnText(int column) const;
    const std::string& sql() const { return sql_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
    std::string file_;
};

// Resets a statement when the scope ends, so an exception between step and reset never leaves a
// read lock behind.
class ResetOnExit {
public:
    explicit ResetOnExit(Statement& statement) : statement_(statement) {}
    ~ResetOnExit() { statement_.reset(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    Statement& statement_;
};

// Quotes a name for use as an SQL identifier. Names come only from the dictionary, which has
// already refused anything that is not a plain identifier; the quoting is a second guard.
std::string quoted(std::string_view identifier);

} // namespace pond::db::sqlite
