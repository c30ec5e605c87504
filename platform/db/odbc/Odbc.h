#pragma once
// Thin owning wrappers over the ODBC API (odbc32; under Wine, unixODBC and the server's driver
// beneath it). Only the plain and the wide (...W) entry points are called: Wine's odbc32 leaves the
// ANSI ones as stubs. Text crosses as UTF-16 (SQL_C_WCHAR), converted from and to the user's code
// page here, so no value ever depends on the driver's client encoding. Every failing call becomes an
// `odbc::Failure` carrying the driver's SQLSTATE and message.
#include "platform/core/Errors.h"

#include <windows.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pond::db::odbc {

// The kind of a SQLSTATE: a lock not granted or a deadlock is busy, no room on the server full,
// damaged data corrupt, a missing table, schema or database missing, a constraint or a permission
// refused.
ErrorKind errorKindOfSqlState(const std::string& sqlState);

class Failure : public Error {
public:
    Failure(const std::string& message, std::string sqlState)
        : Error(message, errorKindOfSqlState(sqlState)), sqlState_(std::move(sqlState)) {}
    const std::string& sqlState() const { return sqlState_; }
    // The connection to the server is gone (SQLSTATE class 08, or a link failure reported as HY000
    // with no server reply): the session must connect again before anything else works.
    bool connectionLost() const;

private:
    std::string sqlState_;
};

// The user's code page and UTF-16, both ways; refuses nothing (unmappable characters become '?').
std::wstring wideFromAnsi(std::string_view text);
std::string ansiFromWide(std::wstring_view text);

// One ODBC handle of one kind, freed once.
class Handle {
public:
    Handle(SQLSMALLINT type, SQLHANDLE parent, std::string_view what);
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    SQLHANDLE get() const { return handle_; }
    SQLSMALLINT type() const { return type_; }
    // Throws Failure with `context`, the diagnostics' SQLSTATE and message, unless rc succeeded.
    void check(SQLRETURN rc, std::string_view context) const;

private:
    SQLSMALLINT type_;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

class Environment {
public:
    Environment();
    SQLHANDLE get() const { return handle_.get(); }

private:
    Handle handle_;
};

// One connection. Each statement commits on its own until setAutoCommit(false) opens a transaction
// that lasts until commit() or rollback().
class Connection {
public:
    // `connectionString` may carry a password; it is wiped from this copy once connected.
    Connection(const Environment& environment, std::string connectionString);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SQLHANDLE get() const { return handle_.get(); }
    const Handle& handle() const { return handle_; }
    void execute(std::string_view sql);
    void setAutoCommit(bool on);
    void commit();
    void rollback() noexcept;
    // The server's name for the product ("PostgreSQL") and the driver's version.
    std::string dbmsName() const;

private:
    Handle handle_;
    bool connected_ = false;
};

// A bound parameter's or a column's value: empty, a whole number, a float or text in the user's
// code page. The same shape as a field's stored value.
using Datum = std::variant<std::monostate, std::int64_t, double, std::string>;

// A prepared statement with bound parameters only: values never become part of the SQL text.
class Statement {
public:
    Statement(Connection& connection, std::string sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const std::string& sql() const { return sql_; }
    // Parameters count from 1 and keep their values until bound again.
    void bindNull(int index);
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, std::string_view text);
    void bind(int index, const Datum& value);

    // Runs the statement; a query then has its rows ready for fetch().
    void execute();
    // True while a row is available; false once the rows are done (the cursor is then closed).
    bool fetch();
    // Column values of the current row, counting from 0, read in ascending order of column, as
    // the kind asked for (the driver converts); empty for SQL NULL.
    enum class Kind { Integer, Real, Text };
    Datum column(int column, Kind kind);
    // Binds the result's first columns to buffers of the statement's own, once after preparing:
    // each fetch then fills them all in one call, where column() otherwise asks the driver once
    // per column. `textLength`: the most characters a text column holds (numbers: 0); a longer
    // value is refused when fetched, never cut.
    struct BoundColumn {
        Kind kind = Kind::Text;
        int textLength = 0;
    };
    void bindColumns(const std::vector<BoundColumn>& columns);
    // Rows changed by the last insert, update or delete.
    std::int64_t rowsAffected() const;
    // Ends reading before the last row.
    void closeCursor() noexcept;

private:
    struct Parameter {
        SQLSMALLINT cType = SQL_C_DEFAULT;
        SQLSMALLINT sqlType = SQL_VARCHAR;
        std::int64_t integer = 0;
        double real = 0;
        std::wstring text;
        SQLLEN indicator = SQL_NULL_DATA;
    };
    void bindParameter(int index);

    Connection& connection_;
    Handle handle_;
    std::string sql_;
    std::vector<std::unique_ptr<Parameter>> parameters_; // stable addresses for the driver
    struct ColumnBuffer {
        Kind kind = Kind::Text;
        std::int64_t integer = 0;
        double real = 0;
        std::vector<wchar_t> text;
        SQLLEN indicator = SQL_NULL_DATA;
    };
    std::vector<std::unique_ptr<ColumnBuffer>> columns_; // bound, stable addresses for the driver
    bool cursorOpen_ = false;
    std::vector<wchar_t> buffer_;
};

} // namespace pond::db::odbc
