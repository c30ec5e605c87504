/*
 * Carries SQL text and values between the program and an ODBC driver, and turns the return codes
 * it checks into Failure exceptions that hold the driver's SQLSTATE and message. An Environment
 * has to exist before a Connection, and a Connection before its Statements; they are taken down in
 * the reverse order. A Statement is prepared once, then goes round bind, execute, fetch and column
 * as often as needed. The driver keeps the addresses of the Statement's parameter and column
 * buffers between those calls, so these must stay in place while they are bound.
 */
#include "platform/db/odbc/Odbc.h"

#include "platform/core/Secret.h"

#include <cwchar>

namespace pond::db::odbc {

namespace {

// Joins up to four diagnostic records into one text and leaves the first record's state in
// sqlState, which callers pass in empty. Records 08S01 and HY000 give "[08S01] first; [HY000]
// second" with the state 08S01. This must run before another ODBC call on the same handle, which
// would discard the records.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle, std::string& sqlState) {
    std::string text;
    for (SQLSMALLINT record = 1; record <= 4; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message,
                                      static_cast<SQLSMALLINT>(std::size(message)), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        std::string stateText = ansiFromWide(reinterpret_cast<const wchar_t*>(state));
        if (sqlState.empty())
            sqlState = stateText;
        std::string line = ansiFromWide(reinterpret_cast<const wchar_t*>(message));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!text.empty())
            text += "; ";
        text += "[" + stateText + "] " + line;
    }
    return text.empty() ? "no diagnostics from the driver" : text;
}

// The writes go through a volatile pointer so that the compiler cannot drop them as stores to
// memory nobody reads again. The zeros must come before clear(), which only sets the length.
void wipe(std::wstring& secret) noexcept {
    volatile wchar_t* characters = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        characters[i] = 0;
    secret.clear();
}

} // namespace

// The first two characters of a SQLSTATE are its class, so inClass tests a prefix: 40001 and 40P01
// are both busy through "40". The classes and the single codes tested here do not overlap, so the
// order of the tests does not affect the result.
ErrorKind errorKindOfSqlState(const std::string& sqlState) {
    auto is = [&](const char* state) { return sqlState == state; };
    auto inClass = [&](const char* stateClass) { return sqlState.rfind(stateClass, 0) == 0; };
    if (inClass("40") || is("55P03") || is("HYT00") || is("HYT01"))
        return ErrorKind::busy; // rollback (serialization, deadlock), lock not available, timeouts
    if (inClass("53"))
        return ErrorKind::full; // insufficient resources: disk full, out of memory, too many connections
    if (is("XX001") || is("XX002"))
        return ErrorKind::corrupt;
    if (is("42P01") || is("42S02") || is("3D000") || is("3F000") || is("IM002"))
        return ErrorKind::missing; // table, database, schema, data source
    if (inClass("23") || inClass("28") || is("42501") || is("25006"))
        return ErrorKind::refused; // constraints, authorisation, privileges, a read-only transaction
    return ErrorKind::other;
}

// OdbcStore::perform relies on this to choose between reconnecting and passing the error on. The
// message is searched whatever the SQLSTATE is, and case matters. Since it looks for substrings, a
// Failure that quotes the driver's text inside a longer message is still recognised.
bool Failure::connectionLost() const {
    // 08xxx: connection exceptions. psqlODBC reports a dead socket as 08S01, or as HY000 "could
    // not send query" / "no connection to the server"; 57P01 is the server shutting the session down.
    if (sqlState_.rfind("08", 0) == 0 || sqlState_ == "57P01")
        return true;
    std::string text = what();
    return text.find("no connection to the server") != std::string::npos ||
           text.find("server closed the connection") != std::string::npos ||
           text.find("Could not send Query") != std::string::npos ||
           text.find("could not send") != std::string::npos ||
           text.find("connection is broken") != std::string::npos ||
           text.find("terminating connection") != std::string::npos;
}

