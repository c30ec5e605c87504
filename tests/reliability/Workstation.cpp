// pondrick-workstation --data <company folder> --user <id> --role importer|linker|both --rounds <n>
//                      --report <file> [--first <round>] [--follow <the other's report>] [--go <event>]
// One workstation of the two-workstation test: the add-on's main window on the company, driven through
// its menus and buttons as a user drives them, round after round. The importer receives a catalog
// selection of its own each round (on the clipboard, then the link message, as a catalog application
// hands it over) and pushes the linked items' list prices into the most recent costs and the vendors'
// prices; the linker runs the vendor link window's and the item link window's auto-reconciles; "both"
// imports, reconciles and pushes. The rounds are numbered from --first on (1 unless given).
// With --follow a round starts only once the other workstation has ended the round before (or after
// 30 s), so that the two keep working side by side. With --go the add-on starts only once the named
// event is set (at most 30 s), so that two workstations can start at the same moment. The password comes from PONDRICK_PASSWORD, as the
// launcher takes it.
//
// The report gets one line per event, written as it happens: every box the add-on shows
// ("note <round> <text>", "error <round> <text>"), "round <n> <began> <ended>" after each round (tick
// counts, shared by the processes of one machine), and from
// the linker, after each round, the links it finds stored ("item <catalog code> <host item>",
// "vendor <manufacturer> <host vendor>"), so the test can check that each is still there at the end.
#include "app/Session.h"
#include "app/UMain.h"
#include "data/DataModule.h"
#include "linkwindows/items/ItemsRes.h"
#include "linkwindows/vendors/UvenRes.h"
#include "platform/core/Messages.h"
#include "platform/db/Table.h"
#include "pricepush/window/Uitemimport.h"
#include "resources/resource.h"
#include "tests/reliability/HandOver.h"
#include "tests/reliability/WorkstationRounds.h"
#include "tools/support/SignOn.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using namespace pond;

namespace {

class Report {
public:
    explicit Report(const std::string& path) : out_(std::fopen(path.c_str(), "ab")) {}
    ~Report()
    {
        if (out_)
            std::fclose(out_);
    }
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    explicit operator bool() const { return out_ != nullptr; }

