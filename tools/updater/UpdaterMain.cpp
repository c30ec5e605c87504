// Stand-in for a catalog product's update program (updELEC.EXE, updPLMB.EXE, updHVAC.EXE), installed
// beside the product's catalog application and its catalog. It applies an update issue the way the
// add-on expects: it reads the control file "\TSP\pondrick.cu" on its own drive (the add-on's folder
// and the industry), the update item list "EDPLIST" there, and writes "TRADE.DAT" with the issue's new
// prices of the listed items of its catalog (a first line of its own), then marks the status file
// "pondrick.upd" with the issue.
//
// The issue raises every price by a percentage. Started without arguments it uses 4 % and tells the
// user the outcome in a message box; with POND_UPDATER_SCRIPT set (for example "--raise 10 --issue
// 04-21") it shows nothing and its exit code says how it went: 0 done, 1 failed.
#include "TradeWriter.h"

#include "platform/core/Errors.h"
#include "tools/catalogapp/Catalog.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace pond;

struct Options {
    bool scripted = false;
    int raisePercent = 4;
    std::string issue = "04-21";
};

Options readOptions()
{
    Options options;
    char script[512] = {};
    if (GetEnvironmentVariableA("POND_UPDATER_SCRIPT", script, sizeof script) == 0)
        return options;
    options.scripted = true;
    std::istringstream words(script);
    for (std::string word; words >> word;) {
        if (word == "--raise")
            words >> options.raisePercent;
        else if (word == "--issue")
            words >> options.issue;
    }
    return options;
}

std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("Cannot read " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void writeWhole(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            throw Error("Cannot write " + temporary);
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw Error("Cannot write " + path);
}

// "12,345.67" -> 1234567
std::uint32_t cents(const std::string& price)
{
    std::uint64_t value = 0;
    for (char c : price)
        if (c >= '0' && c <= '9')
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xffffffffu));
}

std::uint32_t raised(std::uint32_t hundredths, int percent)
{
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(hundredths) * static_cast<std::uint64_t>(100 + percent) + 50) / 100);
}

// Returns the number of items written to the trade file.
std::size_t applyIssue(const Options& options)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string program = self;
    const std::string folder = program.substr(0, program.find_last_of('\\') + 1);
    std::string name = program.substr(folder.size());
    name = name.substr(0, name.find('.'));                    // updELEC
    const std::string trade = name.size() > 3 ? name.substr(3) : name; // ELEC
    const std::string drive = program.substr(0, 2);

    const std::vector<std::string> control = readLines(drive + "\\TSP\\pondrick.cu");
    if (control.size() < 6)
        throw Error("The control file " + drive + "\\TSP\\pondrick.cu has fewer than six lines");
    const std::string systemFolder = control[0] + control[1];

    std::set<std::string> listed;
    const std::vector<std::string> list = readLines(systemFolder + "\\EDPLIST");
    for (std::size_t i = 1; i < list.size(); ++i)
        if (!list[i].empty())
            listed.insert(list[i]);

    const tools::Catalog catalog = tools::Catalog::load(folder + "TFW" + trade + ".CAT");
    auto column = [&catalog](const char* title) {
        for (std::size_t i = 0; i < catalog.columns().size(); ++i)
            if (catalog.columns()[i] == title)
                return i;
        throw Error(std::string("The catalog has no column ") + title);
    };
    const std::size_t upc = column("UPC"), number = column("Catalog Number"), description = column("Description"),
                      unit = column("Unit Measure"), movement = column("Price Movement"), list0 = column("List"),
                      col1 = column("Col1"), col2 = column("Col2"), col3 = column("Col3"), resale = column("Resale"),
                      qty2 = column("Qty 2"), qty3 = column("Qty 3"), comm = column("Comm"),
                      maker = column("Mfr Name");

    std::string text = tools::tradeFirstLine(trade, options.issue) + "\r\n";
    std::size_t written = 0;
    for (std::size_t row = 0; row < catalog.size(); ++row) {
        if (!listed.count(tools::codeDigits(catalog.field(row, upc))))
            continue;
        tools::TradeItem item;
        item.upc = catalog.field(row, upc);
        item.comCode = catalog.field(row, comm);
        item.change = options.raisePercent > 0 ? "+" : options.raisePercent < 0 ? "-" : catalog.field(row, movement);
        item.vendor = catalog.field(row, maker);
        item.catalog = catalog.field(row, number);
        item.desc = catalog.field(row, description);
        item.q1 = catalog.field(row, qty2);
        item.q2 = catalog.field(row, qty3);
        item.uom = catalog.field(row, unit);
        item.list = raised(cents(catalog.field(row, list0)), options.raisePercent);
        item.col1 = raised(cents(catalog.field(row, col1)), options.raisePercent);
        item.col2 = raised(cents(catalog.field(row, col2)), options.raisePercent);
        item.col3 = raised(cents(catalog.field(row, col3)), options.raisePercent);
        item.resale = raised(cents(catalog.field(row, resale)), options.raisePercent);
        text += tools::tradeLine(item) + "\r\n";
        ++written;
    }
    writeWhole(systemFolder + "\\TRADE.DAT", text);

    SYSTEMTIME today;
    GetLocalTime(&today);
    char date[16];
    std::snprintf(date, sizeof date, "%02u/%02u/%02u", today.wDay, today.wMonth, today.wYear % 100);
    writeWhole(systemFolder + "\\pondrick.upd", "pondrick\r\n" + options.issue + "\r\n" + date + "\r\nCompleted.\r\n");
    return written;
}

} // namespace

int main()
{
    const Options options = readOptions();
    try {
        const std::size_t items = applyIssue(options);
        if (!options.scripted)
            MessageBoxA(nullptr, ("Update issue " + options.issue + " applied: " + std::to_string(items) +
                                  " linked items have new prices.").c_str(),
                        "KATLEX Update", MB_OK | MB_ICONINFORMATION);
        return 0;
    } catch (const std::exception& error) {
        if (!options.scripted)
            MessageBoxA(nullptr, error.what(), "KATLEX Update", MB_OK | MB_ICONERROR);
        else
            std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
