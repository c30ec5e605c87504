// host-file-writer <data file> <statement> <busy timeout in ms> <result file>
// Another workstation's write into a host data file: the statement in a transaction of its own,
// waiting for the file's lock at most the busy timeout, as a workstation of the add-on waits. The
// result file gets "written <ms waited>" (exit code 0) or "failed <ms waited> <error>" (exit code 1).
#include <sqlite3.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const DWORD started = GetTickCount();
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
    } else {
        sqlite3_busy_timeout(db, std::atoi(argv[3]));
        const std::string statement = std::string("BEGIN IMMEDIATE; ") + argv[2] + "; COMMIT";
        char* message = nullptr;
        if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            error = message ? message : "unknown error";
            sqlite3_free(message);
        }
    }
    sqlite3_close(db);
    const DWORD waited = GetTickCount() - started;
    if (std::FILE* out = std::fopen(argv[4], "wb")) {
        if (error.empty())
            std::fprintf(out, "written %lu", static_cast<unsigned long>(waited));
        else
            std::fprintf(out, "failed %lu %s", static_cast<unsigned long>(waited), error.c_str());
        std::fclose(out);
    }
    return error.empty() ? 0 : 1;
}
