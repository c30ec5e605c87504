// pondrick-push: a Send To PO/IV run without a window, for an office's scheduled task.
//
//   pondrick-push --data <company folder> --user <host user> [--cost C] [--price P] [--vendor V] [--update]
//                 [--leave-out-flagged] [--preview FILE.csv]
//   pondrick-push --data <company folder> --user <host user> --suggest FILE.csv
//
// The password comes from the environment variable PONDRICK_PASSWORD or, when that is not set, from
// the first line of standard input; never from the command line, so it shows in no process list or
// task definition. The run is the window's own, through the DLL's run_push export: the same update
// log, journal and summary file. Notes go to standard output, an error to standard error as one
// line; the exit code says how it ended (0 done, 1 usage, 2 sign-on or data, 3 run failed, 4 stopped).
#include "app/PushExport.h"
#include "platform/win/Environment.h"
#include "pricepush/rules/ChoiceTexts.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using pond::pricepush::costMethodTexts;
using pond::pricepush::itemPriceTexts;
using pond::pricepush::vendorPriceTexts;

// A choice by its short name or its number, in the order of the window's radio group.
struct Choice {
    const char* option;
    const char* group; // as the window captions it
    std::vector<const char*> names;
    const std::vector<std::string>& (*texts)();
};

const Choice kChoices[] = {
    {"--cost", "Item Cost Update Method", {"none", "recent", "field3", "field4", "field5", "field6"}, &costMethodTexts},
    {"--price", "KATLEX Price Selection", {"list", "col1", "col2", "col3"}, &itemPriceTexts},
    {"--vendor", "Update Vendor's Most Recent Price", {"none", "list", "col1", "col2", "col3"}, &vendorPriceTexts},
};

void usage(FILE* out)
{
    std::fprintf(out, "usage: pondrick-push --data <company folder> --user <host user> [--cost C] [--price P]\n"
                      "                     [--vendor V] [--update] [--leave-out-flagged] [--preview FILE.csv]\n"
                      "       pondrick-push --data <company folder> --user <host user> --suggest FILE.csv\n"
                      "\n"
                      "  --update             the update run over the trade file an update issue left, instead\n"
                      "                       of the normal run over the catalog selection\n"
                      "  --leave-out-flagged  leave out the price lines with a flagged change (a change of more\n"
                      "                       than 25 per cent, a unit mismatch, ...), as the window's option does\n"
                      "  --preview            only write the preview of the run to FILE.csv; nothing is changed\n"
                      "  --suggest            no run: write the link suggestions for every unlinked catalog item\n"
                      "                       and manufacturer to FILE.csv (Kind,Catalog code,Suggested code,\n"
                      "                       Confidence,Evidence); nothing is changed\n"
                      "\n"
                      "The password is read from the environment variable PONDRICK_PASSWORD, or else from the\n"
                      "first line of standard input; it is never taken from the command line.\n"
                      "\n"
                      "The choices, by name or number (the default is 0):\n");
    for (const Choice& choice : kChoices) {
        std::fprintf(out, "  %s (%s):\n", choice.option, choice.group);
        const std::vector<std::string>& texts = choice.texts();
        for (size_t i = 0; i < choice.names.size() && i < texts.size(); ++i)
            std::fprintf(out, "    %zu  %-7s %s\n", i, choice.names[i], texts[i].c_str());
    }
    std::fprintf(out, "\nExit codes: 0 done, 1 usage, 2 sign-on or data, 3 run failed, 4 stopped (Ctrl+C).\n");
}

int fail(int code, const std::string& line)
{
    std::fprintf(stderr, "pondrick-push: %s\n", line.c_str());
    return code;
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// --password, -p, /pwd:x, --pass=x ...: any option naming a password.
bool looksLikePasswordOption(const std::string& argument)
{
    size_t start = argument.find_first_not_of("-/");
    if (start == 0 || start == std::string::npos)
        return false;
    std::string name = lowerCase(argument.substr(start, argument.find_first_of("=:", start) - start));
    return name == "p" || name == "pw" || name == "pwd" || name.rfind("pass", 0) == 0 ||
           name.find("password") != std::string::npos;
}

std::optional<int> choiceIndex(const Choice& choice, const std::string& value)
{
    const std::string wanted = lowerCase(value);
    for (size_t i = 0; i < choice.names.size(); ++i)
        if (wanted == choice.names[i] || wanted == std::to_string(i))
            return static_cast<int>(i);
    return std::nullopt;
}

// The password, from the environment (which then no longer holds it) or standard input; the copy
// is wiped by the caller.
bool readPassword(std::string& password)
{
    if (pond::win::takeEnvironmentVariable("PONDRICK_PASSWORD", password))
        return true;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(input, &mode);
    if (console) {
        std::fprintf(stderr, "Password: ");
        SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    bool read = false;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        read = true;
        if (c == '\n')
            break;
        if (c != '\r')
            password += static_cast<char>(c);
    }
    if (console) {
        SetConsoleMode(input, mode);
        std::fprintf(stderr, "\n");
    }
    return read;
}

void wipe(std::string& secret)
{
    SecureZeroMemory(secret.data(), secret.size());
    secret.clear();
}

void __stdcall report(int kind, const char* text)
{
    if (kind == POND_PUSH_ERROR) {
        // One line: the line ends of a longer error become blanks.
        std::string line = text ? text : "";
        for (char& c : line)
            if (c == '\r' || c == '\n')
                c = ' ';
        std::fprintf(stderr, "pondrick-push: %s\n", line.c_str());
    } else {
        std::string lines = text ? text : "";
        std::string unixLines;
        for (char c : lines)
            if (c != '\r')
                unixLines += c;
        std::fprintf(stdout, "%s\n", unixLines.c_str());
        std::fflush(stdout);
    }
}

// The DLL beside this program, by its full path: no other folder is searched.
std::string libraryBesideProgram()
{
    char path[MAX_PATH * 2] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + "Pondrick.dll";
}

} // namespace