// The first call only measures and the second fills the string. The length is passed explicitly,
// so no closing zero is counted in the result. Empty text returns early because the Windows call
// treats a length of 0 as an error.
std::wstring wideFromAnsi(std::string_view text) {
    if (text.empty())
        return {};
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string ansiFromWide(std::wstring_view text) {
    if (text.empty())
        return {};
    int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), length, nullptr, nullptr);
    return ansi;
}

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent, std::string_view what) : type_(type) {
    SQLRETURN rc = SQLAllocHandle(type, parent, &handle_);
    if (!SQL_SUCCEEDED(rc)) {
        handle_ = SQL_NULL_HANDLE;
        std::string state;
        // No new handle exists to ask, so the parent holds the diagnostics: the connection for a
        // statement, the environment for a connection. An environment has no parent, hence the
        // fixed text.
        std::string detail = parent != SQL_NULL_HANDLE
                                 ? diagnostics(type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV, parent, state)
                                 : "the ODBC driver manager is not available";
        throw Failure("Cannot allocate an ODBC " + std::string(what) + ": " + detail, state);
    }
}

Handle::~Handle() {
    if (handle_ != SQL_NULL_HANDLE)
        SQLFreeHandle(type_, handle_);
}

// SQL_NO_DATA passes as success because it also reports an update or delete that matched no row;
// callers that care about it test rc themselves. An invalid handle has no diagnostics to read, so
// that Failure carries no SQLSTATE.
void Handle::check(SQLRETURN rc, std::string_view context) const {
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return;
    std::string state;
    std::string detail = rc == SQL_INVALID_HANDLE ? "invalid handle" : diagnostics(type_, handle_, state);
    throw Failure(std::string(context) + ": " + detail, state);
}

Environment::Environment() : handle_(SQL_HANDLE_ENV, SQL_NULL_HANDLE, "environment") {
    // The ODBC version must be set before a connection is allocated on the environment, otherwise
    // the driver manager refuses the allocation.
    handle_.check(SQLSetEnvAttr(handle_.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  "ODBC environment");
}

Connection::Connection(const Environment& environment, std::string connectionString)
    : handle_(SQL_HANDLE_DBC, environment.get(), "connection") {
    std::wstring wide = wideFromAnsi(connectionString);
    // Qualified because the wipe for wide strings in this file hides the one in pond.
    pond::wipe(connectionString);
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnectW(handle_.get(), nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()),
                                     static_cast<SQLSMALLINT>(wide.size()), out, static_cast<SQLSMALLINT>(std::size(out)),
                                     &outLength, SQL_DRIVER_NOPROMPT);
    // Both buffers are cleared before rc is checked, so a refused connection, which leaves by an
    // exception, clears them too.
    wipe(wide);
    // The completed string the driver hands back holds the password too.
    SecureZeroMemory(out, sizeof out);
    handle_.check(rc, "Cannot connect to the database server");
    // Set only after the check. If the check throws, ~Connection does not run, and the Handle
    // member alone frees the handle.
    connected_ = true;
}

// Switching auto-commit back on commits a transaction that is still open, so end it with commit()
// or rollback() first, as OdbcStore::endTransaction does.
void Connection::setAutoCommit(bool on) {
    handle_.check(SQLSetConnectAttrW(handle_.get(), SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
                  "Database server connection");
}

Connection::~Connection() {
    if (connected_) {
        // SQLDisconnect fails while a transaction is open, so uncommitted work is rolled back
        // first. The handle is freed after this body, when handle_ is destroyed. Disconnecting
        // also frees statement handles still on the connection, so Statements must be destroyed
        // earlier.
        SQLEndTran(SQL_HANDLE_DBC, handle_.get(), SQL_ROLLBACK);
        SQLDisconnect(handle_.get());
    }
}

// For SQL run once without parameters: the statement handle lives only for this call, and any rows
// it produces are dropped with it.
void Connection::execute(std::string_view sql) {
    Handle statement(SQL_HANDLE_STMT, handle_.get(), "statement");
    std::wstring wide = wideFromAnsi(sql);
    SQLRETURN rc = SQLExecDirectW(statement.get(), reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size()));
    statement.check(rc, "Database server");
}

