#pragma once
// Library-wide state, alive from the first call of the export until the library is unloaded.
#include <string>

namespace pond::app {

struct Session {
    std::string Datalocation; // the host's company data folder
    std::string TsUserid;     // the signed-on host user
    std::string sysshared;    // the host's shared directory

    const std::string& tspassword() const { return tspassword_; }
    void setPassword(const std::string& password); // kept in memory only, wiped when replaced

private:
    std::string tspassword_;
};

Session& session();

// Opens the main window and runs its message loop until it closes.
void runMainWindow();

} // namespace pond::app
