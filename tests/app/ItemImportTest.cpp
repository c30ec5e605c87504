// The Send To PO/IV window through its handlers and its keyboard, opened from the main window's menu
// on a host installation of its own, with message boxes recorded.
#include "AppFixture.h"
#include "tests/support/HelpTopics.h"
#include "tests/support/Keys.h"

#include "app/UMain.h"
#include "data/DataModule.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Module.h"
#include "platform/win/Registry.h"
#include "pricepush/window/ItemImportRes.h"
#include "pricepush/undo/RunJournal.h"
#include "pricepush/window/Uitemimport.h"
#include "pricepush/preview/PushPreviewDialogRes.h"
#include "pricepush/preview/TPushPreview.h"
#include "resources/resource.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <filesystem>

using namespace pond;
using namespace pond::test;
using pricepush::TItemImport;

namespace {

// Stands in for the help viewer and keeps the context numbers asked for, so the tests can tell a
// topic from a popup without a help window opening. The file names are dropped, as no test here
// looks at them.
class RecordingViewer final : public ui::HelpViewer {
public:
    void showTopic(const std::string&, int context) override { topics.push_back(context); }
    void showPopup(const std::string&, const std::string&, int context, POINT) override { popups.push_back(context); }
    std::vector<int> topics, popups;
};

// Cuts a text at 255 characters, which is enough for captions and the first lines of the summary;
// longTextOf reads a text of any length.
std::string textOf(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Holds the action from whenPreviewShown until the timer callback takes it, since such a callback
// gets no pointer from the test.
std::function<void(pricepush::TPushPreview&)>& previewAction()
{
    static std::function<void(pricepush::TPushPreview&)> action;
    return action;
}

// Fires in the preview's own message loop; until a TPushPreview is the current dialog, the timer
// just ticks on. The action is moved out of the slot, so it cannot run a second time, and the
// dialog is ended after it, because the click in the test that opened the preview returns only
// then.
void CALLBACK drivePreview(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (auto* dialog = dynamic_cast<pricepush::TPushPreview*>(ui::Dialog::current())) {
        KillTimer(nullptr, timer);
        auto action = std::move(previewAction());
        ui::guarded([&] { action(*dialog); });
        dialog->end(IDCANCEL);
    }
}

// Runs `action` on the preview once it shows, then closes it.
void whenPreviewShown(std::function<void(pricepush::TPushPreview&)> action)
{
    // Must be called before the click that opens the preview, which blocks until the dialog
    // closes. For the same reason an action may capture the test's locals by reference: it has run
    // by the time the click returns.
    previewAction() = std::move(action);
    SetTimer(nullptr, 0, 30, &drivePreview);
}

// The texts of a list view's rows, cells joined with "|".
std::vector<std::string> listRows(HWND list)
{
    // The column count comes from the header control. An empty cell still gets its separator, so a
    // row of nine cells has eight bars: a catalog line without an item reads
    // "Yes||111111-00003||||||no item link".
    std::vector<std::string> rows;
    const int columns = Header_GetItemCount(ListView_GetHeader(list));
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            char text[128] = {};
            ListView_GetItemText(list, row, column, text, sizeof text);
            line += (column ? "|" : "") + std::string(text);
        }
        rows.push_back(line);
    }
    return rows;
}

// Opens the main window on a freshly laid down host and gives each test the Send To PO/IV window
// through its menu command. The saved choices and the window placement lie in the real registry of
// the current user, outside the scratch folder, so both keys are deleted before and after each
// test.
class ItemImportTest : public AppTest {
protected:
    ItemImportTest()
    {
        win::RegistryKey::deleteCurrentUserTree(pricepush::kDefaultsKey);
        win::RegistryKey::deleteCurrentUserTree("Software\\Norvane\\ItemImport");
        // The host's files must lie on disk before the main window is created, and with it the
        // data module whose tables the tests fill.
        host.layDown();
        main = std::make_unique<app::TMain1>();
        main->FormCreate();
        SetWindowPos(main->hwnd(), nullptr, 0, 0, 1000, 700, SWP_NOZORDER);
        ShowWindow(main->hwnd(), SW_SHOWNORMAL);
        ui::helpRouter().setViewer(&viewer);
        shown.notes.clear(); // the first start's note about the store
    }
    ~ItemImportTest() override
    {
        // The router outlives the test, while the viewer is a member of it, so the router must let
        // go of the pointer before the member is destroyed.
        ui::helpRouter().setViewer(nullptr);
        win::RegistryKey::deleteCurrentUserTree(pricepush::kDefaultsKey);
        win::RegistryKey::deleteCurrentUserTree("Software\\Norvane\\ItemImport");
    }

    // "Send To &PO/IV" from the menu, as a click on it sends it.
    TItemImport& open()
    {
        // SendMessage returns after the command has been handled, so the child is already there.
        // The reference is good until the window closes, as the window then frees itself; a test
        // must not use it after closeAll or Finish.
        SendMessageA(main->hwnd(), WM_COMMAND, IDM_SEND_TO_POIV, 0);
        std::vector<HWND> children = main->children();
        if (children.size() != 1)
            throw Error("Send To PO/IV did not open");
        return dynamic_cast<TItemImport&>(*ui::Window::fromHandle(children.front()));
    }

    void closeAll()
    {
        // The messages that closing leaves in the queue are handled before this returns, so a
        // caller can count the children or open the window again at once.
        for (HWND child : main->children())
            SendMessageA(child, WM_CLOSE, 0, 0);
        main->processPendingMessages();
    }

    std::vector<int> choices(TItemImport& window)
    {
        // The order is price selection, vendor price, cost method, which is not the order the
        // window declares its groups in: {1, 3, 2} means column 1 price, vendor price from column
        // 2, and User Field 3.
        return {window.ItemPrice.itemIndex(), window.RGVendor.itemIndex(), window.UpdateRG.itemIndex()};
    }

    // Appends one record, setting its fields from text. The link tables katlex and katlexvendors
    // are written with data::addok raised by the caller, who lowers it again, as it is a global
    // that the window under test would see too.
    static void write(db::Table& table, std::initializer_list<std::pair<const char*, const char*>> values)
    {
        table.open();
        table.append();
        for (const auto& [name, text] : values)
            table.field(name).setString(text);
        table.post();
    }

    std::string systemFolder() const { return host.systemDir + "\\Pondrick"; }
    std::string todaysLog() const
    {
        // Day, month and year are joined without leading zeros, so 5 March 2027 gives
        // "TU532027.log".
        SYSTEMTIME now;
        GetLocalTime(&now);
        return systemFolder() + "\\logs\\TU" + std::to_string(now.wDay) + std::to_string(now.wMonth) +
               std::to_string(now.wYear) + ".log";
    }

    std::string todaysSummary() const
    {
        // Takes the four characters of ".log" off the log's name, so "TU532027.log" becomes
        // "TU532027-summary.csv".
        const std::string log = todaysLog();
        return log.substr(0, log.size() - 4) + "-summary.csv";
    }

    RecordingViewer viewer;
    std::unique_ptr<app::TMain1> main;
};