void Connection::commit() {
    handle_.check(SQLEndTran(SQL_HANDLE_DBC, handle_.get(), SQL_COMMIT), "Database server: commit");
}

// The result is ignored so that this can be called while another error is being handled.
void Connection::rollback() noexcept {
    SQLEndTran(SQL_HANDLE_DBC, handle_.get(), SQL_ROLLBACK);
}

std::string Connection::dbmsName() const {
    SQLWCHAR name[128] = {};
    SQLSMALLINT length = 0;
    // SQLGetInfoW takes the buffer's size in bytes, hence sizeof; SQLDriverConnectW and
    // SQLGetDiagRecW above count characters.
    handle_.check(SQLGetInfoW(handle_.get(), SQL_DBMS_NAME, name, sizeof name, &length), "Database server");
    return ansiFromWide(reinterpret_cast<const wchar_t*>(name));
}

Statement::Statement(Connection& connection, std::string sql)
    : connection_(connection), handle_(SQL_HANDLE_STMT, connection.get(), "statement"), sql_(std::move(sql)) {
    std::wstring wide = wideFromAnsi(sql_);
    handle_.check(SQLPrepareW(handle_.get(), reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size())),
                  "Database server: prepare");
}

// Hands the driver the addresses of the parameter's value and indicator, which it reads only at
// SQLExecute. For the text "abc" the column size is 3 characters and the buffer 8 bytes with its
// closing zero. An empty text still declares a size of 1, because a size of 0 can be refused for a
// variable-length type.
void Statement::bindParameter(int index) {
    Parameter& p = *parameters_[static_cast<size_t>(index - 1)];
    SQLPOINTER data = nullptr;
    SQLULEN columnSize = 0;
    SQLLEN bufferLength = 0;
    switch (p.cType) {
    case SQL_C_SBIGINT: data = &p.integer; columnSize = 19; break;
    case SQL_C_DOUBLE: data = &p.real; columnSize = 15; break;
    default:
        data = p.text.data();
        columnSize = p.text.empty() ? 1 : p.text.size();
        bufferLength = static_cast<SQLLEN>((p.text.size() + 1) * sizeof(wchar_t));
        break;
    }
    handle_.check(SQLBindParameter(handle_.get(), static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT, p.cType, p.sqlType,
                                   columnSize, 0, data, bufferLength, &p.indicator),
                  "Database server: bind");
}

namespace {
// Grows the list up to the index, so binding parameter 3 first creates 1 and 2 as well, still
// unbound. Growth moves only the pointers, so addresses already given to the driver stay valid. It
// is a template because Parameter is private to Statement and cannot be named here.
template <class Set>
void setParameter(std::vector<std::unique_ptr<Set>>& parameters, int index) {
    if (index < 1)
        throw Error("Parameter numbers count from 1");
    while (parameters.size() < static_cast<size_t>(index))
        parameters.push_back(std::make_unique<Set>());
}
} // namespace

void Statement::bindNull(int index) {
    setParameter(parameters_, index);
    Parameter& p = *parameters_[static_cast<size_t>(index - 1)];
    p.cType = SQL_C_WCHAR;
    p.sqlType = SQL_WVARCHAR;
    p.text.clear();
    p.indicator = SQL_NULL_DATA;
    bindParameter(index);
}

void Statement::bind(int index, std::int64_t value) {
    setParameter(parameters_, index);
    Parameter& p = *parameters_[static_cast<size_t>(index - 1)];
    // The driver already holds the address of p.integer, so a further whole number needs only the
    // new value stored. A new parameter starts as SQL_C_DEFAULT and is therefore bound the first
    // time.
    bool rebind = p.cType != SQL_C_SBIGINT || p.indicator == SQL_NULL_DATA;
    p.cType = SQL_C_SBIGINT;
    p.sqlType = SQL_BIGINT;
    p.integer = value;
    p.indicator = 0;
    if (rebind)
        bindParameter(index);
}

