#pragma once
// The error types every layer raises. An error that nothing handles ends its command and reaches the
// application's error handler, which shows its text; `SilentAbort` ends the command and shows nothing.
#include <stdexcept>
#include <string>

namespace pond {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Ends the current command without a message (an insert guard refusing a row, for instance).
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace pond
