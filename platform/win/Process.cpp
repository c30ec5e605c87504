/*
 * Starts a program and keeps its process handle for the later waits and for ending it. On an empty
 * object the waits report failure and terminate does nothing.
 */
#include "Process.h"

#include <vector>

namespace pond::win {

Process Process::start(const std::string& commandLine, int showCommand)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION info = {};
    // CreateProcessA takes a non-const command line, so it gets a writable copy with its own
    // terminator.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    Process process;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return process;
    // Closing the thread handle does not stop the thread; the process handle is the one kept.
    CloseHandle(info.hThread);
    process.process_.reset(info.hProcess);
    process.id_ = info.dwProcessId;
    return process;
}

bool Process::waitForInputIdle(DWORD milliseconds) const
{
    return process_ && WaitForInputIdle(process_.get(), milliseconds) == 0;
}

std::optional<DWORD> Process::waitForExit(DWORD milliseconds) const
{
    DWORD code = 0;
    // The code is read only after the wait has seen the end, since a running program would report
    // STILL_ACTIVE (259).
    if (!process_ || WaitForSingleObject(process_.get(), milliseconds) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process_.get(), &code))
        return std::nullopt;
    return code;
}

void Process::terminate() const
{
    // A wait of zero just asks whether the program still runs. TerminateProcess returns before the
    // process is gone, hence the second wait, five seconds at most.
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 255);
        WaitForSingleObject(process_.get(), 5000);
    }
}

} // namespace pond::win