void Statement::bind(int index, double value) {
    setParameter(parameters_, index);
    Parameter& p = *parameters_[static_cast<size_t>(index - 1)];
    bool rebind = p.cType != SQL_C_DOUBLE || p.indicator == SQL_NULL_DATA;
    p.cType = SQL_C_DOUBLE;
    p.sqlType = SQL_DOUBLE;
    p.real = value;
    p.indicator = 0;
    if (rebind)
        bindParameter(index);
}

void Statement::bind(int index, std::string_view text) {
    setParameter(parameters_, index);
    Parameter& p = *parameters_[static_cast<size_t>(index - 1)];
    p.cType = SQL_C_WCHAR;
    p.sqlType = SQL_WVARCHAR;
    p.text = wideFromAnsi(text);
    // The length is in bytes: "abc" gives 6. An empty text gives 0 and stays distinct from NULL,
    // which is SQL_NULL_DATA.
    p.indicator = static_cast<SQLLEN>(p.text.size() * sizeof(wchar_t));
    // The text's buffer may have moved: bind its address again.
    bindParameter(index);
}

// The case numbers follow the order of Datum's alternatives, so the two must change together. The
// cast to string_view is needed because a std::string would convert equally well to string_view
// and to Datum, making the call ambiguous.
void Statement::bind(int index, const Datum& value) {
    switch (value.index()) {
    case 0: bindNull(index); break;
    case 1: bind(index, std::get<std::int64_t>(value)); break;
    case 2: bind(index, std::get<double>(value)); break;
    default: bind(index, std::string_view(std::get<std::string>(value))); break;
    }
}

void Statement::execute() {
    // A cursor left open by an earlier run would make SQLExecute fail.
    closeCursor();
    SQLRETURN rc = SQLExecute(handle_.get());
    handle_.check(rc, "Database server");
    SQLSMALLINT columns = 0;
    SQLNumResultCols(handle_.get(), &columns);
    // An insert, update or delete without returned rows has no result columns, so fetch() then
    // returns false without asking the driver.
    cursorOpen_ = columns > 0;
}

bool Statement::fetch() {
    if (!cursorOpen_)
        return false;
    SQLRETURN rc = SQLFetch(handle_.get());
    if (rc == SQL_NO_DATA) {
        closeCursor();
        return false;
    }
    handle_.check(rc, "Database server: fetch");
    return true;
}

// Unbinding has to follow the release of the old buffers before any fetch, since the driver would
// otherwise write to freed memory. Column numbers count from 1 in ODBC, hence i + 1.
void Statement::bindColumns(const std::vector<BoundColumn>& columns) {
    columns_.clear();
    SQLFreeStmt(handle_.get(), SQL_UNBIND);
    for (size_t i = 0; i < columns.size(); ++i) {
        auto buffer = std::make_unique<ColumnBuffer>();
        buffer->kind = columns[i].kind;
        auto number = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc = SQL_SUCCESS;
        switch (buffer->kind) {
        case Kind::Integer:
            rc = SQLBindCol(handle_.get(), number, SQL_C_SBIGINT, &buffer->integer, sizeof buffer->integer, &buffer->indicator);
            break;
        case Kind::Real:
            rc = SQLBindCol(handle_.get(), number, SQL_C_DOUBLE, &buffer->real, sizeof buffer->real, &buffer->indicator);
            break;
        case Kind::Text:
            // Room for a character of the code page as two UTF-16 units, and the closing zero.
            buffer->text.resize(static_cast<size_t>(columns[i].textLength) * 2 + 1);
            rc = SQLBindCol(handle_.get(), number, SQL_C_WCHAR, buffer->text.data(),
                            static_cast<SQLLEN>(buffer->text.size() * sizeof(wchar_t)), &buffer->indicator);
            break;
        }
        handle_.check(rc, "Database server: bind a column");
        columns_.push_back(std::move(buffer));
    }
}

