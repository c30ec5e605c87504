// pondrick-push.exe as an office's scheduled task runs it: a process of its own over the host
// installation of the fixture, its output and exit code read back; its run against the Send To
// PO/IV window's run on the same rows.
#include "tests/app/AppFixture.h"

#include "app/DataModuleStart.h"
#include "app/FirstRun.h"
#include "app/PushExport.h"
#include "app/UMain.h"
#include "data/DataModule.h"
#include "platform/win/Registry.h"
#include "pricepush/window/Uitemimport.h"
#include "resources/resource.h"

#include <windows.h>

#include <filesystem>
#include <functional>

using namespace pond;
using namespace pond::test;

namespace {

namespace fs = std::filesystem;

// The exit code stays 0 when the program could not be started. run() records a failure of its own
// in that case, so this 0 cannot pass for a good run.
struct Ran {
    DWORD exitCode = 0;
    std::string out, err;
};

// Prepares a company that can be signed on to and already holds the add-on's data, then starts the
// console program against it. The tests write rows and read them back through short-lived data
// modules, freed before another process or window opens the same tables.
class ConsolePushTest : public AppTest {
protected:
    ConsolePushTest()
    {
        host.addOnLibrary = tools::programFolder() + "Pondrick.dll";
        // The stand-in signs on only a password of the fixture's length: it arrives whole or not at all.
        host.coreSettings = tools::demoCoreSettings();
        // The eight characters replaced are "Result=0" itself, put back with a line after it. The
        // password s3cret! has seven characters, while "wrong" has five and is refused. If the
        // text were missing from the settings, replace() would throw.
        host.coreSettings.replace(host.coreSettings.find("Result=0"), 8, "Result=0\r\nPasswordLength=7");
        host.layDown();
        // Comes after layDown(), which makes the folders it writes to. Without the add-on's own
        // data the console program refuses the company, as one of the exit code cases shows.
        app::layDownPrivateStore({host.companyDir, host.systemDir});
        // A variable left in the environment would give the program a password in the cases meant
        // to have none.
        SetEnvironmentVariableA("PONDRICK_PASSWORD", nullptr);
    }
    // This key belongs to the user and not to the fixture's folders, so it would otherwise carry
    // over to later tests.
    ~ConsolePushTest() override { win::RegistryKey::deleteCurrentUserTree(pricepush::kDefaultsKey); }

    // Runs the program with `arguments`, standard input from `input`, PONDRICK_PASSWORD as given.
    Ran run(const std::string& arguments, const std::string& input = "",
            const char* passwordVariable = nullptr)
    {
        // Files instead of pipes let the program write as much as it likes while this side only
        // waits; a full pipe that nobody reads would stop it.
        const std::string in = folder.path("stdin.txt"), out = folder.path("stdout.txt"), err = folder.path("stderr.txt");
        tools::writeTextFile(in, input);
        // TRUE makes the three handles inheritable, which they must be for the child to use them
        // as its standard input and output.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        auto open = [&](const std::string& path, DWORD access, DWORD disposition) {
            return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = open(in, GENERIC_READ, OPEN_EXISTING);
        startup.hStdOutput = open(out, GENERIC_WRITE, CREATE_ALWAYS);
        startup.hStdError = open(err, GENERIC_WRITE, CREATE_ALWAYS);
        // Null removes the variable. The child receives its own copy of the environment when it is
        // created, so the variable can be cleared right after the start.
        SetEnvironmentVariableA("PONDRICK_PASSWORD", passwordVariable);
        std::string command = "\"" + tools::programFolder() + "pondrick-push.exe\" " + arguments;
        PROCESS_INFORMATION launched{};
        Ran ran;
        // CreateProcess may write into the command line, hence data() on a string that can be
        // changed. Handle inheritance must be on for the redirected streams to reach the child.
        const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                            nullptr, &startup, &launched);
        SetEnvironmentVariableA("PONDRICK_PASSWORD", nullptr);
        // The child holds handles of its own by now. These are closed on both paths, before the
        // early return for a failed start.
        for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
            CloseHandle(handle);
        if (!started) {
            ADD_FAILURE() << "could not start " << command;
            return ran;
        }
        // A program that hangs is stopped after a minute with exit code 99, which no case expects.
        // The second wait lets it end before its exit code and output are read.
        if (WaitForSingleObject(launched.hProcess, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(launched.hProcess, 99);
            WaitForSingleObject(launched.hProcess, 5000);
            ADD_FAILURE() << "the program did not end: " << command;
        }
        GetExitCodeProcess(launched.hProcess, &ran.exitCode);
        CloseHandle(launched.hThread);
        CloseHandle(launched.hProcess);
        // Text mode writes CR LF line ends.
        for (auto [file, text] : {std::pair{&out, &ran.out}, {&err, &ran.err}})
            for (char c : readTextFile(*file))
                if (c != '\r')
                    *text += c;
        return ran;
    }

