// The stand-in for a Katlex catalog application (installed as TFWELEC.EXE, TFWPLMB.EXE, TFWHVAC.EXE).
// Without arguments it shows its catalog (the .CAT file of its own name beside it) and waits for the
// user. Scripted use, for tests and the demo (the options may also come from the environment variable
// POND_CATALOGAPP_SCRIPT, for a start without arguments):
//   --catalog FILE     the catalog to show
//   --rows LIST        items to select, numbered from 1: "1,4,10-12"
//   --text-file FILE   send this file's bytes as the selection in place of the selected items
//   --send             send as soon as a program asks for a link, then exit with its answer
//   --timeout-ms N     how long to wait for the request (default 30000); the answer is awaited however long
//   --environment-file FILE  write the environment it was started with to FILE, a variable a line, so a
//                      test sees what a program the add-on starts inherits
#include "Catalog.h"
#include "CatalogWindow.h"

#include "platform/core/Errors.h"
#include "platform/core/Text.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace pond;
using namespace pond::tools;

namespace {

std::string ownPath()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

std::string upper(std::string text)
{
    CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::string tradeTitle(const std::string& programName)
{
    std::string name = upper(programName);
    if (name == "TFWELEC")
        return "Katlex Electrical Catalog";
    if (name == "TFWPLMB")
        return "Katlex Plumbing Catalog";
    if (name == "TFWHVAC")
        return "Katlex HVAC Catalog";
    return "Katlex Catalog";
}

std::vector<std::size_t> parseRows(const std::string& list)
{
    std::vector<std::size_t> rows;
    std::istringstream in(list);
    std::string part;
    while (std::getline(in, part, ',')) {
        std::size_t dash = part.find('-');
        auto first = parseWholeNumber<unsigned long>(std::string_view(part).substr(0, dash));
        auto last = dash == std::string::npos ? first : parseWholeNumber<unsigned long>(std::string_view(part).substr(dash + 1));
        if (!first || !last || *first == 0 || *last < *first)
            throw Error("Bad row range " + part);
        for (unsigned long row = *first; row <= *last; ++row)
            rows.push_back(row - 1);
    }
    return rows;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("Could not read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeEnvironment(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    if (char* block = GetEnvironmentStringsA()) {
        for (const char* entry = block; *entry; entry += std::strlen(entry) + 1)
            out << entry << "\r\n";
        FreeEnvironmentStringsA(block);
    }
    if (!out)
        throw Error("Could not write " + path);
}

std::vector<std::string> arguments(int argc, char** argv)
{
    std::vector<std::string> list(argv + 1, argv + argc);
    if (list.empty()) {
        if (const char* script = std::getenv("POND_CATALOGAPP_SCRIPT")) {
            std::istringstream in(script);
            for (std::string word; in >> word;)
                list.push_back(word);
        }
    }
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string self = ownPath();
    const std::string folder = self.substr(0, self.find_last_of('\\') + 1);
    std::string programName = self.substr(folder.size());
    programName = programName.substr(0, programName.find_last_of('.'));

    CatalogOptions options;
    options.title = tradeTitle(programName);
    std::string catalogPath = folder + programName + ".CAT";
    try {
        std::vector<std::string> args = arguments(argc, argv);
        for (std::size_t at = 0; at < args.size(); ++at) {
            const std::string& option = args[at];
            auto value = [&]() -> const std::string& {
                if (at + 1 >= args.size())
                    throw Error("Option " + option + " needs a value");
                return args[++at];
            };
            if (option == "--catalog")
                catalogPath = value();
            else if (option == "--rows")
                options.rows = parseRows(value());
            else if (option == "--text-file")
                options.text = readFile(value());
            else if (option == "--send")
                options.sendOnRequest = true;
            else if (option == "--timeout-ms")
                options.timeoutMs = static_cast<unsigned>(std::stoul(value()));
            else if (option == "--environment-file")
                writeEnvironment(value());
            else
                throw Error("Unknown option " + option);
        }
        CatalogWindow window(Catalog::load(catalogPath), options);
        ShowWindow(window.hwnd(), SW_SHOWDEFAULT);
        UpdateWindow(window.hwnd());
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        return window.exitCode();
    } catch (const std::exception& e) {
        // Scripted runs are read by their exit code; a person sees the box.
        if (!options.sendOnRequest)
            MessageBoxA(nullptr, e.what(), options.title.c_str(), MB_OK | MB_ICONERROR);
        return kBadStart;
    }
}
