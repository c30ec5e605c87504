// pondrick-hostcheck --data <company folder> --user <host user id>
// Loads the host settings exactly as the add-on does at start-up and prints what it found: the
// support engineer's check of an installation. The password comes from the environment variable
// PONDRICK_PASSWORD or, when that is not set, from the first line of standard input; it is never
// taken from the command line and never printed.
#include "data/StoreSetting.h"
#include "data/Tables.h"
#include "hostenv/TSSet.h"
#include "platform/db/Database.h"
#include "platform/db/StoreLocations.h"
#include "platform/db/Table.h"
#include "platform/db/odbc/OdbcStore.h"
#include "tools/support/SignOn.h"
#include "platform/core/Messages.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Takes a sign-on, passes it to the host settings object, loads that object and prints one
// labelled line per setting. A console message handler is put in place before the load, so
// messages sent to it while loading appear above the report. With a company folder given, the
// program then sets up the store backend, reads the store setting and counts the rows of the
// private and host tables, in that order. Store and table errors are printed and the run goes on.
class ConsoleMessages final : public pond::Messages {
public:
    void note(const std::string& text) override { std::printf("message: %s\n", oneLine(text).c_str()); }
    void error(const std::string& text) override { std::printf("error: %s\n", oneLine(text).c_str()); }
    // Answers No at once, so a question raised during the load cannot hold up a run with nobody at
    // the keyboard.
    bool confirm(const std::string& text) override
    {
        std::printf("question (answered No): %s\n", oneLine(text).c_str());
        return false;
    }

private:
    // Works on its own copy and replaces character by character: a CR LF pair becomes two spaces,
    // so the length stays the same.
    static std::string oneLine(std::string text)
    {
        for (char& c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        return text;
    }
};

// Pads the name to 20 columns; a longer one is printed whole and pushes its value to the right.
void show(const char* name, const std::string& value) { std::printf("  %-20s %s\n", name, value.c_str()); }
void show(const char* name, int value) { show(name, std::to_string(value)); }
// The explicit std::string matters: a bare const char* converts to bool before it converts to
// std::string, so this overload would call itself without end.
void show(const char* name, bool value) { show(name, std::string(value ? "yes" : "no")); }

// An empty path stays empty instead of becoming the root "\"; "C:\Demo" becomes "C:\Demo\", and a
// path already ending in a backslash is unchanged.
std::string withBackslash(const std::string& path) { return path.empty() || path.back() == '\\' ? path : path + "\\"; }

// Rows of each table in one database folder, or why it could not be read.
// The rows of each table, where the installation's store setting keeps the engine database's rows.
void showRows(const std::string& folder, const char* engineName, const std::vector<pond::db::TableDef>& tables)
{
    // One try covers the whole list: the first table that fails ends this folder's listing, while
    // counts already printed stand and the caller carries on.
    try {
        pond::db::StoreLocation location = pond::db::installationStores().locationOf(engineName);
        if (location.engine == pond::db::StoreLocation::Engine::Odbc)
            show("on the server", location.connection);
        pond::db::Database database(pond::db::AliasFolders{folder, folder}, location);
        for (const pond::db::TableDef& table : tables) {
            pond::db::Table rows(database, table.name);
            rows.open();
            show(table.name.c_str(), std::to_string(rows.recordCount()) + " rows");
        }
    } catch (const std::exception& error) {
        std::printf("  %s: %s\n", folder.c_str(), error.what());
    }
}

} // namespace

// Returns 2 for unusable arguments, 1 when Load fails and 0 when it succeeds. Trouble with the
// store or the tables shows only in the printed text, not in the exit code.
int main(int argc, char** argv)
{
    const auto arguments = pond::tools::readSignOnArguments(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "usage: pondrick-hostcheck --data <company folder> --user <user id>\n");
        return 2;
    }
    const std::string& data = arguments->data;
    std::string password = pond::tools::readPassword();

    // Declared before the scope that refers to it, so it is destroyed after that scope has ended.
    ConsoleMessages console;
    pond::ScopedMessages scope(console);
    pond::hostenv::TTSSet ts;
    ts.setPassword(password);
    ts.setId(arguments->user);
    ts.setPathToData(data);
    // A failed load does not stop the report; the values the object then holds are still printed.
    bool loaded = ts.Load();

    std::printf("Host settings (Load %s)\n", loaded ? "succeeded" : "failed");
    show("SystemDir", ts.SystemDir());
    show("SharedDirectory", ts.SharedDirectory());
    show("ReportsLocation", ts.ReportsLocation());
    show("TSVersion", ts.TSVersion());
    show("ShortDateFormat", ts.TSShortdateFormat());
    std::printf("Codes\n");
    show("JobFormat", ts.JobFormat());
    show("JobCCFormat", ts.JobCCFormat());
    show("EquipFormat", ts.EquipFormat());
    show("EquipCCFormat", ts.EquipCCFormat());
    show("GLAccountFormat", ts.GLAccountFormat());
    show("GLBaseFormat", ts.GLBaseFormat());
    show("GLPrefixFormat", ts.GLPrefixFormat());
    show("MinJobLength", ts.MinJobLength());
    show("MinJCCLength", ts.MinJCCLength());
    show("intCodeLenFGL", ts.intCodeLenFGL());
    std::printf("Captions\n");
    show("Job", ts.JobCn());
    show("Extra", ts.Extracn());
    show("Cost code", ts.JCCcn());
    show("Category", ts.JCatcn());
    show("Equipment", ts.Equipcn());
    show("Equip cost code", ts.EquipCCcn());
    show("CODesc", ts.CODesc());
    show("JC misc 1", ts.JCMiscCB1());
    std::printf("Upper-case codes\n");
    const auto caps = ts.GetCapitals();
    show("Vendor", caps.VendorCaps);
    show("Job", caps.JobCaps);
    show("Cost code", caps.JCCcaps);
    std::printf("File locations\n");
    show("Macros", ts.FileLocation().MacroLoc);
    show("Reports", ts.FileLocation().ReportLoc);
    show("Print-outs", ts.FileLocation().PrintOutsLoc);
    show("Imports", ts.FileLocation().ImportsLoc);
    show("APM", ts.nfl().APM);
    show("JCM", ts.nfl().JCM);
    show("GLM", ts.nfl().GLM);
    // With an empty folder the paths below would be relative, such as "PVData\TRData", and would
    // be looked up under the current directory.
    if (!data.empty()) {
        std::printf("Catalog selection and link files\n");
        // Has its own try so that both table listings are still attempted when the store setting
        // cannot be read.
        try {
            pond::db::odbc::useServerBackend();
            pond::data::readStoreSetting(password);
        } catch (const std::exception& error) {
            std::printf("  store setting: %s\n", error.what());
        }
        showRows(withBackslash(data) + "PVData\\TRData", "PKatlexData", pond::data::privateTables());
        std::printf("Host PO/IV tables\n");
        showRows(withBackslash(data) + "RODEData", "PACData", pond::data::hostInventoryTables());
    }
    return loaded ? 0 : 1;
}