int main(int argc, char** argv)
{
    std::string data, user, preview, suggestions;
    bool update = false, leaveOutFlagged = false, havePreview = false, haveSuggestions = false;
    int choices[3] = {0, 0, 0};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (looksLikePasswordOption(argument))
            return fail(POND_PUSH_USAGE, "a password is never taken from the command line: set PONDRICK_PASSWORD or "
                                         "give it on standard input");
        if (argument == "--help" || argument == "-h" || argument == "/?") {
            usage(stdout);
            return POND_PUSH_DONE;
        }
        if (argument == "--update" || argument == "--leave-out-flagged") {
            (argument == "--update" ? update : leaveOutFlagged) = true;
            continue;
        }
        const bool takesValue = argument == "--data" || argument == "--user" || argument == "--preview" ||
                                argument == "--suggest" ||
                                argument == "--cost" || argument == "--price" || argument == "--vendor";
        // An argument is named by its place, never repeated: a password typed in the wrong place
        // would be printed otherwise.
        if (!takesValue)
            return fail(POND_PUSH_USAGE, "argument " + std::to_string(i) + " is unknown (--help lists them)");
        if (i + 1 >= argc)
            return fail(POND_PUSH_USAGE, argument + " needs a value (--help lists them)");
        const std::string value = argv[++i];
        if (argument == "--data")
            data = value;
        else if (argument == "--user")
            user = value;
        else if (argument == "--preview")
            preview = value, havePreview = true;
        else if (argument == "--suggest")
            suggestions = value, haveSuggestions = true;
        else {
            for (int c = 0; c < 3; ++c) {
                if (argument != kChoices[c].option)
                    continue;
                std::optional<int> index = choiceIndex(kChoices[c], value);
                if (!index)
                    return fail(POND_PUSH_USAGE, "the value of " + argument + " (argument " + std::to_string(i) +
                                                     ") is no choice for it (--help lists them)");
                choices[c] = *index;
            }
        }
    }
    if (data.empty() || user.empty())
        return fail(POND_PUSH_USAGE, "--data and --user are needed (--help lists the arguments)");
    if (haveSuggestions && (havePreview || update || leaveOutFlagged))
        return fail(POND_PUSH_USAGE, "--suggest makes no run: it goes without --preview, --update and "
                                     "--leave-out-flagged (--help lists the arguments)");
    if (haveSuggestions && suggestions.empty())
        return fail(POND_PUSH_USAGE, "--suggest needs a file name (--help lists the arguments)");

    const std::string library = libraryBesideProgram();
    HMODULE module = LoadLibraryExA(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return fail(POND_PUSH_RUN_FAILED, "the add-on " + library + " could not be loaded (error " +
                                              std::to_string(GetLastError()) + ")");
    auto runPush = reinterpret_cast<PondRunPush>(reinterpret_cast<void*>(GetProcAddress(module, POND_RUN_PUSH_EXPORT)));
    if (!runPush)
        return fail(POND_PUSH_RUN_FAILED, "the add-on " + library + " has no " POND_RUN_PUSH_EXPORT " export");

    std::string password;
    if (!readPassword(password))
        return fail(POND_PUSH_USAGE, "no password: set PONDRICK_PASSWORD or give it on standard input");
    // The user is named in the log, the summary and the run journal: the password must not be.
    if (user == password) {
        wipe(password);
        return fail(POND_PUSH_USAGE, "--user is the password: give the host user there (--help lists the arguments)");
    }
    const int options = (update ? POND_PUSH_UPDATE_RUN : 0) | (leaveOutFlagged ? POND_PUSH_LEAVE_OUT_FLAGGED : 0) |
                        (haveSuggestions ? POND_PUSH_SUGGEST_LINKS : 0);
    const char* file = haveSuggestions ? suggestions.c_str() : havePreview ? preview.c_str() : nullptr;
    const int result = runPush(data.c_str(), user.c_str(), password.c_str(), options, choices[0], choices[1],
                               choices[2], file, &report);
    wipe(password);
    std::fflush(stdout);
    FreeLibrary(module);
    return result;
}