    void line(const std::string& text)
    {
        std::string oneLine = text;
        for (char& c : oneLine)
            if (c == '\r' || c == '\n')
                c = ' ';
        std::fprintf(out_, "%s\n", oneLine.c_str());
        std::fflush(out_);
    }

private:
    std::FILE* out_;
};

// Every box goes to the report; questions are answered Yes, as the user who started the run would.
class ReportedMessages final : public Messages {
public:
    explicit ReportedMessages(Report& report) : report_(report) {}
    void note(const std::string& text) override { report_.line("note " + std::to_string(round) + " " + text); }
    void error(const std::string& text) override { report_.line("error " + std::to_string(round) + " " + text); }
    bool confirm(const std::string& text) override
    {
        report_.line("question " + std::to_string(round) + " " + text);
        return true;
    }
    int round = 0;

private:
    Report& report_;
};

HWND childWithCaption(app::TMain1& main, const char* caption)
{
    for (HWND child : main.children()) {
        char text[128] = {};
        GetWindowTextA(child, text, sizeof text);
        if (std::strcmp(text, caption) == 0)
            return child;
    }
    return nullptr;
}

void closeChildren(app::TMain1& main)
{
    for (HWND child : main.children())
        SendMessageA(child, WM_CLOSE, 0, 0);
    main.processPendingMessages();
}

void pressButton(HWND window, int id)
{
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

void pushPrices(app::TMain1& main)
{
    SendMessageA(main.hwnd(), WM_COMMAND, IDM_SEND_TO_POIV, 0);
    if (HWND child = childWithCaption(main, "Send To PO/IV")) {
        auto& window = dynamic_cast<pricepush::TItemImport&>(*ui::Window::fromHandle(child));
        window.UpdateRG.setItemIndex(1); // "Update Most Recent Cost"
        window.ItemPrice.setItemIndex(0); // with the list price
        window.RGVendor.setItemIndex(1); // the vendor's price: the list price
        window.update.click();
        main.processPendingMessages();
    }
    closeChildren(main);
}

// The links stored now that this workstation has not reported yet.
void reportLinks(Report& report, data::TDMKATLEX& dm, std::map<std::string, std::string>& reported)
{
    db::Table links(dm.ptrdata, "KATLEX");
    links.open();
    for (links.first(); !links.eof(); links.next()) {
        const std::string code = links.field("katlexcode").asString(), item = links.field("itemcode").asString();
        if (!item.empty() && reported.emplace("item " + code, item).second)
            report.line("item " + code + " " + item);
    }
    links.close();
    db::Table makers(dm.ptrdata, "traven");
    makers.open();
    for (makers.first(); !makers.eof(); makers.next()) {
        const std::string maker = makers.field("katlexven").asString(), vendor = makers.field("TSvendor").asString();
        if (!vendor.empty() && reported.emplace("vendor " + maker, vendor).second)
            report.line("vendor " + maker + " " + vendor);
    }
    makers.close();
}

void linkerRound(app::TMain1& main)
{
    SendMessageA(main.hwnd(), WM_COMMAND, IDM_VENDOR_LINKS, 0);
    if (HWND window = childWithCaption(main, "Maintain Vendor Link File")) {
        pressButton(window, IDB_VEN_AUTORECONCILE);
        main.processPendingMessages();
    }
    closeChildren(main);
    SendMessageA(main.hwnd(), WM_COMMAND, IDM_ITEM_LINKS, 0);
    if (HWND window = childWithCaption(main, "Maintain Item Link File")) {
        pressButton(window, IDB_ITEMS_AUTORECONCILE);
        main.processPendingMessages();
    }
    closeChildren(main);
}

// Waits until the other's report shows the end of `round`, at most 30 s.
void waitForRound(const std::string& report, int round)
{
    const std::string mark = "round " + std::to_string(round) + " ";
    for (int waited = 0; waited < 30000; waited += 20) {
        if (std::FILE* in = std::fopen(report.c_str(), "rb")) {
            char line[1024];
            bool found = false;
            while (!found && std::fgets(line, sizeof line, in))
                found = std::strncmp(line, mark.c_str(), mark.size()) == 0;
            std::fclose(in);
            if (found)
                return;
        }
        Sleep(20);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const auto arguments = tools::readSignOnArguments(argc, argv, {"--role", "--rounds", "--report", "--first", "--follow", "--go"});
    if (!arguments || !arguments->options.count("--role") || !arguments->options.count("--report")) {
        std::fprintf(stderr, "usage: pondrick-workstation --data <folder> --user <id> --role importer|linker "
                             "--rounds <n> --report <file>\n");
        return 2;
    }
    const std::string role = arguments->options.at("--role");
    auto number = [&](const char* name, int fallback) {
        return arguments->options.count(name) ? std::atoi(arguments->options.at(name).c_str()) : fallback;
    };
    const int rounds = number("--rounds", 1), first = number("--first", 1);
    Report report(arguments->options.at("--report"));
    if (!report)
        return 2;
    ReportedMessages shown(report);
    ScopedMessages scope(shown);

    app::session().Datalocation = arguments->data;
    app::session().TsUserid = arguments->user;
    std::string password = tools::readPassword();
    app::session().setPassword(password);
    SecureZeroMemory(password.data(), password.size());

    if (arguments->options.count("--go"))
        if (HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, arguments->options.at("--go").c_str())) {
            WaitForSingleObject(go, 30000);
            CloseHandle(go);
        }
    int result = 0;
    try {
        app::TMain1 main;
        main.FormCreate();
        ShowWindow(main.hwnd(), SW_SHOWNORMAL);
        main.processPendingMessages();
        std::map<std::string, std::string> reported;
        for (int round = first; round < first + rounds; ++round) {
            shown.round = round;
            if (arguments->options.count("--follow") && round > first)
                waitForRound(arguments->options.at("--follow"), round - 1);
            const std::string began = std::to_string(GetTickCount());
            if (role != "linker")
                test::handOverSelection(main, test::selectionOfRound(round));
            if (role != "importer")
                linkerRound(main);
            if (role != "linker")
                pushPrices(main);
            if (role == "linker")
                reportLinks(report, *data::DMKATLEX, reported);
            report.line("round " + std::to_string(round) + " " + began + " " + std::to_string(GetTickCount()));
        }
        closeChildren(main);
    } catch (const std::exception& e) {
        report.line(std::string("failed ") + e.what());
        result = 1;
    }
    data::FreeDMKATLEX();
    return result;
}