    std::string company() const { return "--data \"" + host.companyDir + "\" --user MARIA"; }

    // Called several times on the same table, so it relies on open() accepting a table that is
    // already open. Fields not named keep what append() gives them.
    static void write(db::Table& table, std::initializer_list<std::pair<const char*, const char*>> values)
    {
        table.open();
        table.append();
        for (const auto& [name, text] : values)
            table.field(name).setString(text);
        table.post();
    }

    // Three catalog lines: one without a link, one linked to nothing, one to an item the host lacks;
    // a fourth linked to a host item with a supplier row of the linked vendor.
    void writeSelection()
    {
        data::TDMKATLEX& dm = data::CreateDMKATLEX({host.companyDir, host.systemDir, nullptr, {}});
        write(*dm.TRImport, {{"UPC", "111111-00001"}, {"ListPrice", "4.5"}});
        write(*dm.TRImport, {{"UPC", "111111-00002"}, {"ListPrice", "5"}});
        write(*dm.TRImport, {{"UPC", "111111-00003"}, {"ListPrice", "6"}, {"CatNum", "CAT-3"}});
        write(*dm.TRImport, {{"UPC", "111111-00004"}, {"ListPrice", "7.25"}, {"CatNum", "CAT-4"}});
        // The link rows are posted with addok on, the vendor link with AutoRec on as well. Both
        // are global and are switched off again before the host's own rows are written.
        data::addok = true;
        write(*dm.katlex, {{"katlexcode", "111111-00002"}});
        write(*dm.katlex, {{"katlexcode", "111111-00003"}, {"itemcode", "PUSH-3"}});
        write(*dm.katlex, {{"katlexcode", "111111-00004"}, {"itemcode", "PUSH-4"}});
        data::AutoRec = true;
        // The vendor number is right-aligned to ten characters, seven blanks and 100. The supplier
        // row of PUSH-4 below must use the same text, or the push would not find it.
        write(*dm.katlexvendors, {{"altven1", "111111"}, {"TSvendor", "       100"}, {"katlexven", "111111"}});
        data::addok = data::AutoRec = false;
        // PUSH-4 exists with cost 1 and vendor price 2, both different from the list price of
        // 7.25, so a write shows. PUSH-3 is left out for the push to create.
        write(*dm.updateitems, {{"itemcode", "PUSH-4"}, {"mostrecentcost", "1"}});
        write(*dm.supplieritems, {{"itemcode", "PUSH-4"}, {"supplier", "       100"}, {"mostrecentprice", "2"}});
        // The tables must be closed here, as the console program opens them from another process
        // and the test copies the folder.
        data::FreeDMKATLEX();
    }

    // What a push changes: the item master and the supplier items, row by row.
    std::vector<std::string> hostRows()
    {
        // A new data module is made for each reading, so rows written by another process are read
        // afresh from the tables.
        data::TDMKATLEX& dm = data::CreateDMKATLEX({host.companyDir, host.systemDir, nullptr, {}});
        std::vector<std::string> rows;
        // The format is shared by the whole process and decides how datestamp turns into text;
        // fixing it keeps readings before and after the window's run comparable.
        setShortDateFormat("mm/dd/yyyy"); // the window's start sets the host's
        auto collect = [&](const char* name, std::initializer_list<const char*> fields) {
            db::Table table(dm.PTSDATA, name);
            table.open();
            for (; !table.eof(); table.next()) {
                std::string row = name;
                for (const char* field : fields)
                    row += std::string(" ") + field + "=" + table.field(field).asString();
                rows.push_back(row);
            }
        };
        // Rows are kept in the order of their table and are not sorted, so two readings are equal
        // only if the order matches too.
        collect("itmmastr", {"itemcode", "mostrecentcost", "datestamp", "defaultpouom", "stockinguom"});
        collect("icsuppitms", {"itemcode", "supplier", "suppliersitemcode", "mostrecentprice"});
        data::FreeDMKATLEX();
        return rows;
    }