// Checks the window as the menu opens it: its size, its standard controls and their captions, the
// first item chosen in each group, and that a second menu command is refused while it is open.
TEST_F(ItemImportTest, OpensFromTheMenuWithItsControlsAndTheOneWindowRule)
{
    TItemImport& window = open();
    EXPECT_EQ(textOf(window.hwnd()), "Send To PO/IV");
    // It opens at the size of its panel's design, the summary below the groups.
    RECT client, panel;
    GetClientRect(window.hwnd(), &client);
    GetClientRect(window.panel(), &panel);
    EXPECT_EQ(client.right, panel.right);
    EXPECT_EQ(client.bottom, panel.bottom);
    RECT summary;
    GetWindowRect(window.summaryBox, &summary);
    // With a count of 2 a rectangle is converted as its two corner points, from the screen to the
    // panel, so that it can be compared with the panel's client area, which starts at 0, 0.
    MapWindowPoints(nullptr, window.panel(), reinterpret_cast<POINT*>(&summary), 2);
    EXPECT_LE(summary.bottom, panel.bottom);
    EXPECT_GT(summary.bottom - summary.top, ui::scaled(40));
    // The title bar's help button shows on a window without minimise and maximise buttons.
    EXPECT_TRUE(GetWindowLongA(window.hwnd(), GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
    EXPECT_FALSE(GetWindowLongA(window.hwnd(), GWL_STYLE) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

    // Standard controls carrying their captions; each radio button inside its group box.
    struct Group {
        int box;
        const ui::RadioGroup& group;
        const char* caption;
        std::vector<std::string> items;
    };
    // The captions are compared character for character, with the two blanks in "Update  Cost" and
    // the blank after "Dont Update". The summary file carries the same texts, as the test of the
    // run below expects them there, so a caption tidied up would change the filed rows too.
    const Group groups[] = {
        {IDG_UPDATE_RG, window.UpdateRG, "&Item Cost Update Method",
         {"Dont Update Cost", "Update Most Recent Cost", "Update User Field 3", "Update User Field 4",
          "Update User Field 5", "Update User Field 6"}},
        {IDG_ITEM_PRICE, window.ItemPrice, "&KATLEX Price Selection",
         {"Update  Cost with List Price", "Update  Cost with Column 1 Price", "Update  Cost with Column 2 Price",
          "Update  Cost with Column 3 Price"}},
        {IDG_RG_VENDOR, window.RGVendor, "Update &Vendor's Most Recent Price",
         {"Dont Update ", "Update  Cost with List Price", "Update  Cost with Column 1 Price",
          "Update  Cost with Column 2 Price", "Update  Cost with Column 3 Price"}},
    };
    for (const Group& g : groups) {
        HWND box = GetDlgItem(window.panel(), g.box);
        EXPECT_EQ(textOf(box), g.caption);
        // The button type is a number in the low bits of the style, not a set of flags, so it is
        // masked and compared as a whole.
        EXPECT_EQ(GetWindowLongA(box, GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
        RECT inside;
        GetWindowRect(box, &inside);
        // Asserted rather than expected: the loop below asks the group for a button at each of
        // these indexes.
        ASSERT_EQ(g.group.items().size(), g.items.size());
        for (size_t i = 0; i < g.items.size(); ++i) {
            HWND radio = g.group.button(static_cast<int>(i));
            EXPECT_EQ(textOf(radio), g.items[i]);
            EXPECT_EQ(GetWindowLongA(radio, GWL_STYLE) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
            RECT r;
            GetWindowRect(radio, &r);
            // Both rectangles are in screen coordinates, so they compare directly whatever the
            // parent of the radio button is. The comparison is strict: a button that touches the
            // edge of its group box fails.
            EXPECT_TRUE(r.left > inside.left && r.right < inside.right && r.top > inside.top && r.bottom < inside.bottom)
                << g.items[i];
        }
        EXPECT_EQ(g.group.itemIndex(), 0);
    }
    EXPECT_EQ(textOf(window.BitBtn1.hwnd()), "&Finish");
    EXPECT_EQ(textOf(window.update.hwnd()), "&Update");
    EXPECT_EQ(textOf(window.btnHelp.hwnd()), "&Help");
    EXPECT_FALSE(IsWindowVisible(window.G1.hwnd()));

    // The second command leaves the open window as it is and reports an error; once that window is
    // closed, the same command opens a new one.
    SendMessageA(main->hwnd(), WM_COMMAND, IDM_SEND_TO_POIV, 0);
    EXPECT_EQ(shown.errors, std::vector<std::string>{"You must close all other forms first."});
    EXPECT_EQ(main->childCount(), 1);
    closeAll();
    EXPECT_EQ(main->childCount(), 0);
    open();
    EXPECT_EQ(main->childCount(), 1);
}

// Opens the window several times in a row: closed by its close box, left with Finish, and opened
// on stored values that do not fit. What each opening shows tells what the one before it stored.
TEST_F(ItemImportTest, ChoicesLeftWithFinishComeBackAndClosingSavesNone)
{
    TItemImport& first = open();
    // Indexes other than the default 0, so that choices kept by mistake would show in the second
    // window.
    first.ItemPrice.setItemIndex(2);
    first.RGVendor.setItemIndex(4);
    first.UpdateRG.setItemIndex(5);
    SendMessageA(first.hwnd(), WM_CLOSE, 0, 0);
    main->processPendingMessages();
    EXPECT_FALSE(win::RegistryKey::openCurrentUser(pricepush::kDefaultsKey)) << "closing created the key";
    // Closing stored the placement all the same.
    EXPECT_EQ(win::RegistryKey::openCurrentUser("Software\\Norvane\\ItemImport").readString("Initmax").value_or(""), "0");

    TItemImport& second = open();
    EXPECT_EQ(choices(second), (std::vector<int>{0, 0, 0}));
    // Three different indexes, so that two groups stored under each other's names would be
    // noticed.
    second.ItemPrice.setItemIndex(1);
    second.RGVendor.setItemIndex(3);
    second.UpdateRG.setItemIndex(2);
    second.BitBtn1.click();
    main->processPendingMessages();
    EXPECT_EQ(main->childCount(), 0);
    win::RegistryKey key = win::RegistryKey::openCurrentUser(pricepush::kDefaultsKey);
    EXPECT_EQ(key.readInteger("vendor"), 3);
    EXPECT_EQ(key.readInteger("itemprice"), 1);
    EXPECT_EQ(key.readInteger("updaterg"), 2);

    TItemImport& third = open();
    EXPECT_EQ(choices(third), (std::vector<int>{1, 3, 2}));
    closeAll();

    // A stored index the group has no item for is not taken.
    key.writeInteger("vendor", 9);
    key.writeInteger("updaterg", -1);
    // The vendor group has the items 0 to 4, so 9 is too high, and -1 is too low for the cost
    // method; both groups stay on their first item. The price selection keeps its stored 1: one
    // unusable value does not discard the others.
    EXPECT_EQ(choices(open()), (std::vector<int>{1, 0, 0}));
    EXPECT_TRUE(shown.errors.empty());
}

// Follows three catalog lines through a run: one with no link, one whose link names no item, and
// one linked to PUSH-3. Only the last has an item to push to, hence three visited, one linked and
// one updated.
TEST_F(ItemImportTest, UpdateCountsTheLinkedItemsAndWritesTheirPrices)
{
    data::TDMKATLEX& dm = *data::DMKATLEX;
    write(*dm.TRImport, {{"UPC", "111111-00001"}, {"ListPrice", "4.5"}});
    write(*dm.TRImport, {{"UPC", "111111-00002"}, {"ListPrice", "5"}});
    write(*dm.TRImport, {{"UPC", "111111-00003"}, {"ListPrice", "6"}});
    data::addok = true;
    write(*dm.katlex, {{"katlexcode", "111111-00002"}});
    write(*dm.katlex, {{"katlexcode", "111111-00003"}, {"itemcode", "PUSH-3"}});
    data::addok = false;

    TItemImport& window = open();
    // Index 1 is "Update Most Recent Cost". The price selection stays on its first item, the list
    // price, so PUSH-3 is to get 6.
    window.UpdateRG.setItemIndex(1);
    window.update.click();
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Update Complete. There were 1 records updated."});
    EXPECT_TRUE(shown.errors.empty());
    EXPECT_FALSE(IsWindowVisible(window.G1.hwnd()));
    EXPECT_EQ(window.G1.position(), 0);
    // setKey starts a search key, the field set next belongs to that key and not to a record, and
    // gotoKey looks the record up. PUSH-3 was not in the item master before the run, so finding it
    // also shows that the run created it.
    dm.updateitems->setKey();
    dm.updateitems->field("itemcode").setString("PUSH-3");
    ASSERT_TRUE(dm.updateitems->gotoKey());
    EXPECT_EQ(dm.updateitems->field("mostrecentcost").asString(), "6");
    EXPECT_EQ(dm.updateitems->field("stockinguom").asString(), "EACH");

    // The summary shows below the groups and is filed beside the day's log.
    const std::string summary = textOf(window.summaryBox);
    EXPECT_NE(summary.find("Run: Completed in "), std::string::npos) << summary;
    EXPECT_NE(summary.find("Items visited: 3\tLinked: 1\r\nCosts written: 1\t"), std::string::npos) << summary;
    const std::string filed = readTextFile(todaysSummary());
    // rfind with position 0 tests for a prefix: the heading line comes first in the new file.
    EXPECT_EQ(filed.rfind("Date,Time,User,Run,", 0), 0u) << filed;
    // Part of the filed row: the user, the mode and the texts of the three choices, followed by
    // the counts, which begin with 3 items visited, 1 linked and 1 cost written.
    EXPECT_NE(filed.find(",MARIA,Normal,Update Most Recent Cost,Update  Cost with List Price,Dont Update ,3,1,1,0,"),
              std::string::npos)
        << filed;

    // Closing the window writes its block into the day's log.
    closeAll();
    const std::string log = readTextFile(todaysLog());
    EXPECT_NE(log.find("By User - MARIA\r\n \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("PUSH-3  "), std::string::npos) << log;
    EXPECT_NE(log.find("  New Price for Update Most Recent Cost "), std::string::npos) << log;
}

// Reads a text of any length. The buffer has one character more for the terminating null, and the
// final resize cuts it to the count GetWindowTextA returns, so an empty window gives an empty
// string.
std::string longTextOf(HWND window)
{
    std::string text(static_cast<size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Files two rows straight into the day's summary and opens the window on them: it must pick the
// last row of its own company, not the last row of the file.
TEST_F(ItemImportTest, WhenItOpensTheSummaryShowsTheCompanysLastFiledRun)
{
    TItemImport& first = open();
    EXPECT_EQ(longTextOf(first.summaryBox), ""); // no run filed yet
    closeAll();

    // A run of this company that an error ended (as a console run files it), then a later run of
    // another company on the same system folder.
    std::filesystem::create_directories(systemFolder() + "\\logs");
    // An elapsed time of 1500 ms is to be shown as "1.5 s", and the error text on a line of its
    // own.
    pricepush::RunSummary failed;
    failed.outcome = pricepush::RunOutcome::failed;
    failed.error = "The add-on's data files cannot be opened: locked";
    failed.counts.itemsVisited = 2;
    failed.elapsed = std::chrono::milliseconds(1500);
    // The row has its own date, and the window must show that, not the day of the file it lies in.
    // The company folder is filed with a backslash at its end, which the session's folder does not
    // have, and the row must still be found.
    pricepush::appendSummaryRow(todaysSummary(), {{2027, 1, 2}, 6, 30, 0},
                                {"MARIA", "a", "b", "c", "Demo", host.companyDir + "\\"}, failed);
    // This row is later both in time and in the file, so its company folder is what rules it out.
    // The count 99 occurs nowhere else, so finding it in the text would show that the wrong row
    // was taken.
    pricepush::RunSummary other;
    other.counts.itemsVisited = 99;
    pricepush::appendSummaryRow(todaysSummary(), {{2027, 1, 2}, 7, 0, 0},
                                {"ELSA", "a", "b", "c", "Other", folder.path("Other")}, other);

    TItemImport& second = open();
    const std::string text = longTextOf(second.summaryBox);
    EXPECT_EQ(text.rfind("Last run, 2027-01-02 06:30:00 by MARIA: Ended by an error in 1.5 s\r\n"
                         "Items visited: 2\tLinked: 0\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nEnded by an error: The add-on's data files cannot be opened: locked"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("99"), std::string::npos) << text;
}

// Keeps the listing's text after its dialog has closed, for the test to read once the click that
// opened it has returned.
std::string& listingShown()
{
    static std::string text;
    return text;
}

// Takes whichever dialog is current, copies the undo listing out of it and ends it with OK. Ticks
// that come before a dialog is shown leave the timer on.
void CALLBACK readAndCloseListing(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (ui::Dialog* dialog = ui::Dialog::current()) {
        KillTimer(nullptr, timer);
        char text[4096] = {};
        GetDlgItemTextA(dialog->hwnd(), IDE_UNDO_LISTING, text, sizeof text);
        listingShown() = text;
        dialog->end(IDOK);
    }
}

// Undoes a run that changed one item and created another. The changed item gets its old cost back;
// the created one is listed and kept, since deleting it is a question of its own that defaults to
// No.
TEST_F(ItemImportTest, UndoLastRunAsksWithTheCountsPutsTheCostBackAndListsTheCreatedItem)
{
    data::TDMKATLEX& dm = *data::DMKATLEX;
    write(*dm.TRImport, {{"UPC", "111111-00001"}, {"ListPrice", "6"}});
    write(*dm.TRImport, {{"UPC", "111111-00002"}, {"ListPrice", "7"}});
    data::addok = true;
    write(*dm.katlex, {{"katlexcode", "111111-00001"}, {"itemcode", "UNDO-1"}});
    write(*dm.katlex, {{"katlexcode", "111111-00002"}, {"itemcode", "UNDO-2"}});
    data::addok = false;
    // Only UNDO-1 is in the item master beforehand, so the run changes its cost from 2 to 6 and
    // has to create UNDO-2, with cost 7.
    write(*dm.updateitems, {{"itemcode", "UNDO-1"}, {"mostrecentcost", "2"}});
    // Looks the item up anew on each call and returns "(none)" when it is missing, which keeps a
    // deleted item apart from one whose cost is empty.
    auto cost = [&dm](const char* code) {
        dm.updateitems->setKey();
        dm.updateitems->field("itemcode").setString(code);
        return dm.updateitems->gotoKey() ? dm.updateitems->field("mostrecentcost").asString() : "(none)";
    };

    TItemImport& window = open();
    EXPECT_EQ(textOf(window.btnUndo.hwnd()), "Undo &last run");
    EXPECT_TRUE(IsWindowVisible(window.btnUndo.hwnd()));
    window.UpdateRG.setItemIndex(1);
    window.update.click();
    ASSERT_EQ(cost("UNDO-1"), "6");

    // Answered No: nothing changes.
    shown.notes.clear();
    // The recorder answers No until the test sets shown.answer. The question must therefore be
    // asked, with its counts, and the cost must still be 6 afterwards.
    window.btnUndo.click();
    ASSERT_EQ(shown.questions.size(), 1u);
    EXPECT_NE(shown.questions[0].find("\n2 field values go back"), std::string::npos) << shown.questions[0];
    EXPECT_NE(shown.questions[0].find("\n1 items and supplier rows the run created are listed, not deleted."),
              std::string::npos);
    EXPECT_TRUE(shown.notes.empty());
    EXPECT_EQ(cost("UNDO-1"), "6");

    shown.answer = true;
    // Armed before the click, because the listing is a dialog and the click does not return while
    // it shows.
    SetTimer(nullptr, 0, 50, &readAndCloseListing);
    window.btnUndo.click();
    EXPECT_EQ(shown.notes,
              std::vector<std::string>{"Undo Complete. 2 fields were restored; 0 were changed since and were left as they were."});
    EXPECT_TRUE(shown.errors.empty());
    EXPECT_EQ(cost("UNDO-1"), "2");
    // The created item still has the cost the run gave it: the undo puts back what was there
    // before, and for UNDO-2 nothing was.
    EXPECT_EQ(cost("UNDO-2"), "7");
    EXPECT_NE(listingShown().find("Created by the run, kept (1):\r\n  Item UNDO-2\r\n"), std::string::npos)
        << listingShown();
    // Deleting the item the run created was offered, and the default kept it.
    ASSERT_EQ(shown.questionsDefaultNo.size(), 1u);
    EXPECT_NE(shown.questionsDefaultNo[0].find("Also delete the 1 items and supplier rows the run created"),
              std::string::npos)
        << shown.questionsDefaultNo[0];

    shown.notes.clear();
    // The run stays the last one after its undo, so a second click finds it again and must say so
    // instead of restoring the old values twice.
    window.btnUndo.click();
    ASSERT_EQ(shown.notes.size(), 1u);
    EXPECT_NE(shown.notes[0].find("has been undone already."), std::string::npos) << shown.notes[0];

    // The run's block, then the undo's own, saying what was put back.
    closeAll();
    const std::string log = readTextFile(todaysLog());
    // The log has the run's block and the undo's block, and UNDO-1 occurs in both. The searches
    // below therefore start at the undo's heading, so that a match in the run's block cannot
    // satisfy them.
    const std::size_t run = log.find("Item Master File updated   "), undo = log.find("Item Master File restored   ");
    ASSERT_NE(undo, std::string::npos) << log;
    EXPECT_LT(run, undo);
    EXPECT_NE(log.find("UNDO-1  ", undo), std::string::npos) << log;
    EXPECT_NE(log.find("  Price Restored for Most Recent Cost ", undo), std::string::npos) << log;
    EXPECT_NE(log.find("  Created by the Run, Kept\r\n", undo), std::string::npos) << log;
}

// Leaves behind what an undo killed at its very start leaves, then opens the window. The undo must
// be finished without a question, as the user agreed to it before it was interrupted.
TEST_F(ItemImportTest, AnUndoThatWasInterruptedIsCompletedWhenTheWindowOpens)
{
    data::TDMKATLEX& dm = *data::DMKATLEX;
    write(*dm.TRImport, {{"UPC", "111111-00001"}, {"ListPrice", "6"}});
    data::addok = true;
    write(*dm.katlex, {{"katlexcode", "111111-00001"}, {"itemcode", "UNDO-1"}});
    data::addok = false;
    write(*dm.updateitems, {{"itemcode", "UNDO-1"}, {"mostrecentcost", "2"}});
    TItemImport& first = open();
    first.UpdateRG.setItemIndex(1);
    first.update.click();
    closeAll();

    // An undo that began, as its progress file says, and was killed before it put anything back.
    WIN32_FIND_DATAA found;
    // The scratch folder has seen one run, so the first match is its journal.
    HANDLE search = FindFirstFileA((systemFolder() + "\\logs\\*.run").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    // The progress file takes the journal's full name with ".undo" added, and holds just the
    // opening line with the time and the user. No field is marked as put back, so both are still
    // to be restored.
    tools::writeTextFile(systemFolder() + "\\logs\\" + found.cFileName + ".undo", "U\t2004-03-06 09:00:00\tMARIA\n");

    shown.notes.clear();
    // Armed before the window is opened, because the undo is completed while it opens and its
    // listing would otherwise wait for someone to close it.
    SetTimer(nullptr, 0, 50, &readAndCloseListing);
    open();
    main->processPendingMessages();
    ASSERT_EQ(shown.notes.size(), 1u);
    EXPECT_NE(shown.notes[0].find("was interrupted and has now been completed.\nUndo Complete. 2 fields were restored;"),
              std::string::npos)
        << shown.notes[0];
    EXPECT_TRUE(shown.questions.empty());
    dm.updateitems->setKey();
    dm.updateitems->field("itemcode").setString("UNDO-1");
    ASSERT_TRUE(dm.updateitems->gotoKey());
    EXPECT_EQ(dm.updateitems->field("mostrecentcost").asString(), "2");
}

// Stop, Escape and closing the window during a run: each is heard between two items (here after the
// first, as the run lets messages through from its first item on); what was done stays.
TEST_F(ItemImportTest, StopEscapeOrClosingEndTheRunBetweenTwoItems)
{
    data::TDMKATLEX& dm = *data::DMKATLEX;
    for (const char* n : {"1", "2", "3"}) {
        // Three linked items that do not exist yet: whether an item is in the master afterwards
        // shows how far the runs got.
        const std::string upc = std::string("111111-0000") + n, code = std::string("STOP-") + n;
        write(*dm.TRImport, {{"UPC", upc.c_str()}, {"ListPrice", "7"}});
        data::addok = true;
        write(*dm.katlex, {{"katlexcode", upc.c_str()}, {"itemcode", code.c_str()}});
        data::addok = false;
    }
    struct Case {
        const char* name;
        // The message is posted, not sent, so it waits in the queue until the run first lets
        // messages through. Stop is still off when its click is posted; it is handled once the run
        // has switched the button on.
        std::function<void(TItemImport&)> press; // queued before the run starts
        bool closes;
    };
    const Case cases[] = {
        {"the Stop button", [](TItemImport& w) { PostMessageA(w.btnStop.hwnd(), BM_CLICK, 0, 0); }, false},
        {"Escape", [](TItemImport& w) { PostMessageA(w.update.hwnd(), WM_KEYDOWN, VK_ESCAPE, 0); }, false},
        {"the close box", [](TItemImport& w) { PostMessageA(w.hwnd(), WM_CLOSE, 0, 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.notes.clear();
        TItemImport& window = open();
        window.UpdateRG.setItemIndex(1);
        c.press(window);
        window.update.click();
        // STOP-1 has the cost 7 from the first case on, and the later runs still report one
        // record: the note counts the items pushed, not the values that differ.
        EXPECT_EQ(shown.notes, std::vector<std::string>{"Update stopped. There were 1 records updated."});
        EXPECT_TRUE(shown.errors.empty());
        EXPECT_EQ(window.lastRun().summary.outcome, pricepush::RunOutcome::stopped);
        EXPECT_EQ(window.lastRun().summary.counts.itemsVisited, 1);
        EXPECT_NE(textOf(window.summaryBox).find("Run: Stopped in "), std::string::npos);
        // After the run the window takes its commands again, and Stop is off.
        EXPECT_FALSE(window.running());
        EXPECT_FALSE(IsWindowEnabled(window.btnStop.hwnd()));
        EXPECT_TRUE(IsWindowEnabled(window.update.hwnd()));
        EXPECT_TRUE(IsWindowEnabled(window.UpdateRG.button(0)));
        // In the close box case the window goes while these messages are handled, so everything
        // read from it stands above this line and nothing below uses the reference.
        main->processPendingMessages();
        EXPECT_EQ(main->childCount(), c.closes ? 0 : 1);
        closeAll();
    }
    // Each run wrote the first item only, and said so in its summary row and in the day's log.
    dm.updateitems->refresh();
    // The runs all begin at the first catalog line, so three stopped runs together have created
    // STOP-1 and nothing else.
    for (const auto& [code, created] : {std::pair{"STOP-1", true}, {"STOP-2", false}, {"STOP-3", false}}) {
        dm.updateitems->setKey();
        dm.updateitems->field("itemcode").setString(code);
        EXPECT_EQ(dm.updateitems->gotoKey(), created) << code;
    }
    const std::string filed = readTextFile(todaysSummary());
    size_t stopped = 0;
    // Counts the rows by their outcome column; the cases share one file for the day, so it must
    // hold three.
    for (size_t at = filed.find(",Stopped,"); at != std::string::npos; at = filed.find(",Stopped,", at + 1))
        ++stopped;
    EXPECT_EQ(stopped, 3u) << filed;
    const std::string log = readTextFile(todaysLog());
    EXPECT_NE(log.find("STOP-1  "), std::string::npos) << log;
    EXPECT_EQ(log.find("STOP-2  "), std::string::npos) << log;
}

// Only the working copy is laid down, not a trade file beside it. The first run must push from
// that copy; once it is deleted, the second has no source and must say so without running.
TEST_F(ItemImportTest, InUpdateModeAWorkingCopyLeftByAnEarlierRunIsPushedAgain)
{
    data::TDMKATLEX& dm = *data::DMKATLEX;
    data::addok = true;
    write(*dm.katlex, {{"katlexcode", "111111-00001"}, {"itemcode", "TRADE-1"}});
    data::addok = false;
    tools::createFolders(systemFolder());
    // A trade record has fixed columns. The catalog code stands at the start without its dash, so
    // "11111100001" matches the link for 111111-00001. The price is the six digits at offset 82
    // with two implied decimals, so "001234" becomes 12.34.
    std::string line(120, ' ');
    line.replace(0, 11, "11111100001");
    line.replace(82, 6, "001234");
    tools::writeTextFile(systemFolder() + "\\PDTRADE.DAT", line + "\r\n");

    TItemImport& window = open();
    // The menu command used here opens the window in normal mode, so the test switches it to the
    // trade file itself.
    window.UpdateMode = true;
    window.UpdateRG.setItemIndex(1);
    window.update.click();
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Update Complete. There were 1 records updated."});
    dm.updateitems->setKey();
    dm.updateitems->field("itemcode").setString("TRADE-1");
    ASSERT_TRUE(dm.updateitems->gotoKey());
    EXPECT_EQ(dm.updateitems->field("mostrecentcost").asString(), "12.34");

    DeleteFileA((systemFolder() + "\\PDTRADE.DAT").c_str());
    shown.notes.clear();
    window.update.click();
    EXPECT_EQ(shown.notes, std::vector<std::string>{"An Item Update file \"Trade.DAT\" cannot be found"});
}

TEST_F(ItemImportTest, EnterPressesTheFocusedButtonAndUpdateOtherwise)
{
    TItemImport& window = open();
    SetForegroundWindow(main->hwnd());
    auto press = [&](UINT key) { pressKey(*main, key); };
    SetFocus(window.ItemPrice.button(0));
    // At most twenty presses, so that a Help button Tab cannot reach fails the assertion below
    // instead of looping for ever.
    for (int tabs = 0; tabs < 20 && GetFocus() != window.btnHelp.hwnd(); ++tabs)
        press(VK_TAB);
    ASSERT_EQ(GetFocus(), window.btnHelp.hwnd());
    press(VK_RETURN);
    // 300 is IDH_SEND_TO_POIV, the topic of the window as a whole.
    EXPECT_EQ(viewer.topics, std::vector<int>{300}) << "the focused Help";
    EXPECT_TRUE(shown.notes.empty()) << "not the push";
    EXPECT_EQ(GetFocus(), window.btnHelp.hwnd());

    // On a radio button Enter presses the default button, "&Update".
    press(VK_TAB);
    press(VK_TAB);
    press(VK_TAB);
    // Three Tabs lead from Help over the summary and "Undo last run" round to the first group.
    EXPECT_EQ(GetFocus(), window.ItemPrice.button(0));
    press(VK_RETURN);
    // Nothing is in the selection table, so the run ends with 0 records; the note alone shows that
    // Update was pressed.
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Update Complete. There were 0 records updated."});
    EXPECT_EQ(GetFocus(), window.update.hwnd()) << "on Update after the run, as after any run";
}

TEST_F(ItemImportTest, KeyboardAndHelpReachEveryControl)
{
    TItemImport& window = open();
    // Posts the key to the control that has the focus at that moment and lets the loop handle it,
    // so that the window's own key handling takes part. Bit 29 in the flags marks Alt as held,
    // which a WM_SYSCHAR for a mnemonic needs.
    auto press = [&](UINT message, WPARAM key, LPARAM flags = 0) {
        PostMessageA(GetFocus(), message, key, flags);
        main->processPendingMessages();
    };
    // Tab walks the groups, standing on the chosen item of each, the flag threshold and option, then
    // the four buttons (Stop is off outside a run), the summary and Undo last run beside it, and comes
    // round again; the arrow keys choose within a group.
    window.RGVendor.setItemIndex(2);
    // The vendor group stands on its third item, so Tab has to stop at button 2; a Tab that went
    // to the first radio button of each group would fail here.
    std::vector<HWND> expected{window.ItemPrice.button(0),
                               window.RGVendor.button(2),
                               window.UpdateRG.button(0),
                               GetDlgItem(window.panel(), IDE_FLAG_PERCENT),
                               GetDlgItem(window.panel(), IDC_LEAVE_OUT),
                               window.BitBtn1.hwnd(),
                               window.preview.hwnd(),
                               window.update.hwnd(),
                               window.btnHelp.hwnd(),
                               window.summaryBox,
                               window.btnUndo.hwnd(),
                               window.ItemPrice.button(0)};
    SetFocus(expected.front());
    std::vector<HWND> reached{GetFocus()};
    for (size_t i = 1; i < expected.size(); ++i) {
        press(WM_KEYDOWN, VK_TAB);
        reached.push_back(GetFocus());
    }
    EXPECT_EQ(reached, expected);
    // The focus has come round to the first group, and the arrow both moves it and chooses the
    // item. Both choices then go back to 0, because the mnemonics below are expected to land on
    // button 0.
    press(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(GetFocus(), window.ItemPrice.button(1));
    EXPECT_EQ(window.ItemPrice.itemIndex(), 1);
    window.ItemPrice.setItemIndex(0);
    window.RGVendor.setItemIndex(0);

    // A group's mnemonic goes to its chosen item.
    const std::pair<char, HWND> groups[] = {{'i', window.UpdateRG.button(0)}, {'v', window.RGVendor.button(0)},
                                            {'k', window.ItemPrice.button(0)}};
    for (const auto& [key, chosen] : groups) {
        press(WM_SYSCHAR, static_cast<WPARAM>(key), 1 << 29);
        EXPECT_EQ(GetFocus(), chosen) << key;
    }
    // A mnemonic presses its button: Alt+H shows the window's help topic, Alt+U runs the push.
    press(WM_SYSCHAR, 'h', 1 << 29);
    EXPECT_EQ(viewer.topics, std::vector<int>{300});
    press(WM_SYSCHAR, 'u', 1 << 29);
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Update Complete. There were 0 records updated."});

    // F1 on a control shows its group's topic.
    viewer.topics.clear();
    for (HWND control : {window.UpdateRG.button(3), window.ItemPrice.button(0), window.RGVendor.button(4),
                         window.update.hwnd()}) {
        SetFocus(control);
        // The structure Windows sends with WM_HELP when F1 is pressed, filled in by hand with the
        // control's handle. It goes to the panel, the control's container.
        HELPINFO info{sizeof info, HELPINFO_WINDOW, 0, control, 0, {}};
        SendMessageA(window.panel(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    }
    // A radio button has the number of its group: cost method 10, price selection 11 and vendor
    // price 12. Update has 9 of its own.
    EXPECT_EQ(viewer.topics, (std::vector<int>{10, 11, 12, 9}));
    // The flags, Preview, Stop and Undo last run have topics of their own; every control has one.
    const std::pair<HWND, int> own[] = {{GetDlgItem(window.panel(), IDE_FLAG_PERCENT), IDH_FLAGS},
                                        {GetDlgItem(window.panel(), IDC_LEAVE_OUT), IDH_FLAGS},
                                        {window.preview.hwnd(), IDH_PREVIEW},
                                        {window.btnStop.hwnd(), IDH_STOP},
                                        {window.btnUndo.hwnd(), IDH_UNDO}};
    for (const auto& [control, context] : own)
        EXPECT_EQ(ui::HelpRouter::contextOf(control), context);
    expectEveryControlOpensAMappedTopic(window.hwnd());
}

} // namespace

namespace {

// What a run let through while it went on: the menu as it stood, and another workstation's write.
struct DuringTheRun {
    // The timer callbacks get no pointer from the test, so what they need and what they saw is
    // shared here. The test resets it before the run and reads it after.
    HWND frame = nullptr;
    std::string writerCommand;
    bool running = false;
    std::vector<UINT> menu; // the top-level items' states
    // Zeroed, so a process handle that is still null after the run means the other workstation was
    // never started.
    PROCESS_INFORMATION writer{};
    bool dialogOpened = false, menuEntered = false;
} duringTheRun;

// Ends a dialog that opened in the middle of the run once the other workstation's write is over.
void CALLBACK endDialogOnceWritten(HWND, UINT, UINT_PTR timer, DWORD)
{
    // Polls without waiting. A dialog that did open is left open until the writer has finished, so
    // the writer meets the delay such a dialog would cause, and its result file shows it.
    if (WaitForSingleObject(duringTheRun.writer.hProcess, 0) != WAIT_OBJECT_0)
        return;
    KillTimer(nullptr, timer);
    if (ui::Dialog* dialog = ui::Dialog::current()) {
        duringTheRun.dialogOpened = true;
        dialog->end(IDCANCEL);
    }
    // An open menu has a loop of its own and is not a Dialog, so it is recognised by the thread's
    // menu flag. It has to be ended here, or the run beneath it would never go on.
    GUITHREADINFO gui{sizeof gui};
    if (GetGUIThreadInfo(GetCurrentThreadId(), &gui) && (gui.flags & GUI_INMENUMODE)) {
        duringTheRun.menuEntered = true;
        EndMenu();
    }
}

// At the run's first let-through: the menu is read, the other workstation starts its write, Help >
// About is given to the main window as the menu would give it, and the menu bar is opened by its key.
void CALLBACK aboutDuringTheRun(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    DuringTheRun& d = duringTheRun;
    d.running = pricepush::pushRunning();
    HMENU menu = GetMenu(d.frame);
    // Keeps just the two bits that mean an item is off; the rest of the state says other things
    // about the item.
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        d.menu.push_back(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
    STARTUPINFOA startup{sizeof startup};
    if (!CreateProcessA(nullptr, d.writerCommand.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &d.writer))
        return;
    // Set before the two commands below, since either would block here if it opened something. The
    // timer would then fire inside that loop and end it.
    SetTimer(nullptr, 0, 20, &endDialogOnceWritten);
    SendMessageA(d.frame, WM_COMMAND, IDM_ABOUT, 0);
    // SC_KEYMENU is what Windows sends when Alt or F10 opens the menu bar. Disabled items do not
    // prevent it, so the window has to turn the command away itself.
    SendMessageA(d.frame, WM_SYSCOMMAND, SC_KEYMENU, 0);
}

} // namespace

// A box or dialog opened during a run would keep its batch open for as long as it shows, and every
// other workstation's write would wait for the host's file until its busy timeout gave up. During a
// run the menu is off and a command that reaches the main window all the same opens nothing: the
// other workstation's write goes through while the run goes on (or, at the latest, once it ends).
TEST_F(ItemImportTest, AMenuCommandDuringARunOpensNothingAndAnotherWorkstationsWriteGoesThrough)
{
    data::TDMKATLEX& dm = *data::DMKATLEX;
    // Three hundred linked items keep the run going long enough for the timer and the writer to
    // act within it.
    for (int n = 1; n <= 300; ++n) {
        char upc[16], code[16];
        std::snprintf(upc, sizeof upc, "111111-%05d", n);
        std::snprintf(code, sizeof code, "RUN-%d", n);
        write(*dm.TRImport, {{"UPC", upc}, {"ListPrice", "7"}});
        data::addok = true;
        write(*dm.katlex, {{"katlexcode", upc}, {"itemcode", code}});
        data::addok = false;
    }
    // The run has no link to this item, so the text "after" can only come from the writer.
    write(*dm.updateitems, {{"itemcode", "OTHER-1"}, {"itemdescription", "before"}});
    // The writer uses the very file the run writes its items to. SQLite locks a whole database
    // file for a write, so it has to wait for the run's batch even though it touches a different
    // row.
    const std::string hostItems = host.companyDir + "\\RODEData\\itmmastr.sqlite";
    const std::string result = folder.path("writer.txt");
    duringTheRun = {};
    duringTheRun.frame = main->hwnd();
    // The add-on's own busy timeout, as another workstation of it waits.
    duringTheRun.writerCommand = "\"" + tools::programFolder() + "host-file-writer.exe\" \"" + hostItems +
                                 "\" \"UPDATE itmmastr SET itemdescription = 'after' WHERE itemcode = 'OTHER-1'\" 10000 \"" +
                                 result + "\"";

    TItemImport& window = open();
    window.UpdateRG.setItemIndex(1);
    // Fires when the run first lets messages through. The check of duringTheRun.running below
    // makes sure it was not earlier or later.
    SetTimer(nullptr, 0, 1, &aboutDuringTheRun);
    window.update.click();
    ASSERT_NE(duringTheRun.writer.hProcess, nullptr) << "the other workstation did not start";
    // Longer than the writer's own limit of 10 seconds, so a writer that gives up ends by itself
    // and reports it, and only one that hangs runs into this limit.
    const DWORD waited = WaitForSingleObject(duringTheRun.writer.hProcess, 60000);
    main->processPendingMessages();
    // Starts at the writer's failure code, so that a failed query cannot pass for success.
    DWORD exitCode = 1;
    GetExitCodeProcess(duringTheRun.writer.hProcess, &exitCode);
    CloseHandle(duringTheRun.writer.hProcess);
    CloseHandle(duringTheRun.writer.hThread);
    // Asserted after the handles are closed, so they are released even when the wait failed.
    ASSERT_EQ(waited, WAIT_OBJECT_0);

    EXPECT_TRUE(duringTheRun.running) << "the timer fired outside the run";
    EXPECT_FALSE(duringTheRun.dialogOpened);
    EXPECT_FALSE(duringTheRun.menuEntered);
    const std::string written = readTextFile(result);
    std::printf("the other workstation's write during the run: %s\n", written.c_str());
    EXPECT_EQ(exitCode, 0u) << written;
    EXPECT_EQ(written.rfind("written ", 0), 0u) << written;
    // Every top-level menu item was off during the run, and is on again after it.
    EXPECT_EQ(duringTheRun.menu, std::vector<UINT>(3, MF_GRAYED));
    HMENU menu = GetMenu(main->hwnd());
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED), 0u) << i;
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Update Complete. There were 300 records updated."});
    EXPECT_TRUE(shown.errors.empty()) << shown.errors.front();
    dm.updateitems->refresh();
    dm.updateitems->setKey();
    dm.updateitems->field("itemcode").setString("OTHER-1");
    ASSERT_TRUE(dm.updateitems->gotoKey());
    EXPECT_EQ(dm.updateitems->field("itemdescription").asString(), "after");
}

// Update first says what the run will change and asks; No changes nothing, Preview shows the preview
// and changes nothing, Yes runs, and the run then changes what the question said.
TEST_F(ItemImportTest, UpdateAsksWithTheCountsTheRunThenWrites)
{
    // The three items cover the cases the question counts. ASK-1 exists with the cost 10 and a
    // supplier row, ASK-2 has neither item nor supplier row, and ASK-3 already costs its list
    // price of 6 but has no supplier row.
    data::TDMKATLEX& dm = *data::DMKATLEX;
    write(*dm.TRImport, {{"UPC", "111111-00001"}, {"ListPrice", "12"}, {"CatNum", "C-1"}});
    write(*dm.TRImport, {{"UPC", "111111-00002"}, {"ListPrice", "5"}, {"CatNum", "C-2"}});
    write(*dm.TRImport, {{"UPC", "111111-00003"}, {"ListPrice", "6"}, {"CatNum", "C-3"}});
    write(*dm.updateitems, {{"itemcode", "ASK-1"}, {"mostrecentcost", "10"}});
    write(*dm.updateitems, {{"itemcode", "ASK-3"}, {"mostrecentcost", "6"}}); // already the list price
    data::addok = true;
    write(*dm.katlex, {{"katlexcode", "111111-00001"}, {"itemcode", "ASK-1"}});
    write(*dm.katlex, {{"katlexcode", "111111-00002"}, {"itemcode", "ASK-2"}});
    write(*dm.katlex, {{"katlexcode", "111111-00003"}, {"itemcode", "ASK-3"}});
    data::AutoRec = true;
    // Ties the catalog codes beginning with 111111 to the supplier BORDER; the supplier rows the
    // run looks for or creates are under that name.
    write(*dm.katlexvendors, {{"altven1", "111111"}, {"TSvendor", "BORDER"}, {"katlexven", "111111"}});
    data::addok = data::AutoRec = false;
    write(*dm.venitm, {{"itemcode", "ASK-1"}, {"supplier", "BORDER"}, {"mostrecentprice", "3"}, {"suppliersitemcode", "C-1"}});
    // Reads both host tables afresh, the item master first and the supplier rows after it, as
    // "code price". Comparing the whole list also notices a row that was added or has gone.
    auto hostRows = [&] {
        std::vector<std::string> rows;
        for (db::Table* table : {dm.updateitems.get(), dm.venitm.get()}) {
            table->refresh();
            for (table->first(); !table->eof(); table->next())
                rows.push_back(table->field("itemcode").asString() + " " +
                               table->field(table == dm.venitm.get() ? "mostrecentprice" : "mostrecentcost").asString());
        }
        return rows;
    };
    // By the data above, the costs that change are ASK-1 (10 to 12) and ASK-2 (none to 5). The
    // vendor prices change for all three items. ASK-2 is the one item created, and ASK-2 and ASK-3
    // get the two new supplier rows.
    const std::vector<std::string> before = hostRows();
    const std::string question =
        "2 costs and 3 vendor prices will change, 1 item and 2 supplier rows will be created. Update now?";

    TItemImport& window = open();
    window.UpdateRG.setItemIndex(1);
    window.RGVendor.setItemIndex(1);
    shown.choice = Answer::no;
    window.update.click();
    EXPECT_EQ(shown.asked, std::vector<std::string>{question});
    EXPECT_TRUE(shown.notes.empty());
    EXPECT_EQ(hostRows(), before);

    // Answer::other is the question's third button, Preview. The preview is closed without its
    // update button, so nothing may be written.
    shown.choice = Answer::other;
    std::vector<std::string> previewed;
    whenPreviewShown([&](pricepush::TPushPreview& dialog) { previewed = listRows(dialog.grid().hwnd()); });
    window.update.click();
    // Eight lines: ASK-1's cost and vendor price, four for ASK-2 (item, cost, supplier row, vendor
    // price), and ASK-3's supplier row and vendor price.
    EXPECT_EQ(previewed.size(), 8u) << testing::PrintToString(previewed); // ASK-3's cost is no change
    EXPECT_TRUE(shown.notes.empty());
    EXPECT_EQ(hostRows(), before);

    shown.choice = Answer::yes;
    shown.asked.clear();
    window.update.click();
    EXPECT_EQ(shown.asked, std::vector<std::string>{question});
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Update Complete. There were 3 records updated."});
    EXPECT_TRUE(shown.errors.empty());
    const pricepush::RunCounts& ran = window.lastRun().summary.counts;
    // The same sentence is built from what the run really wrote, so a forecast that counts
    // differently from the run fails here.
    EXPECT_EQ(pricepush::plannedChangesText(ran) + " Update now?", question);
    EXPECT_EQ(ran.unchanged, 0); // ASK-3's vendor price changes
    EXPECT_EQ(hostRows(), (std::vector<std::string>{"ASK-1 12", "ASK-2 5", "ASK-3 6", "ASK-1 12", "ASK-2 5", "ASK-3 6"}));
}

// Lines left out by Space and by a click on their check column, then "Update these changes": the run
// writes, logs and journals exactly the lines left in, and leaves a cost another writer changed
// after the preview showed it.
TEST_F(ItemImportTest, UpdateTheseChangesRunsTheLinesLeftInAndLeavesWhatMovedSinceThePreview)
{
    data::TDMKATLEX& dm = *data::DMKATLEX;
    data::addok = true;
    // Item I-n goes from cost n to 10 + n, for example I-1 from 1 to 11. Each rise is far above
    // the 25 per cent threshold, so all five lines are flagged, yet they stay in because the
    // option to leave flagged lines out is off.
    for (int i = 1; i <= 5; ++i) {
        const std::string upc = "111111-0000" + std::to_string(i), code = "I-" + std::to_string(i);
        const std::string price = std::to_string(10 + i), cost = std::to_string(i);
        write(*dm.TRImport, {{"UPC", upc.c_str()}, {"ListPrice", price.c_str()}});
        write(*dm.updateitems, {{"itemcode", code.c_str()}, {"mostrecentcost", cost.c_str()}});
        write(*dm.katlex, {{"katlexcode", upc.c_str()}, {"itemcode", code.c_str()}});
    }
    data::addok = false;

    TItemImport& window = open();
    window.UpdateRG.setItemIndex(1);
    std::vector<std::vector<std::string>> includeColumn; // after each step
    std::vector<std::string> totals;
    whenPreviewShown([&](pricepush::TPushPreview& dialog) {
        HWND list = dialog.grid().hwnd();
        // Notes the first cell of each row, which says whether the line is included, and the
        // totals line, so that both can be compared step by step after the dialog has closed.
        auto step = [&] {
            std::vector<std::string> marks;
            for (const std::string& row : listRows(list))
                marks.push_back(row.substr(0, row.find('|')));
            includeColumn.push_back(marks);
            char text[128] = {};
            GetDlgItemTextA(dialog.hwnd(), IDT_PREVIEW_TOTALS, text, sizeof text);
            totals.push_back(text);
        };
        // A real Space arrives as a key message and a character message. Both are sent, and
        // together they must change the mark once.
        auto space = [&] {
            SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
            SendMessageA(list, WM_CHAR, ' ', 0);
        };
        step();
        SetFocus(list);
        SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0); // to I-2
        space();
        step();
        space(); // in again
        space(); // and out
        step();
        // A click on the fourth row's check column.
        RECT cell{};
        // Rows count from 0, so 3 is the row of I-4. The click goes to the middle of the check
        // cell.
        ListView_GetSubItemRect(list, 3, 0, LVIR_LABEL, &cell);
        const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(list, WM_LBUTTONUP, 0, at);
        step();
        // Another writer changes I-3's cost while the preview shows.
        db::Table other(dm.PTSDATA, "itmmastr");
        other.open();
        for (; !other.eof(); other.next())
            if (other.field("itemcode").asString() == "I-3") {
                other.edit();
                other.field("mostrecentcost").setString("33");
                other.post();
            }
        SendMessageA(dialog.item(IDB_PREVIEW_UPDATE), BM_CLICK, 0, 0);
    });
    window.preview.click();
    EXPECT_EQ(shown.errors, std::vector<std::string>{});
    using Marks = std::vector<std::string>;
    EXPECT_EQ(includeColumn, (std::vector<Marks>{{"Yes", "Yes", "Yes", "Yes", "Yes"},
                                                 {"Yes", "No", "Yes", "Yes", "Yes"},
                                                 {"Yes", "No", "Yes", "Yes", "Yes"},
                                                 {"Yes", "No", "Yes", "No", "Yes"}}));
    // Each line left out takes one off both the changes and the flagged ones; putting I-2 in and
    // out again brings the count back to 4.
    EXPECT_EQ(totals, (std::vector<std::string>{"Totals: 5 changes, 0 items and 0 supplier rows created, 5 flagged",
                                                "Totals: 4 changes, 0 items and 0 supplier rows created, 4 flagged",
                                                "Totals: 4 changes, 0 items and 0 supplier rows created, 4 flagged",
                                                "Totals: 3 changes, 0 items and 0 supplier rows created, 3 flagged"}));
    // I-1, I-3 and I-5 were left in, and the three records count all of them. I-3 costs 33 by now,
    // not the 3 the preview showed, so its field is reported and not written.
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Update Complete. There were 3 records updated.\n"
                                                    "1 field changed since the preview and was left as it was: "
                                                    "I-3: Most recent cost"});
    std::vector<std::string> costs;
    dm.updateitems->refresh();
    for (dm.updateitems->first(); !dm.updateitems->eof(); dm.updateitems->next())
        costs.push_back(dm.updateitems->field("itemcode").asString() + " " +
                        dm.updateitems->field("mostrecentcost").asString());
    // I-1 and I-5 have the new cost, I-2 and I-4 were left out, and I-3 keeps the other writer's
    // value.
    EXPECT_EQ(costs, (std::vector<std::string>{"I-1 11", "I-2 2", "I-3 33", "I-4 4", "I-5 15"}));
    // The update log (written into the day's log as the window closes) and the run journal hold
    // exactly the fields written.
    std::string journals;
    for (const auto& entry : std::filesystem::directory_iterator(pricepush::runJournalFolder(systemFolder())))
        if (entry.path().extension() == ".run")
            journals += readTextFile(entry.path().string());
    closeAll();
    // The log and the journals go through the same checks. I-3 must be missing from both, since an
    // undo must not put back a value the run never replaced.
    for (const std::string& text : {readTextFile(todaysLog()), journals}) {
        EXPECT_NE(text.find("I-1"), std::string::npos) << text;
        EXPECT_NE(text.find("I-5"), std::string::npos) << text;
        for (const char* untouched : {"I-2", "I-3", "I-4"})
            EXPECT_EQ(text.find(untouched), std::string::npos) << untouched << "\n" << text;
    }
}

TEST_F(ItemImportTest, PreviewListsSortsFiltersAndExportsTheChangesWithoutWritingAny)
{
    data::TDMKATLEX& dm = *data::DMKATLEX;
    // The catalog unit C does not agree with the item's purchase unit EACH, so this line is
    // flagged for its unit. The rise from 10 to 12 is 20 per cent, below the threshold of 25, and
    // adds no flag. The second item does not exist yet, and the third line has no link.
    write(*dm.TRImport, {{"UPC", "111111-00001"}, {"ListPrice", "12"}, {"UOM", "C"}});
    write(*dm.TRImport, {{"UPC", "111111-00002"}, {"ListPrice", "5"}, {"UOM", "E"}});
    write(*dm.TRImport, {{"UPC", "111111-00003"}, {"ListPrice", "6"}});
    write(*dm.updateitems, {{"itemcode", "PREV-1"}, {"mostrecentcost", "10"}, {"defaultpouom", "EACH"}});
    data::addok = true;
    write(*dm.katlex, {{"katlexcode", "111111-00001"}, {"itemcode", "PREV-1"}});
    write(*dm.katlex, {{"katlexcode", "111111-00002"}, {"itemcode", "PREV-2"}});
    data::addok = false;
    const std::string csv = folder.path("preview.csv");

    TItemImport& window = open();
    window.UpdateRG.setItemIndex(1);
    std::vector<std::string> all, sorted, mismatched;
    std::string count, totals;
    std::vector<bool> tinted, rightAligned;
    whenPreviewShown([&](pricepush::TPushPreview& dialog) {
        HWND list = dialog.grid().hwnd();
        EXPECT_EQ(ui::HelpRouter::contextOf(list), IDH_PREVIEW);
        all = listRows(list);
        for (int row = 0; row < 4; ++row)
            tinted.push_back(dialog.grid().rowBackground(row) != CLR_DEFAULT);
        // The check column comes before the shown preview columns, hence the loop up to and
        // including their number. Old value, new value and change, columns 5 to 7, are the ones
        // aligned right.
        for (int column = 0; column <= pricepush::kShownPreviewColumns; ++column) {
            LVCOLUMNA format{};
            format.mask = LVCF_FMT;
            SendMessageA(list, LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&format));
            rightAligned.push_back((format.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT);
        }
        char line[128] = {};
        GetDlgItemTextA(dialog.hwnd(), IDT_PREVIEW_TOTALS, line, sizeof line);
        totals = line;
        // A click on the "Item code" header sorts by it; a second click turns the order.
        NMLISTVIEW click{};
        // The notification a list view sends for a click on a header, made by hand. Sent twice it
        // leaves the order descending: PREV-2 comes before PREV-1, its two lines keep their order,
        // and the line without an item code is last.
        click.hdr = {list, static_cast<UINT_PTR>(IDC_PREVIEW_GRID), LVN_COLUMNCLICK};
        click.iSubItem = 1; // after the check column
        SendMessageA(dialog.hwnd(), WM_NOTIFY, IDC_PREVIEW_GRID, reinterpret_cast<LPARAM>(&click));
        SendMessageA(dialog.hwnd(), WM_NOTIFY, IDC_PREVIEW_GRID, reinterpret_cast<LPARAM>(&click));
        sorted = listRows(list);
        // The filter on one flag, chosen in its list.
        HWND filter = dialog.item(IDL_PREVIEW_FILTER);
        // CB_SETCURSEL does not notify the parent, so the message a user's choice would cause is
        // sent after it.
        SendMessageA(filter, CB_SETCURSEL, 3, 0); // "Flag: unit mismatch"
        SendMessageA(dialog.hwnd(), WM_COMMAND, MAKEWPARAM(IDL_PREVIEW_FILTER, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(filter));
        mismatched = listRows(list);
        char text[128] = {};
        GetDlgItemTextA(dialog.hwnd(), IDT_PREVIEW_COUNT, text, sizeof text);
        count = text;
        // Replaces the file dialog with a fixed answer. The export comes after the filter, so the
        // file holds the one line shown, not all four.
        dialog.chooseFile = [&](HWND) { return std::optional<std::string>(csv); };
        SendMessageA(dialog.item(IDB_PREVIEW_EXPORT), BM_CLICK, 0, 0);
    });
    window.preview.click();
    EXPECT_EQ(shown.errors, std::vector<std::string>{});
    // Plain names, amounts in the user's currency format and right-aligned, flagged rows tinted.
    EXPECT_EQ(all, (std::vector<std::string>{
                       "Yes|PREV-1|111111-00001|Item master|Most recent cost|$10.00|$12.00|+20.0|unit mismatch",
                       "Yes|PREV-2|111111-00002|Item master|Item code||PREV-2||item created",
                       "Yes|PREV-2|111111-00002|Item master|Most recent cost||$5.00||",
                       "Yes||111111-00003||||||no item link"}));
    // The rows with a text in the flags column are tinted. PREV-2's cost line has none: the flag
    // for the created item stands on its item code line.
    EXPECT_EQ(tinted, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(rightAligned, (std::vector<bool>{false, false, false, false, false, true, true, true, false}));
    EXPECT_EQ(totals, "Totals: 4 changes, 1 item and 0 supplier rows created, 3 flagged");
    EXPECT_EQ(sorted, (std::vector<std::string>{
                          "Yes|PREV-2|111111-00002|Item master|Item code||PREV-2||item created",
                          "Yes|PREV-2|111111-00002|Item master|Most recent cost||$5.00||",
                          "Yes|PREV-1|111111-00001|Item master|Most recent cost|$10.00|$12.00|+20.0|unit mismatch",
                          "Yes||111111-00003||||||no item link"}));
    EXPECT_EQ(mismatched, std::vector<std::string>{
                              "Yes|PREV-1|111111-00001|Item master|Most recent cost|$10.00|$12.00|+20.0|unit mismatch"});
    EXPECT_EQ(count, "1 of 4 changes, 3 catalog items");
    // The CSV keeps the amounts as stored, and the stored names beside the plain ones.
    EXPECT_EQ(readTextFile(csv), "Item code,Catalog code,Table,Field,Old value,New value,Change %,Flags,Stored table,"
                                 "Stored field\r\n"
                                 "PREV-1,111111-00001,Item master,Most recent cost,10,12,+20.0,unit mismatch,itmmastr,"
                                 "mostrecentcost\r\n");

    // Nothing was written: the item is not created, the cost is as it was, no line was logged.
    dm.updateitems->refresh();
    // PREV-1 is still the only item.
    EXPECT_EQ(dm.updateitems->recordCount(), 1);
    dm.updateitems->first();
    EXPECT_EQ(dm.updateitems->field("mostrecentcost").asString(), "10");

    // With flagged changes left out, the push changes only what is not flagged: PREV-2 is created,
    // so it too stays as it is.
    SendMessageA(GetDlgItem(window.panel(), IDC_LEAVE_OUT), BM_CLICK, 0, 0);
    window.update.click();
    // The two items are PREV-1 for its unit and PREV-2 for being created. PREV-2's cost line has
    // no flag itself but cannot be written without the item, so it is left out with it.
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Update Complete. There were 0 records updated.\n"
                                                    "2 items with flagged changes were left out."});
    dm.updateitems->refresh();
    EXPECT_EQ(dm.updateitems->recordCount(), 1);

    // The threshold goes with the other choices on Finish.
    SetDlgItemTextA(window.panel(), IDE_FLAG_PERCENT, "40");
    window.BitBtn1.click();
    main->processPendingMessages();
    EXPECT_EQ(win::RegistryKey::openCurrentUser(pricepush::kDefaultsKey).readInteger("flagpercent"), 40);
    TItemImport& again = open();
    // The threshold comes back, while the option to leave flagged lines out starts off again,
    // although it was on when Finish was clicked.
    EXPECT_EQ(again.choices().flagPercent, 40);
    EXPECT_FALSE(again.choices().leaveOutFlagged);
    closeAll();
    // Neither the preview nor a run that wrote nothing leaves a block in the day's log, so the
    // file was never created. Checked after closeAll, because the log is written as the window
    // closes.
    EXPECT_FALSE(std::filesystem::exists(todaysLog()));
}
