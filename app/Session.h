#pragma once
// Library-wide state, alive from the first call of the export until the library is unloaded.
#include <string>
#include <string_view>

namespace pond::app {

struct Session {
    std::string Datalocation; // the host's company data folder
    std::string TsUserid;     // the signed-on host user
    std::string sysshared;    // the host's shared directory

    Session() = default;
    ~Session() { clear(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& tspassword() const { return tspassword_; }
    void setPassword(std::string_view password); // kept in memory only, wiped when replaced
    // Empties every value, wiping the password; runs when the library is unloaded.
    void clear();

private:
    std::string tspassword_;
};

Session& session();

// Opens the main window and runs its message loop until it closes.
void runMainWindow();

} // namespace pond::app
