// Two workstations on one company folder at once, each an add-on process of its own
// (pondrick-workstation): one imports catalog selections and pushes their prices, the other runs the
// vendor and the item auto-reconciles, round after round. Afterwards every change either committed is
// there: the selections' rows and links, the links the reconciles made, and for every cost and vendor
// price line of the day's log the host row it names, and no host change without its line. A wait for
// the other's lock may end in the clear "in use by another program" message, never silently; neither
// process may hang. POND_WORKSTATION_ROUNDS sets the rounds (3 unless set; the suite's full form: 20).
#include "HandOver.h"
#include "SmallDisk.h"
#include "WorkstationRounds.h"

#include "tests/app/AppFixture.h"
#include "app/FirstRun.h"
#include "app/UMain.h"
#include "data/DataModule.h"
#include "linkwindows/items/ItemsRes.h"
#include "linkwindows/vendors/UvenRes.h"
#include "platform/ui/Dialog.h"
#include "pricepush/window/Uitemimport.h"
#include "resources/resource.h"
#include "tools/demoinstall/DemoCompany.h"

#include <sqlite3.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace pond;
using namespace pond::test;

namespace {

int rounds()
{
    const char* set = std::getenv("POND_WORKSTATION_ROUNDS");
    const int n = set ? std::atoi(set) : 0;
    return n > 0 ? n : 3;
}

std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> all;
    for (std::string word; in >> word;)
        all.push_back(word);
    return all;
}

