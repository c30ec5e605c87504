#pragma once
// A program we started: its process handle, closed when the owner lets go. Letting go does not end the
// program.
#include "Handle.h"

#include <windows.h>

#include <optional>
#include <string>

namespace pond::win {

struct KernelHandleTraits {
    using Type = HANDLE;
    static Type null() { return nullptr; }
    static void release(Type handle) { CloseHandle(handle); }
};

class Process {
public:
    Process() = default;
    // Starts the command line with its main window shown as `showCommand` says. A process that could
    // not be started is an empty object (false); GetLastError tells why.
    static Process start(const std::string& commandLine, int showCommand = SW_SHOWNORMAL);

    explicit operator bool() const { return static_cast<bool>(process_); }
    DWORD id() const { return id_; }

    // Until the program waits for input (its first message loop), at most `milliseconds`.
    bool waitForInputIdle(DWORD milliseconds) const;
    // The exit code once the program has ended, or nothing when it still runs after `milliseconds`.
    std::optional<DWORD> waitForExit(DWORD milliseconds) const;
    // Ends the program if it still runs (by its own handle) and waits for it to be gone.
    void terminate() const;

private:
    UniqueHandle<KernelHandleTraits> process_;
    DWORD id_ = 0;
};

} // namespace pond::win
