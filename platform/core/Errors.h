#pragma once
// The error types every layer raises. An error that nothing handles ends its command and reaches the
// application's error handler, which shows its text; `SilentAbort` ends the command and shows nothing.
#include <stdexcept>
#include <string>

namespace pond {

// What went wrong, as the backends tell it (SQLite's result codes, the server's SQLSTATEs, the
// system's file errors), so that callers decide by it and never by an error's text.
enum class ErrorKind {
    other,
    busy,    // another program or workstation holds what was wanted, and kept it
    full,    // the disk or the server ran out of room
    corrupt, // a file or a table is damaged
    missing, // a file, a table or a store is not there
    refused, // the engine or the system would not allow it (a constraint, a permission)
};

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, ErrorKind kind = ErrorKind::other)
        : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

// Whether two errors of these kinds come from one cause the backends named (a full disk, a locked
// file): then the first says all. Errors of no known kind are never taken for the same.
inline bool sameCause(ErrorKind first, ErrorKind second) { return first != ErrorKind::other && first == second; }

// The kind of a C library error number (errno), for the file errors of the portable code.
ErrorKind errorKindOfErrno(int code);

// Ends the current command without a message (an insert guard refusing a row, for instance).
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace pond