// A column bound with the same kind is answered from its buffer; otherwise SQLGetData asks the
// driver for it.
Datum Statement::column(int column, Kind kind) {
    auto number = static_cast<SQLUSMALLINT>(column + 1);
    if (static_cast<size_t>(column) < columns_.size() && columns_[static_cast<size_t>(column)]->kind == kind) {
        const ColumnBuffer& bound = *columns_[static_cast<size_t>(column)];
        if (bound.indicator == SQL_NULL_DATA)
            return Datum{};
        switch (kind) {
        case Kind::Integer: return Datum{bound.integer};
        case Kind::Real: return Datum{bound.real};
        case Kind::Text: break;
        }
        auto bytes = static_cast<size_t>(bound.indicator);
        // A value too long for its buffer does not fail the fetch, as success with information
        // passes check(), so it is caught here. A textLength of 10 gives 21 units or 42 bytes: 40
        // bytes of text pass, 42 are refused because the closing zero has no room.
        if (bound.indicator == SQL_NO_TOTAL || bytes >= bound.text.size() * sizeof(wchar_t))
            throw Error("Database server: column " + std::to_string(column + 1) + " holds a longer text than its field");
        return Datum{ansiFromWide(std::wstring_view(bound.text.data(), bytes / sizeof(wchar_t)))};
    }
    SQLLEN indicator = 0;
    switch (kind) {
    case Kind::Integer: {
        std::int64_t value = 0;
        handle_.check(SQLGetData(handle_.get(), number, SQL_C_SBIGINT, &value, sizeof value, &indicator), "Database server: read");
        return indicator == SQL_NULL_DATA ? Datum{} : Datum{value};
    }
    case Kind::Real: {
        double value = 0;
        handle_.check(SQLGetData(handle_.get(), number, SQL_C_DOUBLE, &value, sizeof value, &indicator), "Database server: read");
        return indicator == SQL_NULL_DATA ? Datum{} : Datum{value};
    }
    case Kind::Text: break;
    }
    if (buffer_.size() < 256)
        buffer_.resize(256);
    std::wstring text;
    // Each call returns the next piece, and the indicator gives the bytes that were left before
    // it. With 256 units (512 bytes), a text of 300 units reports 600 and yields 255 units plus a
    // zero; the second call reports 90 and yields the last 45.
    for (;;) {
        SQLRETURN rc = SQLGetData(handle_.get(), number, SQL_C_WCHAR, buffer_.data(),
                                  static_cast<SQLLEN>(buffer_.size() * sizeof(wchar_t)), &indicator);
        if (rc == SQL_NO_DATA)
            break;
        handle_.check(rc, "Database server: read");
        if (indicator == SQL_NULL_DATA)
            return Datum{};
        bool truncated = rc == SQL_SUCCESS_WITH_INFO &&
                         (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(buffer_.size() * sizeof(wchar_t)));
        text.append(buffer_.data(), truncated ? buffer_.size() - 1 : wcslen(buffer_.data()));
        if (!truncated)
            break;
    }
    return Datum{ansiFromWide(text)};
}

// Refers to the latest execute(). OdbcStore::sendRows compares it with the number of rows sent to
// notice a row that has gone.
std::int64_t Statement::rowsAffected() const {
    SQLLEN rows = 0;
    handle_.check(SQLRowCount(handle_.get(), &rows), "Database server");
    return rows;
}

// SQL_CLOSE drops the remaining rows but keeps the prepared statement and its bindings, so it can
// be executed again. The flag makes repeated calls harmless.
void Statement::closeCursor() noexcept {
    if (cursorOpen_) {
        SQLFreeStmt(handle_.get(), SQL_CLOSE);
        cursorOpen_ = false;
    }
}

} // namespace pond::db::odbc
