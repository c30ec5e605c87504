/*
 * Turns the SQLite C API into objects that own their handles and into exceptions. A Connection
 * opens the file, sets the busy timeout and replaces the NOCASE collation before any other SQL
 * runs on it. A Statement borrows the connection's handle, is bound, stepped and reset, and must
 * be destroyed before the Connection is. Failures to open, prepare, bind or step end in an Error
 * whose kind comes from errorKindOf.
 */
#include "platform/db/sqlite/Sqlite.h"

#include "platform/core/Errors.h"
#include "platform/core/Text.h"

namespace pond::db::sqlite {

namespace {

// The lengths are needed because SQLite does not promise a zero byte at the end of text handed to
// a collation.
int compareFolded(void*, int leftLength, const void* left, int rightLength, const void* right) {
    return compareIgnoringCase(std::string_view(static_cast<const char*>(left), static_cast<size_t>(leftLength)),
                               std::string_view(static_cast<const char*>(right), static_cast<size_t>(rightLength)));
}

} // namespace

ErrorKind errorKindOf(int rc) {
    // An extended code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and
    // 517 & 0xff is 5, SQLITE_BUSY.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorKind::busy;
    case SQLITE_FULL:
        return ErrorKind::full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ErrorKind::corrupt;
    case SQLITE_CANTOPEN:
        return ErrorKind::missing;
    case SQLITE_CONSTRAINT:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ErrorKind::refused;
    default:
        return ErrorKind::other;
    }
}

void check(sqlite3* db, int rc, std::string_view context) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    std::string message(context);
    message += ": ";
    if ((rc & 0xff) == SQLITE_BUSY)
        message += "the file is in use by another program and stayed locked";
    else
        message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw Error(message, errorKindOf(rc));
}

Connection::Connection(const std::string& path, int busyTimeoutMs) : path_(path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "Cannot open the data file " + path + ": " +
                              (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        // SQLite usually hands out a handle even when opening fails, and a constructor that throws
        // runs no destructor, so it is closed here. The message is copied first because its text
        // belongs to the handle.
        sqlite3_close(db_);
        throw Error(message, errorKindOf(rc));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // SQLite's own NOCASE folds ASCII only; ours folds the user's code page and agrees with it on
    // ASCII, so an index built by either orders ASCII keys alike.
    rc = sqlite3_create_collation_v2(db_, "NOCASE", SQLITE_UTF8, nullptr, compareFolded, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "Cannot open the data file " + path + ": " + sqlite3_errmsg(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(message, errorKindOf(rc));
    }
}

Connection::~Connection() {
    // Statements are owned by the tables and the database, which are gone before their connection.
    sqlite3_close(db_);
}

void Connection::execute(const std::string& sql) {
    check(db_, sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), "Data file " + path_);
}

std::uint32_t Connection::dataVersion(const std::string& schema) const {
    unsigned int version = 0;
    sqlite3_file_control(db_, schema.c_str(), SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

Statement::Statement(const Connection& connection, const std::string& sql, const std::string& file)
    : db_(connection.handle()), sql_(sql), file_(file.empty() ? connection.path() : file) {
    // A failed prepare leaves stmt_ null, so the throw leaves nothing to finalize.
    check(db_, sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                  &stmt_, nullptr),
          "Data file " + file_);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bindNull(int index) { check(db_, sqlite3_bind_null(stmt_, index), "bind"); }
void Statement::bind(int index, std::int64_t value) { check(db_, sqlite3_bind_int64(stmt_, index, value), "bind"); }
void Statement::bind(int index, double value) { check(db_, sqlite3_bind_double(stmt_, index, value), "bind"); }
void Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before the
    // step.
    check(db_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8), "bind");
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    std::string context = "Data file " + file_;
    // Resetting before check throws frees the locks of the failed statement; sqlite3_errmsg still
    // describes the step's failure afterwards.
    sqlite3_reset(stmt_);
    check(db_, rc, context);
    return false;
}

void Statement::run() {
    ResetOnExit resetter(*this);
    step();
}

void Statement::reset() noexcept { sqlite3_reset(stmt_); }

std::string_view Statement::columnText(int column) const {
    // The text is fetched before its byte count, so that the count is that of the UTF-8 form. The
    // view points into SQLite's memory and ends with the next step or reset; a null column gives
    // an empty view.
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

std::string quoted(std::string_view identifier) {
    std::string result = "\"";
    for (char c : identifier) {
        // A quote inside the name is doubled: a"b becomes "a""b".
        if (c == '"')
            result += '"';
        result += c;
    }
    result += '"';
    return result;
}

void Connection::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

} // namespace pond::db::sqlite