// Rows of one query on a SQLite file, each as its columns' texts joined by '|'.
std::set<std::string> query(const std::string& file, const std::string& sql)
{
    std::set<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw Error("cannot open " + file);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        std::string error = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw Error(sql + ": " + error);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const unsigned char* text = sqlite3_column_text(statement, column);
            row += (column ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.insert(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::string price(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

struct Workstation {
    std::string role, user, report;
    PROCESS_INFORMATION process{};
};

// The host company both workstations share: an item for every catalog item of every round, a vendor
// for every round's manufacturer.
class SharedCompany : public AppTest {
protected:
    SharedCompany()
    {
        host.addOnLibrary = tools::programFolder() + "Pondrick.dll";
        host.vendors.clear();
        tools::DemoCompany company;
        company.classes.push_back({"FIT", "FITTINGS", "4000", "5000", "1200"});
        for (int round = 1; round <= rounds(); ++round) {
            host.vendors.push_back({vendorCode(round), vendorName(round)});
            for (int item = 0; item < kItemsPerRound; ++item)
                company.items.push_back({hostItem(round, item), "FITTING " + hostItem(round, item), "FIT", "EACH"});
        }
        host.fillHostDatabases = [company](db::Database& inventory, db::Database& payables) {
            tools::writeDemoCompany(company, inventory, payables);
        };
        host.layDown();
    }

    // Starts the workstation for `roundCount` rounds (the test's unless given); with `follow`, each of
    // its rounds waits for that one's round before; with `go`, it starts once that event is set. Its report goes to a file named after its role
    // unless one is named already.
    void start(Workstation& station, const Workstation* follow = nullptr, int roundCount = -1, const std::string& go = "",
               int firstRound = 1)
    {
        if (station.report.empty())
            station.report = folder.path(station.role + ".report");
        std::string command = "\"" + tools::programFolder() + "pondrick-workstation.exe\" --data \"" + host.companyDir +
                              "\" --user " + station.user + " --role " + station.role + " --rounds " +
                              std::to_string(roundCount < 0 ? rounds() : roundCount) + " --report \"" + station.report + "\"";
        if (follow)
            command += " --follow \"" + follow->report + "\"";
        if (!go.empty())
            command += " --go " + go;
        command += " --first " + std::to_string(firstRound);
        SetEnvironmentVariableA("PONDRICK_PASSWORD", "s3cret!");
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &station.process))
            << GetLastError();
    }

    // Waits for both, at most `milliseconds` in all; a process still running then is stopped and fails.
    void waitForBoth(Workstation& a, Workstation& b, DWORD milliseconds)
    {
        HANDLE both[] = {a.process.hProcess, b.process.hProcess};
        const DWORD waited = WaitForMultipleObjects(2, both, TRUE, milliseconds);
        for (Workstation* station : {&a, &b}) {
            DWORD code = STILL_ACTIVE;
            GetExitCodeProcess(station->process.hProcess, &code);
            if (code == STILL_ACTIVE) {
                TerminateProcess(station->process.hProcess, 9);
                WaitForSingleObject(station->process.hProcess, 5000);
                ADD_FAILURE() << "the " << station->role << " did not end within " << milliseconds / 1000 << " s";
            } else {
                EXPECT_EQ(code, 0u) << "the " << station->role << " failed";
            }
            CloseHandle(station->process.hThread);
            CloseHandle(station->process.hProcess);
        }
        EXPECT_NE(waited, WAIT_TIMEOUT);
    }

    // Waits for one workstation, at most `milliseconds`; one still running then is stopped and fails.
    void waitFor(Workstation& station, DWORD milliseconds)
    {
        const DWORD waited = WaitForSingleObject(station.process.hProcess, milliseconds);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(station.process.hProcess, &code);
        if (code == STILL_ACTIVE) {
            TerminateProcess(station.process.hProcess, 9);
            WaitForSingleObject(station.process.hProcess, 5000);
            ADD_FAILURE() << "the " << station.role << " did not end within " << milliseconds / 1000 << " s";
        } else {
            EXPECT_EQ(code, 0u) << "the " << station.role << " failed";
        }
        CloseHandle(station.process.hThread);
        CloseHandle(station.process.hProcess);
        EXPECT_NE(waited, WAIT_TIMEOUT);
    }

    // The host fields changed without a line in the day's log: costs set and supplier rows there
    // that no cost or vendor price line names.
    std::size_t changesWithoutALine()
    {
        std::set<std::string> costLines, vendorLines;
        for (const std::string& line : linesOf(todaysLog())) {
            const std::vector<std::string> w = words(line);
            if (line.find("New Price for") != std::string::npos && !w.empty())
                costLines.insert(w[0]);
            else if (line.find("New Vendor Price") != std::string::npos && w.size() > 1)
                vendorLines.insert(w[1] + "|" + w[0]);
        }
        std::size_t without = 0;
        for (const std::string& code : query(host.companyDir + "\\RODEData\\itmmastr.sqlite",
                                             "SELECT itemcode FROM itmmastr WHERE mostrecentcost <> 0"))
            without += costLines.count(code) == 0;
        for (const std::string& row :
             query(host.companyDir + "\\RODEData\\icsuppitms.sqlite", "SELECT itemcode, supplier FROM icsuppitms"))
            without += vendorLines.count(row) == 0;
        return without;
    }

    // Every cost and vendor price line of the day's log has its host row, every host change its line,
    // and no journal waits in the log folder; the numbers of costs and vendor prices.
    std::pair<std::size_t, std::size_t> expectEveryHostChangeWithItsLine()
    {
        std::set<std::string> costLines, vendorLines;
        for (const std::string& line : linesOf(todaysLog())) {
            const std::vector<std::string> w = words(line);
            if (line.find("New Price for") != std::string::npos && !w.empty())
                costLines.insert(w[0]);
            else if (line.find("New Vendor Price") != std::string::npos && w.size() > 1)
                vendorLines.insert(w[1] + "|" + w[0]);
        }
        std::set<std::string> costed;
        for (const std::string& row : query(host.companyDir + "\\RODEData\\itmmastr.sqlite",
                                            "SELECT itemcode, printf('%.2f', mostrecentcost) FROM itmmastr "
                                            "WHERE mostrecentcost <> 0")) {
            const std::string code = row.substr(0, row.find('|'));
            costed.insert(code);
            const int round = std::atoi(code.substr(1, 2).c_str()), item = std::atoi(code.substr(3, 2).c_str());
            EXPECT_EQ(row, code + "|" + price(listPrice(round, item)));
        }
        EXPECT_EQ(costed, costLines);
        EXPECT_EQ(query(host.companyDir + "\\RODEData\\icsuppitms.sqlite", "SELECT itemcode, supplier FROM icsuppitms"),
                  vendorLines);
        const std::string logs = listFiles(host.systemDir + "\\Pondrick\\logs");
        EXPECT_EQ(logs.find(".journal"), std::string::npos) << logs;
        return {costed.size(), vendorLines.size()};
    }

    std::string todaysLog() const
    {
        SYSTEMTIME now;
        GetLocalTime(&now);
        return host.systemDir + "\\Pondrick\\logs\\TU" + std::to_string(now.wDay) + std::to_string(now.wMonth) +
               std::to_string(now.wYear) + ".log";
    }
};

class TwoWorkstations : public SharedCompany {
protected:
    TwoWorkstations()
    {
        // The first start, with its store, made before the two start: both find it there.
        {
            app::TMain1 main;
            main.FormCreate();
        }
        data::FreeDMKATLEX();
        shown.notes.clear();
    }
};

TEST_F(TwoWorkstations, EveryChangeEitherCommittedIsThereAfterwardsAndNeitherHangs)
{
    Workstation importer{"importer", "ANNA"}, linker{"linker", "BEN"};
    start(importer);
    start(linker, &importer); // the linker's rounds beside the importer's
    ASSERT_NE(linker.process.hProcess, nullptr);
    waitForBoth(importer, linker, 30000 + 15000 * static_cast<DWORD>(rounds()));

    // The boxes each showed: only completion notes, and waits that ended in the clear busy message.
    int busy = 0;
    std::vector<std::pair<unsigned long, unsigned long>> importSpans, reconcileSpans;
    std::set<int> importedRounds;
    std::map<std::string, std::string> linkedItems, linkedVendors;
    for (const Workstation* station : {&importer, &linker}) {
        for (const std::string& line : linesOf(station->report)) {
            const std::vector<std::string> w = words(line);
            if (w.empty())
                continue;
            if (w[0] == "error") {
                if (line.find("in use by another program") != std::string::npos)
                    ++busy;
                else
                    ADD_FAILURE() << station->role << ": " << line;
            } else if (w[0] == "note") {
                EXPECT_NE(line.find("Update Complete. There were"), std::string::npos) << station->role << ": " << line;
            } else if (w[0] == "round" && w.size() == 4) {
                const std::pair<unsigned long, unsigned long> span{std::stoul(w[2]), std::stoul(w[3])};
                (station == &importer ? importSpans : reconcileSpans).push_back(span);
            } else if (w[0] == "item" && w.size() == 3) {
                linkedItems[w[1]] = w[2];
            } else if (w[0] == "vendor" && w.size() == 3) {
                linkedVendors[w[1]] = w[2];
            } else if (w[0] != "question") {
                ADD_FAILURE() << station->role << ": " << line;
            }
        }
    }
    EXPECT_EQ(importSpans.size(), static_cast<std::size_t>(rounds()));
    EXPECT_EQ(reconcileSpans.size(), static_cast<std::size_t>(rounds()));
    // The linker's rounds that ran while an import and push was under way.
    int overlapping = 0;
    for (const auto& reconcile : reconcileSpans)
        for (const auto& import : importSpans)
            if (reconcile.first < import.second && import.first < reconcile.second) {
                ++overlapping;
                break;
            }

    const std::string store = host.companyDir + "\\PVData\\TRData\\trdata.sqlite";
    const std::string items = host.companyDir + "\\RODEData\\itmmastr.sqlite";
    const std::string suppliers = host.companyDir + "\\RODEData\\icsuppitms.sqlite";
    for (const std::string& file : {store, items, suppliers})
        EXPECT_EQ(query(file, "PRAGMA integrity_check"), std::set<std::string>{"ok"}) << file;

    // Every selection's rows and their links. A round refused as busy may lack its rows, and only
    // then.
    const std::set<std::string> selection = query(store, "SELECT UPC, printf('%.2f', ListPrice) FROM TRImport");
    const std::set<std::string> links = query(store, "SELECT katlexcode FROM KATLEX");
    int roundsStored = 0;
    for (int round = 1; round <= rounds(); ++round) {
        int stored = 0;
        for (int item = 0; item < kItemsPerRound; ++item) {
            stored += selection.count(catalogCode(round, item) + "|" + price(listPrice(round, item))) &&
                      links.count(catalogCode(round, item));
        }
        EXPECT_TRUE(stored == kItemsPerRound || (stored == 0 && busy > 0)) << "round " << round << ": " << stored;
        roundsStored += stored == kItemsPerRound;
    }

    // Every link the linker saw stored is still there, as it was.
    const std::set<std::string> itemLinks = query(store, "SELECT katlexcode, itemcode FROM KATLEX WHERE itemcode <> ''");
    for (const auto& [code, item] : linkedItems)
        EXPECT_TRUE(itemLinks.count(code + "|" + item)) << code << " " << item;
    const std::set<std::string> vendorLinks = query(store, "SELECT katlexven, TSvendor FROM traven WHERE TSvendor <> ''");
    for (const auto& [maker, vendor] : linkedVendors)
        EXPECT_TRUE(vendorLinks.count(maker + "|" + vendor)) << maker << " " << vendor;
    EXPECT_FALSE(linkedItems.empty());

    const auto [costed, vendorPrices] = expectEveryHostChangeWithItsLine();
    EXPECT_GT(costed, 0u) << "no push reached a linked item";

    RecordProperty("rounds", rounds());
    RecordProperty("busy", busy);
    std::printf("two workstations: %d rounds (%d of the linker's beside an import and push), %d selections stored whole, %zu item links and %zu vendor links kept, "
                "%zu costs and %zu vendor prices each with its log line, %d waits ended as busy\n",
                rounds(), overlapping, roundsStored, linkedItems.size(), linkedVendors.size(), costed, vendorPrices, busy);
}

TEST_F(TwoWorkstations, TwoPushingAtOnceKeepEveryChangeOfBothWithItsLineInTheDaysLog)
{
    // Each imports, links and pushes rounds of its own, both at once.
    const int firstHalf = (rounds() + 1) / 2;
    Workstation anna{"both", "ANNA"}, ben{"both", "BEN"};
    anna.report = folder.path("anna.report");
    ben.report = folder.path("ben.report");
    const std::string signal = "pondrick-push-" + std::to_string(GetCurrentProcessId());
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, signal.c_str());
    start(anna, nullptr, firstHalf, signal, 1);
    start(ben, nullptr, rounds() - firstHalf, signal, firstHalf + 1);
    Sleep(1000);
    SetEvent(go);
    waitForBoth(anna, ben, 30000 + 15000 * static_cast<DWORD>(rounds()));
    CloseHandle(go);

    int busy = 0;
    for (const Workstation* station : {&anna, &ben})
        for (const std::string& line : linesOf(station->report)) {
            if (line.rfind("error ", 0) == 0 && line.find("in use by another program") != std::string::npos)
                ++busy;
            else if (line.rfind("round ", 0) != 0 && line.rfind("question ", 0) != 0 &&
                     line.find("Update Complete. There were") == std::string::npos)
                ADD_FAILURE() << station->user << ": " << line;
        }
    const auto [costed, vendorPrices] = expectEveryHostChangeWithItsLine();
    EXPECT_GT(costed, 0u);
    // Each pushed. A push finds the selection rows of both, so one that comes after the other's may
    // find every value written already: it changes nothing and adds no block to the day's log.
    for (const Workstation* station : {&anna, &ben}) {
        int pushes = 0;
        for (const std::string& line : linesOf(station->report))
            pushes += line.find("Update Complete. There were") != std::string::npos;
        EXPECT_GT(pushes, 0) << station->user;
    }
    const std::string log = readTextFile(todaysLog());
    EXPECT_TRUE(log.find("By User - ANNA") != std::string::npos || log.find("By User - BEN") != std::string::npos);
    std::printf("two workstations pushing at once: %zu costs and %zu vendor prices each with its log line, %d waits "
                "ended as busy\n", costed, vendorPrices, busy);
}

// Another workstation in a read transaction on one host file (a preview, an item auto-reconcile) for
// as long as it likes: it holds it from before the round until the push has given up waiting.
class TransactionHeld {
public:
    // Opens `file` with `openFlags`, runs `begin`, and runs `end` when the object goes.
    TransactionHeld(const std::string& file, int openFlags, const std::string& begin, const char* end) : end_(end)
    {
        if (sqlite3_open_v2(file.c_str(), &db_, openFlags, nullptr) != SQLITE_OK ||
            sqlite3_exec(db_, begin.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw Error("cannot hold " + file + ": " + sqlite3_errmsg(db_));
    }
    ~TransactionHeld()
    {
        sqlite3_exec(db_, end_, nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    TransactionHeld(const TransactionHeld&) = delete;
    TransactionHeld& operator=(const TransactionHeld&) = delete;

private:
    sqlite3* db_ = nullptr;
    const char* end_;
};

class ReadTransactionHeld : public TransactionHeld {
public:
    ReadTransactionHeld(const std::string& file, const std::string& table)
        : TransactionHeld(file, SQLITE_OPEN_READONLY, "BEGIN; SELECT count(*) FROM " + table, "COMMIT")
    {
    }
};

// Waits until the report has a line beginning with `mark`, at most `milliseconds`.
bool waitForLine(const std::string& report, const std::string& mark, DWORD milliseconds)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 20) {
        for (const std::string& line : linesOf(report))
            if (line.rfind(mark, 0) == 0)
                return true;
        Sleep(20);
    }
    return false;
}

void CALLBACK closeTheListing(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (ui::Dialog* dialog = ui::Dialog::current()) {
        KillTimer(nullptr, timer);
        dialog->end(IDOK);
    }
}

// One workstation pushes round after round while the other holds a read transaction on the supplier
// file (round 1), then on the item master (round 2), past the push's wait for its commit; round 3
// runs free. The refused batches keep nothing in either file, every field the host kept has its line
// after each round, and the undo of the last run puts back exactly what it kept: every cost is as
// the company began.
TEST_F(TwoWorkstations, AReaderHoldingEitherHostFileAtTheCommitLeavesNoChangeWithoutItsLine)
{
    const std::string items = host.companyDir + "\\RODEData\\itmmastr.sqlite";
    const std::string suppliers = host.companyDir + "\\RODEData\\icsuppitms.sqlite";
    Workstation pusher{"both", "ANNA"}, reader{"reader", "BEN"};
    reader.report = folder.path("reader.report");
    std::ofstream(reader.report, std::ios::binary).close();
    auto held = std::make_unique<ReadTransactionHeld>(suppliers, "icsuppitms");
    std::vector<std::size_t> withoutALine; // after each round, then at the end
    start(pusher, &reader, 3);
    for (int round = 1; round <= 2; ++round) {
        // The pusher's next round waits for the reader's line, so the next hold is in place first.
        ASSERT_TRUE(waitForLine(pusher.report, "round " + std::to_string(round) + " ", 100000)) << round;
        withoutALine.push_back(changesWithoutALine());
        held.reset();
        if (round == 1)
            held = std::make_unique<ReadTransactionHeld>(items, "itmmastr");
        std::ofstream(reader.report, std::ios::binary | std::ios::app) << "round " << round << " 0 0\n";
    }
    waitFor(pusher, 100000);

    std::vector<std::string> refused, others;
    for (const std::string& line : linesOf(pusher.report)) {
        if (line.rfind("error ", 0) == 0 && line.find("in use by another program") != std::string::npos)
            refused.push_back(line);
        else if (line.rfind("round ", 0) != 0 && line.rfind("question ", 0) != 0 &&
                 line.find("Update Complete. There were") == std::string::npos)
            others.push_back(line);
    }
    EXPECT_EQ(refused.size(), 2u) << testing::PrintToString(refused);
    EXPECT_TRUE(others.empty()) << testing::PrintToString(others);
    withoutALine.push_back(changesWithoutALine());
    EXPECT_EQ(withoutALine, std::vector<std::size_t>(3, 0));
    const auto [costed, vendorPrices] = expectEveryHostChangeWithItsLine();
    // The free round pushes the selection of every round so far.
    EXPECT_EQ(costed, static_cast<std::size_t>(3 * kItemsPerRound)) << testing::PrintToString(linesOf(pusher.report));

    // The undo of the last run puts back every cost it kept, and no other is left changed.
    {
        app::TMain1 main;
        main.FormCreate();
        SendMessageA(main.hwnd(), WM_COMMAND, IDM_SEND_TO_POIV, 0);
        main.processPendingMessages();
        auto& window = dynamic_cast<pricepush::TItemImport&>(*ui::Window::fromHandle(main.children().at(0)));
        shown.answer = true;
        shown.notes.clear();
        SetTimer(nullptr, 0, 50, &closeTheListing);
        window.btnUndo.click();
        for (HWND child : main.children())
            SendMessageA(child, WM_CLOSE, 0, 0);
        main.processPendingMessages();
        EXPECT_TRUE(shown.errors.empty()) << testing::PrintToString(shown.errors);
        ASSERT_EQ(shown.notes.size(), 1u) << testing::PrintToString(shown.notes);
        EXPECT_EQ(shown.notes[0].rfind("Undo Complete. ", 0), 0u) << shown.notes[0];
        EXPECT_NE(shown.notes[0].find(" 0 were changed since"), std::string::npos) << shown.notes[0];
    }
    data::FreeDMKATLEX();
    EXPECT_EQ(query(items, "SELECT count(*) FROM itmmastr WHERE mostrecentcost <> 0"), std::set<std::string>{"0"});
    std::printf("a reader holding a host file at the commit: %zu refused pushes, then %zu costs and %zu vendor prices "
                "kept; host rows changed without a line after the supplier file's refusal %zu, after the item "
                "master's %zu, at the end %zu\n",
                refused.size(), costed, vendorPrices, withoutALine[0], withoutALine[1], withoutALine[2]);
}

// Each report's boxes and failures: all but the store's creation note.
std::vector<std::string> troubles(const Workstation& station)
{
    std::vector<std::string> found;
    for (const std::string& line : linesOf(station.report))
        if (line.rfind("round ", 0) != 0 && line != "note 0 Data File creation was successful")
            found.push_back(station.role + ": " + line);
    return found;
}

TEST_F(SharedCompany, TwoWorkstationsStartingAtOnceOnACompanyWithoutItsStoreBothStartAndMakeItOnce)
{
    const std::string roomy = folder.path("Roomy");
    app::layDownPrivateStore({roomy, host.systemDir});
    const std::string expected = listFiles(roomy + "\\PVData\\TRData");
    const std::string store = host.companyDir + "\\PVData\\TRData";
    for (int attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        std::filesystem::remove_all(host.companyDir + "\\PVData");
        Workstation first{"linker", "ANNA"}, second{"linker", "BEN"};
        first.report = folder.path("first-" + std::to_string(attempt) + ".report");
        second.report = folder.path("second-" + std::to_string(attempt) + ".report");
        // Both wait for one signal, so that they start at the same moment.
        const std::string signal = "pondrick-start-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        HANDLE go = CreateEventA(nullptr, TRUE, FALSE, signal.c_str());
        start(first, nullptr, 0, signal);
        start(second, nullptr, 0, signal);
        Sleep(1000);
        SetEvent(go);
        waitForBoth(first, second, 60000);
        std::vector<std::string> seen = troubles(first), more = troubles(second);
        seen.insert(seen.end(), more.begin(), more.end());
        EXPECT_TRUE(seen.empty()) << testing::PrintToString(seen);
        CloseHandle(go);
        EXPECT_EQ(listFiles(store), expected);
        EXPECT_EQ(query(store + "\\trdata.sqlite", "PRAGMA integrity_check"), std::set<std::string>{"ok"});
        EXPECT_FALSE(folderExists(store + ".unpacking"));
        EXPECT_FALSE(fileExists(store + ".creating"));
        // One of them made it, and said so.
        int made = 0;
        for (const Workstation* station : {&first, &second})
            for (const std::string& line : linesOf(station->report))
                made += line == "note 0 Data File creation was successful";
        EXPECT_EQ(made, 1);
    }
}

// The other workstation in the middle of a write: it holds the file's write lock for as long as the
// object lives.
class WriteLockHeld : public TransactionHeld {
public:
    explicit WriteLockHeld(const std::string& file)
        : TransactionHeld(file, SQLITE_OPEN_READWRITE, "BEGIN IMMEDIATE", "ROLLBACK")
    {
    }
};

// This workstation's main window, beside another that holds a lock.
class BesideALock : public TwoWorkstations {
protected:
    BesideALock()
    {
        main = std::make_unique<app::TMain1>();
        main->FormCreate();
        ShowWindow(main->hwnd(), SW_SHOWNORMAL);
        shown.notes.clear();
    }
    ~BesideALock() override
    {
        closeChildren();
        main.reset();
        data::FreeDMKATLEX();
    }

    void closeChildren()
    {
        for (HWND child : main->children())
            SendMessageA(child, WM_CLOSE, 0, 0);
        main->processPendingMessages();
    }
    HWND open(int command)
    {
        SendMessageA(main->hwnd(), WM_COMMAND, command, 0);
        main->processPendingMessages();
        const std::vector<HWND> children = main->children();
        return children.empty() ? nullptr : children.front();
    }
    void press(HWND window, int id)
    {
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
        main->processPendingMessages();
    }
    void sendSelection(const std::string& text) { ASSERT_TRUE(handOverSelection(*main, text)); }
    void push()
    {
        auto& window = dynamic_cast<pricepush::TItemImport&>(*ui::Window::fromHandle(open(IDM_SEND_TO_POIV)));
        window.UpdateRG.setItemIndex(1);
        window.RGVendor.setItemIndex(1);
        window.update.click();
        main->processPendingMessages();
        closeChildren();
    }
    void reconcile(int command, int button)
    {
        press(open(command), button);
        closeChildren();
    }

    std::string store() const { return host.companyDir + "\\PVData\\TRData\\trdata.sqlite"; }
    std::string hostItems() const { return host.companyDir + "\\RODEData\\itmmastr.sqlite"; }

    std::unique_ptr<app::TMain1> main;
};

TEST_F(BesideALock, AWriteThatFindsTheOtherHoldingTheLockSaysSoAndWorksOnceTheLockIsGone)
{
    struct Case {
        const char* name;
        std::function<std::string()> locked; // the file the other holds
        std::function<void()> command;
        std::function<std::set<std::string>()> result; // what the command leaves
    };
    // In this order: each needs what the one before it stored.
    const Case cases[] = {
        {"catalog import", [&] { return store(); }, [&] { sendSelection(selectionOfRound(1)); },
         [&] { return query(store(), "SELECT count(*) FROM TRImport UNION ALL SELECT 'links ' || count(*) FROM KATLEX"); }},
        {"vendor auto-reconcile", [&] { return store(); },
         [&] { reconcile(IDM_VENDOR_LINKS, IDB_VEN_AUTORECONCILE); },
         [&] { return query(store(), "SELECT katlexven || ' ' || TSvendor FROM traven"); }},
        {"item auto-reconcile", [&] { return store(); },
         [&] { reconcile(IDM_ITEM_LINKS, IDB_ITEMS_AUTORECONCILE); },
         [&] { return query(store(), "SELECT count(*) FROM KATLEX WHERE itemcode <> ''"); }},
        {"push", [&] { return hostItems(); }, [&] { push(); },
         [&] { return query(hostItems(), "SELECT count(*) FROM itmmastr WHERE mostrecentcost <> 0"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::string> before = c.result();
        shown.errors.clear();
        shown.notes.clear();
        {
            WriteLockHeld other(c.locked());
            c.command();
        }
        ASSERT_EQ(shown.errors.size(), 1u) << testing::PrintToString(shown.errors) << testing::PrintToString(shown.notes);
        EXPECT_NE(shown.errors[0].find("in use by another program"), std::string::npos) << shown.errors[0];
        std::printf("%s beside a lock: %s\n", c.name, shown.errors[0].c_str());
        EXPECT_EQ(c.result(), before);

        shown.errors.clear();
        shown.notes.clear();
        c.command();
        EXPECT_TRUE(shown.errors.empty()) << testing::PrintToString(shown.errors);
        EXPECT_NE(c.result(), before);
    }
}

} // namespace
