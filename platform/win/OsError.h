#pragma once
#include "platform/core/Errors.h"

#include <windows.h>

namespace pond::win {

// The operating system's own error, as the system reports it: "System Error.  Code: 127." and the
// system's text for that code.
class OsError : public Error {
public:
    explicit OsError(DWORD code);
    DWORD code() const { return code_; }

private:
    DWORD code_;
};

[[noreturn]] void raiseLastOsError();
// The kind of a system error code: a full disk, a file in use, one not found, access denied.
ErrorKind errorKindOfSystemError(DWORD code);
std::string systemErrorText(DWORD code);

} // namespace pond::win