    std::string todaysFile(const std::string& suffix) const
    {
        SYSTEMTIME now;
        GetLocalTime(&now);
        // Day and month carry no leading zeros: 7 March 2026 with ".log" gives TU732026.log.
        return host.systemDir + "\\Pondrick\\logs\\TU" + std::to_string(now.wDay) + std::to_string(now.wMonth) +
               std::to_string(now.wYear) + suffix;
    }
};

TEST_F(ConsolePushTest, ExitCodesAndOneClearLine)
{
    CreateDirectoryA(folder.path("Elsewhere").c_str(), nullptr);
    struct Case {
        const char* name;
        std::string arguments, input;
        DWORD exitCode;
        std::string says; // in standard error, or in standard output for a run
    };
    const Case cases[] = {
        {"help", "--help", "", POND_PUSH_DONE, "--cost (Item Cost Update Method)"},
        {"no user", "--data \"" + host.companyDir + "\"", "s3cret!\n", POND_PUSH_USAGE, "--data and --user are needed"},
        {"a choice there is not", company() + " --cost 9", "s3cret!\n", POND_PUSH_USAGE,
         "the value of --cost (argument 6) is no choice for it"},
        {"an unknown argument", company() + " --fast", "s3cret!\n", POND_PUSH_USAGE, "argument 5 is unknown"},
        {"no password at all", company(), "", POND_PUSH_USAGE, "no password"},
        {"a data location that is not there", "--data \"" + folder.path("Nowhere") + "\" --user MARIA", "s3cret!\n",
         POND_PUSH_SIGN_ON, "cannot be found"},
        {"a folder without the add-on's data", "--data \"" + folder.path("Elsewhere") + "\" --user MARIA",
         "s3cret!\n", POND_PUSH_SIGN_ON, "open the add-on on this company from the host first"},
        {"a password the host refuses", company(), "wrong\n", POND_PUSH_SIGN_ON, "The host did not sign the user on"},
        {"an update run without a trade file", company() + " --update", "s3cret!\n", POND_PUSH_RUN_FAILED,
         "An Item Update file \"Trade.DAT\" cannot be found"},
        {"a run with nothing chosen", company(), "s3cret!\r\n", POND_PUSH_DONE, "Update Complete. There were 0 records updated."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = run(c.arguments, c.input);
        EXPECT_EQ(ran.exitCode, c.exitCode) << ran.out << ran.err;
        if (c.exitCode == POND_PUSH_DONE) {
            EXPECT_NE(ran.out.find(c.says), std::string::npos) << ran.out;
            EXPECT_EQ(ran.err, "");
        } else {
            EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
            // One line, naming the program.
            EXPECT_EQ(ran.err.rfind("pondrick-push: ", 0), 0u) << ran.err;
            EXPECT_EQ(ran.err.find('\n'), ran.err.size() - 1) << ran.err;
        }
    }
}

TEST_F(ConsolePushTest, APasswordOnTheCommandLineIsRefusedUnread)
{
    for (const char* option : {"--password s3cret!", "--password=s3cret!", "-p s3cret!", "/P:s3cret!", "--pwd s3cret!",
                               "-Passwd=s3cret!"}) {
        SCOPED_TRACE(option);
        // The right password also waits on standard input, so the refusal can only come from the
        // option.
        const Ran ran = run(company() + " " + option, "s3cret!\n");
        EXPECT_EQ(ran.exitCode, static_cast<DWORD>(POND_PUSH_USAGE));
        EXPECT_NE(ran.err.find("a password is never taken from the command line"), std::string::npos) << ran.err;
        EXPECT_EQ((ran.out + ran.err).find("s3cret!"), std::string::npos); // not even repeated
    }
    // Nothing ran: no log, no summary.
    EXPECT_FALSE(fs::exists(todaysFile(".log")));
    EXPECT_FALSE(fs::exists(todaysFile("-summary.csv")));
}

// Every file below `folder` whose bytes hold `text`, as paths.
std::vector<std::string> filesHolding(const std::string& folder, const std::string& text)
{
    std::vector<std::string> holders;
    std::error_code none;
    for (const auto& entry : fs::recursive_directory_iterator(folder, none))
        if (entry.is_regular_file(none) && readTextFile(entry.path().string()).find(text) != std::string::npos)
            holders.push_back(entry.path().string());
    return holders;
}

// The password typed where an argument or its value belongs: the error names the argument by its
// option or its place, never repeats it, and nothing is run, logged or filed under it.
TEST_F(ConsolePushTest, AnArgumentInTheWrongPlaceIsNamedNeverRepeated)
{
    const std::string secret = "s3cret!"; // the password the host signs on
    const std::string data = "--data \"" + host.companyDir + "\"";
    struct Case {
        const char* name;
        std::string arguments, input;
        DWORD exitCode;
        std::string says;
    };
    const Case cases[] = {
        {"a value without its option", company() + " " + secret, secret + "\n", POND_PUSH_USAGE, "argument 5 is unknown"},
        {"a value before the options", secret + " " + company(), secret + "\n", POND_PUSH_USAGE, "argument 1 is unknown"},
        {"an option whose value the option before took", "--user " + data + " " + secret, secret + "\n",
         POND_PUSH_USAGE, "argument 3 is unknown"},
        {"a choice given it", company() + " --price " + secret, secret + "\n", POND_PUSH_USAGE,
         "the value of --price (argument 6) is no choice for it"},
        {"the data location given it", "--data " + secret + " --user MARIA", secret + "\n", POND_PUSH_SIGN_ON,
         "The data location cannot be found"},
        {"the user given it", data + " --user " + secret, secret + "\n", POND_PUSH_USAGE, "--user is the password"},
        {"the user given it, and the host refusing the sign-on", data + " --user " + secret, "wrong\n",
         POND_PUSH_SIGN_ON, "The host did not sign the user on to the data location"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = run(c.arguments, c.input);
        EXPECT_EQ(ran.exitCode, c.exitCode) << ran.out << ran.err;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        EXPECT_EQ((ran.out + ran.err).find(secret), std::string::npos) << ran.out << ran.err;
    }
    // Nothing ran: no log, no summary, no run journal, and no file of the installation holds it.
    EXPECT_FALSE(fs::exists(host.systemDir + "\\Pondrick\\logs"));
    EXPECT_EQ(filesHolding(host.systemDir, secret), std::vector<std::string>{});
    EXPECT_EQ(filesHolding(host.companyDir, secret), std::vector<std::string>{});
}

// A run that an error ends once the host has signed the user on: its row in the day's summary file
// says what ended it, and the day's log has its block, header and error.
TEST_F(ConsolePushTest, ARunThatAnErrorEndsStillFilesItsSummaryRowAndItsLogBlock)
{
    CreateDirectoryA(folder.path("Elsewhere").c_str(), nullptr);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string arguments;
        DWORD exitCode;
        std::string error; // as standard error, the summary row and the log have it
        const char* run;   // as the summary row names it
    };
    const Case cases[] = {
        {"an update run without a trade file", [] {}, company() + " --update", POND_PUSH_RUN_FAILED,
         "An Item Update file \"Trade.DAT\" cannot be found", "Update"},
        {"a folder without the add-on's data", [] {}, "--data \"" + folder.path("Elsewhere") + "\" --user MARIA",
         POND_PUSH_SIGN_ON,
         "The add-on's data files are not in the data location: open the add-on on this company from the host first",
         "Normal"},
        {"a host item master that is no database",
         [this] {
             for (const auto& entry : fs::recursive_directory_iterator(host.companyDir))
                 if (entry.path().filename().string().rfind("itmmastr", 0) == 0 && entry.is_regular_file())
                     tools::writeTextFile(entry.path().string(), "this is not a database file at all");
         },
         company() + " --cost recent", POND_PUSH_RUN_FAILED, "The run ended with an error: ", "Normal"},
    };
    size_t rowsBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const Ran ran = run(c.arguments, "s3cret!\n");
        EXPECT_EQ(ran.exitCode, c.exitCode) << ran.out << ran.err;
        ASSERT_EQ(ran.err.rfind("pondrick-push: " + c.error, 0), 0u) << ran.err;
        const std::string error = ran.err.substr(15, ran.err.size() - 16); // without the name and the line end

        const std::string summary = readTextFile(todaysFile("-summary.csv"));
        std::vector<std::string> rows;
        for (size_t begin = 0, end; (end = summary.find("\r\n", begin)) != std::string::npos; begin = end + 2)
            rows.push_back(summary.substr(begin, end - begin));
        ASSERT_EQ(rows.size(), (rowsBefore ? rowsBefore : 1) + 1) << summary; // the header once, a row per run
        rowsBefore = rows.size();
        std::string quoted; // the error as a CSV field has it
        for (char ch : error)
            quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        EXPECT_NE(rows.back().find(std::string(",MARIA,") + c.run + ","), std::string::npos) << rows.back();
        EXPECT_NE(rows.back().find("Ended by an error: " + quoted), std::string::npos) << rows.back();

        const std::string log = readTextFile(todaysFile(".log"));
        EXPECT_NE(log.find("By User - MARIA\r\n \r\nEnded by an error: " + error + "\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("s3cret!"), std::string::npos);
        EXPECT_EQ(summary.find("s3cret!"), std::string::npos);
    }
}

// The console's run, with the password from standard input and from the variable, and the window's
// run: each from the same rows, each reaching the same host rows, log lines and summary.
TEST_F(ConsolePushTest, ARunMatchesTheWindowsRunOnTheSameRows)
{
    writeSelection();
    const std::string saved = folder.path("CompanyBefore");
    fs::copy(host.companyDir, saved, fs::copy_options::recursive);
    auto restore = [&] {
        fs::remove_all(host.companyDir);
        fs::copy(saved, host.companyDir, fs::copy_options::recursive);
    };

    // The preview only: the file lists the changes, the host rows stay as they were.
    const std::vector<std::string> before = hostRows();
    const std::string preview = folder.path("preview.csv");
    const Ran previewed = run(company() + " --cost recent --price list --vendor 1 --preview \"" + preview + "\"",
                              "s3cret!\n");
    EXPECT_EQ(previewed.exitCode, static_cast<DWORD>(POND_PUSH_DONE)) << previewed.err;
    EXPECT_EQ(hostRows(), before);
    const std::string listed = readTextFile(preview);
    size_t lines = 0;
    for (char c : listed)
        lines += c == '\n';
    EXPECT_NE(previewed.out.find("The preview of " + std::to_string(lines - 1) + " changes was written to "),
              std::string::npos)
        << previewed.out << listed;
    for (const char* item : {"PUSH-3", "PUSH-4"})
        EXPECT_NE(listed.find(item), std::string::npos) << listed;
    EXPECT_FALSE(fs::exists(todaysFile("-summary.csv"))); // no run, no summary

    const Ran fromInput = run(company() + " --cost recent --price list --vendor 1", "s3cret!\n");
    EXPECT_EQ(fromInput.exitCode, static_cast<DWORD>(POND_PUSH_DONE)) << fromInput.err;
    EXPECT_NE(fromInput.out.find("Update Complete. There were 2 records updated."), std::string::npos) << fromInput.out;
    // A scheduled run asks nothing, but says first what it will change.
    EXPECT_EQ(fromInput.out.find("2 costs and 2 vendor prices will change, 1 item and 1 supplier row will be created.\n"),
              0u)
        << fromInput.out;
    EXPECT_NE(fromInput.out.find("Items visited: 4\nLinked: 2\nCosts written: 2\nVendor prices written: 2\n"
                                 "Items created: 1\nSupplier rows created: 1\n"),
              std::string::npos)
        << fromInput.out;
    const std::vector<std::string> consoleRows = hostRows();
    EXPECT_EQ(consoleRows.size(), 4u);

    restore();
    const Ran fromVariable = run(company() + " --cost 1 --price 0 --vendor list", "", "s3cret!");
    EXPECT_EQ(fromVariable.exitCode, static_cast<DWORD>(POND_PUSH_DONE)) << fromVariable.err;
    EXPECT_EQ(hostRows(), consoleRows);

    restore();
    {
        app::session().Datalocation = host.companyDir;
        app::TMain1 main;
        main.FormCreate();
        SendMessageA(main.hwnd(), WM_COMMAND, IDM_SEND_TO_POIV, 0);
        auto& window = dynamic_cast<pricepush::TItemImport&>(*ui::Window::fromHandle(main.children().front()));
        window.UpdateRG.setItemIndex(1);
        window.ItemPrice.setItemIndex(0);
        window.RGVendor.setItemIndex(1);
        window.update.click();
        EXPECT_EQ(shown.notes.back(), "Update Complete. There were 2 records updated.");
        SendMessageA(window.hwnd(), WM_CLOSE, 0, 0);
        main.processPendingMessages();
        app::freeDataModule();
    }
    EXPECT_EQ(hostRows(), consoleRows);

    // Three blocks in the day's log with the same lines; three summary rows alike but for the time.
    const std::string log = readTextFile(todaysFile(".log"));
    for (const char* line : {"PUSH-3  ", "  New Price for Update Most Recent Cost ", "New Vendor Price "}) {
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        EXPECT_GE(count, 3u) << line << "\n" << log;
    }
    const std::string summary = readTextFile(todaysFile("-summary.csv"));
    std::vector<std::string> rows;
    for (size_t begin = 0, end; (end = summary.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
        std::string row = summary.substr(begin, end - begin);
        // Without the date and time in front, and at the end without the seconds and the company, but
        // with its data folder.
        row = row.substr(row.find(',', row.find(',') + 1));
        const size_t dataFolder = row.rfind(',');
        const size_t seconds = row.rfind(',', row.rfind(',', dataFolder - 1) - 1);
        rows.push_back(row.substr(0, seconds) + row.substr(dataFolder));
    }
    ASSERT_EQ(rows.size(), 4u) << summary; // the header and three runs
    EXPECT_EQ(rows[1], ",MARIA,Normal,Update Most Recent Cost,Update  Cost with List Price,Update  Cost with List "
                       "Price,4,2,2,2,1,1,0,2,0,0,0,Completed," + host.companyDir);
    EXPECT_EQ(rows[2], rows[1]);
    EXPECT_EQ(rows[3], rows[1]);
}

// The link suggestions as an office reviews them: one CSV file, written whole, and nothing else changed.
TEST_F(ConsolePushTest, SuggestionsGoToAWholeFileAndChangeNothing)
{
    {
        data::TDMKATLEX& dm = data::CreateDMKATLEX({host.companyDir, host.systemDir, nullptr, {}});
        write(*dm.updateitems, {{"itemcode", "HOST-4"}, {"itemdescription", "4 IN SQUARE BOX 1.5 DP"}, {"defaultpouom", "EA"}});
        write(*dm.updateitems, {{"itemcode", "HOST-6"}, {"itemdescription", "6 IN SQUARE BOX 1.5 DP"}, {"defaultpouom", "EA"}});
        write(*dm.supplieritems, {{"itemcode", "HOST-4"}, {"supplier", "       100"}, {"suppliersitemcode", "BA97619"}});
        write(*dm.supplieritems, {{"itemcode", "HOST-6"}, {"supplier", "       100"}, {"suppliersitemcode", "BA97620"}});
        write(*dm.Vendors, {{"VENDOR", "COLDHA"}, {"VNAME", "Coldharbour Elec. Supply"}});
        write(*dm.TRImport, {{"UPC", "111111-00005"}, {"CatNum", "BA-97619"}, {"UOM", "E"}});
        write(*dm.TRImport, {{"UPC", "222222-00001"}, {"MfrName", "COLDHARBOUR ELECTRIC"}});
        data::addok = true;
        write(*dm.katlex, {{"katlexcode", "111111-00005"}, {"altcode1", "BA-97619"}, {"altcode3", "BOX, SQ, 4\", 1-1/2\" DEEP"}});
        write(*dm.katlex, {{"katlexcode", "222222-00001"}, {"altcode1", "ZZ-1"}});
        data::AutoRec = true;
        write(*dm.katlexvendors, {{"altven1", "111111"}, {"TSvendor", "       100"}, {"katlexven", "111111"}});
        write(*dm.katlexvendors, {{"altven1", "222222"}, {"katlexven", "COLDHARBOU"}});
        data::addok = data::AutoRec = false;
        data::FreeDMKATLEX();
    }
    const std::vector<std::string> before = hostRows();
    const std::string file = folder.path("suggestions.csv");
    tools::writeTextFile(file, "an older list, longer than the new one will be\r\n" + std::string(4000, 'x'));
    const Ran ran = run(company() + " --suggest \"" + file + "\"", "s3cret!\n");
    EXPECT_EQ(ran.exitCode, static_cast<DWORD>(POND_PUSH_DONE)) << ran.err;
    EXPECT_EQ(ran.err, "");
    const std::string listed = readTextFile(file);
    EXPECT_EQ(listed.rfind("Kind,Catalog code,Suggested code,Confidence,Evidence\r\nitem,111111-00005,HOST-4,0.9", 0), 0u)
        << listed;
    EXPECT_NE(listed.find(",\"catalog number \"\"BA-97619\"\" written alike is the item code \"\"BA97619\"\""),
              std::string::npos) << listed;
    EXPECT_NE(listed.find("\r\nvendor,222222,COLDHA,0."), std::string::npos) << listed;
    EXPECT_EQ(listed.find("HOST-6"), std::string::npos) << listed; // a 6" box is no 4" box
    EXPECT_EQ(listed.find("older"), std::string::npos) << listed;
    EXPECT_EQ(listed.substr(listed.size() - 2), "\r\n");
    EXPECT_NE(ran.out.find("were written to " + file + "; nothing was changed."), std::string::npos) << ran.out;
    EXPECT_FALSE(fs::exists(file + ".part"));
    EXPECT_EQ(hostRows(), before);
    EXPECT_FALSE(fs::exists(host.systemDir + "\\Pondrick\\logs")); // no run, no log, no summary

    // A pair rejected in a link window is not suggested here either.
    {
        data::TDMKATLEX& dm = data::CreateDMKATLEX({host.companyDir, host.systemDir, nullptr, {}});
        write(*dm.trreject, {{"kind", "V"}, {"catalogcode", "222222"}, {"hostcode", "COLDHA"}});
        data::FreeDMKATLEX();
    }
    const Ran again = run(company() + " --suggest \"" + file + "\"", "s3cret!\n");
    EXPECT_EQ(again.exitCode, static_cast<DWORD>(POND_PUSH_DONE)) << again.err;
    const std::string relisted = readTextFile(file);
    EXPECT_EQ(relisted.find("vendor,222222,COLDHA"), std::string::npos) << relisted;
    EXPECT_NE(relisted.find("\r\nitem,111111-00005,HOST-4,"), std::string::npos) << relisted;

    // A file that cannot be written: an error naming the argument, and no part of a file left behind.
    const std::string aFolder = folder.path("AFolder");
    CreateDirectoryA(aFolder.c_str(), nullptr);
    struct Case {
        const char* name;
        std::string target;
    };
    for (const Case& c : {Case{"a folder that is not there", folder.path("Nowhere\\s.csv")}, Case{"a folder", aFolder}}) {
        SCOPED_TRACE(c.name);
        const Ran refused = run(company() + " --suggest \"" + c.target + "\"", "s3cret!\n");
        EXPECT_EQ(refused.exitCode, static_cast<DWORD>(POND_PUSH_RUN_FAILED)) << refused.out << refused.err;
        EXPECT_EQ(refused.err, "pondrick-push: The suggestions file given cannot be written\n");
        EXPECT_FALSE(fs::exists(c.target + ".part"));
    }
    EXPECT_TRUE(fs::is_directory(aFolder));

    // With a run's own options it is refused before anything is read.
    for (const std::string& options : {" --preview \"" + file + "\"", std::string(" --update"), std::string(" --leave-out-flagged")}) {
        const Ran refused = run(company() + " --suggest \"" + file + "\"" + options, "s3cret!\n");
        EXPECT_EQ(refused.exitCode, static_cast<DWORD>(POND_PUSH_USAGE)) << options;
        EXPECT_NE(refused.err.find("--suggest makes no run"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(readTextFile(file), relisted);
}

} // namespace
