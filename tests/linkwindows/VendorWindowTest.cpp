// The vendor link window and the vendor lookup under Wine, driven through their handlers, their
// controls and the keyboard, on a company of their own; message boxes are recorded.
#include "linkwindows/vendors/UVendorLookup.h"
#include "linkwindows/vendors/UVendorLookupRes.h"
#include "linkwindows/vendors/Uven.h"
#include "linkwindows/vendors/UvenRes.h"
#include "platform/core/Messages.h"
#include "resources/help/HelpIds.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Mdi.h"
#include "platform/win/Registry.h"
#include "platform/db/sqlite/DataFile.h"
#include "tests/linkwindows/SuggestionsDriver.h"
#include "tests/support/HelpTopics.h"
#include "tests/data/CompanyFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <windows.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>

using namespace pond;
using links::Tven;
using links::TVendorLookup;

namespace {

// In code order, leading blanks first. Many expectations rest on this: "       123" is where the
// lookup starts, and one step down from it is "      1234".
const std::vector<data::VendorName> kHostVendors = {
    {"       123", "Acme Supply"}, {"      1234", "Border States"}, {"ABC", "Zeta Wire"},
    {"GRAY1", "Graybar South"},   {"GRAY2", "Graybar North"},      {"HUB", "Hubbell Lighting"},
};

class Frame : public ui::MdiFrame {
public:
    // The frame is visible from the start because IsWindowVisible is false for a child of a hidden
    // window: the progress bar would then look hidden whatever its own state, and the lookup's
    // driver relies on the same call.
    Frame() { createFrame("Vendor links", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 900, 700}, nullptr); }
};

// Runs `action` on the vendor lookup once it is shown, from inside its own message loop.
std::function<void(TVendorLookup&)>& lookupAction()
{
    // One slot shared with the timer procedure, which is a plain function and gets no argument
    // that could carry the action.
    static std::function<void(TVendorLookup&)> action;
    return action;
}

// Called by whichever message loop dispatches the timer. It does nothing until the lookup exists
// and is visible, so the timer may be started well before the lookup opens.
void CALLBACK driveLookup(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (links::VendorLookup && IsWindowVisible(links::VendorLookup->hwnd())) {
        // Stopped before the action runs, since an action that dispatches messages could otherwise
        // be entered a second time.
        KillTimer(nullptr, timer);
        // Taken out of the slot first, so that the action may itself call whenLookupShown and fill
        // the slot for a later step.
        auto action = std::move(lookupAction());
        action(*links::VendorLookup);
    }
}

void whenLookupShown(std::function<void(TVendorLookup&)> action)
{
    // Must be called before the lookup is opened, as opening it blocks until it closes. Called
    // again from inside an action, it also serves to wait: Windows delivers WM_TIMER only when no
    // posted message is left, so keys posted before it have been handled by then.
    lookupAction() = std::move(action);
    // Without a window the id passed is ignored and Windows makes a new one; the procedure
    // receives that id and needs it to stop the timer.
    SetTimer(nullptr, 0, 30, &driveLookup);
}

// Keys as typed: to the focused control, through the message loop.
void press(UINT key)
{
    // The focus is read when the key is posted, not when it is handled. Keys pressed in a row
    // without pumping messages between them are therefore addressed to the same control, even if
    // the first one moves the focus.
    HWND focus = GetFocus();
    PostMessageA(focus, WM_KEYDOWN, key, 0);
    // The two high bits mark the key as having been down and now being released, as a real key-up
    // does.
    PostMessageA(focus, WM_KEYUP, key, 0xC0000000);
}

// Replaces the whole text in one go. A single-line edit control tells its parent of the change, so
// a search made as the user types runs without single keystrokes.
void typeInto(HWND edit, const std::string& text) { SetWindowTextA(edit, text.c_str()); }

std::string textOf(HWND window)
{
    // Longer texts are cut at 511 characters, which leaves room for the closing null.
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

class VendorWindowTest : public ::testing::Test {
protected:
    // The stored list order is removed first, because one left in the registry by an earlier run
    // would decide how the lookup opens.
    void SetUp() override
    {
        win::RegistryKey::deleteCurrentUserTree(TVendorLookup::kOrderKey);
        company = std::make_unique<data::test::Company>(folder.path(), hostVendors);
        dm = &data::CreateDMKATLEX(company->environment(aliases));
        dm->katlexvendors->open();
    }
    // The window goes first, then its frame, and only then the data module whose tables the window
    // shows. A test that has closed the window leaves links::ven null, and there is nothing to
    // destroy.
    void TearDown() override
    {
        if (links::ven)
            DestroyWindow(links::ven->hwnd());
        frame.reset();
        data::FreeDMKATLEX();
        win::RegistryKey::deleteCurrentUserTree(TVendorLookup::kOrderKey);
    }

    // A member and not the constant itself, so that a derived fixture can put another list here in
    // its constructor, before SetUp builds the company from it.
    std::vector<data::VendorName> hostVendors = kHostVendors;

    // Vendor link rows as the capture leaves them: manufacturer name, manufacturer code, vendor.
    void addLinks(const std::vector<std::array<std::string, 3>>& rows)
    {
        db::Table& links = *dm->katlexvendors;
        data::addok = true;
        for (const auto& row : rows) {
            links.append();
            links.field("katlexven").setString(row[0]);
            links.field("altven1").setString(row[1]);
            // Up for this one assignment only: with the flag down, giving a vendor that another
            // row holds is refused.
            data::AutoRec = true;
            links.field("TSvendor").setString(row[2]);
            data::AutoRec = false;
            links.post();
        }
        data::addok = false;
        // The appends leave the cursor on the last row, so the window opened next would not start
        // at the top.
        links.first();
    }

    Tven& openWindow()
    {
        // Makes a new frame for each call, so a test that opens the window twice must have closed
        // the first one before.
        frame = std::make_unique<Frame>();
        links::VendorLinksContext context;
        // Keeps each window handed over for saving, so a test can count how often a placement was
        // saved.
        context.savePlacement = [this](HWND window) { placementsSaved.push_back(window); };
        Tven& window = Tven::open(*frame, *dm, std::move(context));
        frame->processPendingMessages();
        return window;
    }

    std::map<std::string, std::string> vendorsByManufacturerCode()
    {
        db::Table& links = *dm->katlexvendors;
        // As it walks the table, the cursor ends behind the last row; tests that go on working
        // with a row call standOnLink again.
        links.refresh();
        std::map<std::string, std::string> found;
        for (links.first(); !links.eof(); links.next())
            found[links.field("altven1").asString()] = links.field("TSvendor").asString();
        return found;
    }

    void standOnLink(const std::string& manufacturerCode)
    {
        // A failed assertion in a helper leaves only the helper: the failure is recorded, but the
        // test goes on.
        ASSERT_TRUE(dm->katlexvendors->locate("altven1", manufacturerCode));
    }

    data::test::TempFolder folder;
    db::MemoryAliasStore aliases;
    std::unique_ptr<data::test::Company> company;
    data::TDMKATLEX* dm = nullptr;
    std::unique_ptr<Frame> frame;
    std::vector<HWND> placementsSaved;
    // Declared before the scope that refers to it, so the recording ends before its record is
    // destroyed.
    test::RecordedMessages shown;
    ScopedMessages scope{shown};
};

TEST_F(VendorWindowTest, OpensWithBothGridsTheToolTipAndTheHelpTopics)
{
    addLinks({{"ACME", "000001", ""}, {"ZZTOP", "000002", ""}});
    Tven& window = openWindow();
    EXPECT_EQ(textOf(window.hwnd()), "Maintain Vendor Link File");
    EXPECT_EQ(window.wwDBGrid2().model()->rowCount(), static_cast<std::int64_t>(kHostVendors.size()));
    EXPECT_EQ(window.wwDBGrid1().model()->rowCount(), 2);
    EXPECT_EQ(window.Cdsven().rows().front().VENDOR, "       123") << "the window's copy is in code order";
    EXPECT_FALSE(IsWindowVisible(window.progress().hwnd()));

    TOOLINFOA tool{};
    char tip[512] = {};
    // A tool is found by its window and id together, and here the id is the button's handle.
    tool.cbSize = sizeof tool;
    tool.hwnd = window.hwnd();
    tool.uId = reinterpret_cast<UINT_PTR>(window.autoreconcile());
    tool.lpszText = tip;
    SendMessageA(window.toolTip(), TTM_GETTEXTA, sizeof tip, reinterpret_cast<LPARAM>(&tool));
    // The tool tip hands back its text's first 79 characters only.
    EXPECT_GT(std::string(tip).size(), 60u);
    // The tip need only be the beginning of the hint. An empty tip would pass that comparison too,
    // which is why its length is checked first.
    EXPECT_EQ(std::string(Tven::kAutoReconcileHint).rfind(tip, 0), 0u) << tip;

    EXPECT_EQ(ui::HelpRouter::contextOf(window.autoreconcile()), 21);
    EXPECT_EQ(ui::HelpRouter::contextOf(window.wwDBGrid2().hwnd()), 22);
    EXPECT_EQ(ui::HelpRouter::contextOf(window.wwDBGrid1().hwnd()), 23);
    EXPECT_EQ(ui::HelpRouter::contextOf(GetDlgItem(window.hwnd(), IDB_VEN_HELP)), 200);
    test::expectEveryControlOpensAMappedTopic(window.hwnd());
}

TEST_F(VendorWindowTest, AutoReconcileFromItsButtonLinksAndHidesTheBarAgain)
{
    // The reconcile's own cases are tested over the datasets; here the window's part of it.
    addLinks({{"123", "000001", ""}, {"GRAYBAR", "000002", ""}, {"GRAYBAR N", "000003", ""}, {"NOBODY", "000004", ""}});
    Tven& window = openWindow();
    // The click is sent, not posted, so the whole run is over when the call returns.
    SendMessageA(window.autoreconcile(), BM_CLICK, 0, 0);
    std::map<std::string, std::string> found = vendorsByManufacturerCode();
    // "123" is a vendor code once right-aligned. "GRAYBAR" begins two names and takes the lower
    // code, GRAY1; "GRAYBAR N" fits only Graybar North, GRAY2.
    EXPECT_EQ(found["000001"], "       123");
    EXPECT_EQ(found["000002"], "GRAY1");
    EXPECT_EQ(found["000003"], "GRAY2");
    EXPECT_EQ(found["000004"], "");
    EXPECT_FALSE(IsWindowVisible(window.progress().hwnd()));
    EXPECT_EQ(window.progress().position(), 0);
    EXPECT_FALSE(data::AutoRec);
    EXPECT_FALSE(dm->katlexvendors->controlsDisabled());
    EXPECT_TRUE(shown.errors.empty());
}

TEST_F(VendorWindowTest, ADroppedVendorIsLinkedAndTheRulesRefuseWithTheirOwnText)
{
    addLinks({{"ACME", "000001", ""}, {"BORDER", "000002", "ABC"}});
    Tven& window = openWindow();

    struct Case {
        const char* row;      // manufacturer code of the row dropped on
        const char* dragged;  // vendor code
        const char* expected; // the row's vendor afterwards
        const char* message;  // beginning of the message shown, or nullptr
    };
    // The cases build on each other: the first links HUB to 000001, and the third expects that
    // same HUB to be still there after its refused drop. The second shows that a row's own vendor
    // dropped on it again is refused as well, naming the row itself.
    const Case cases[] = {
        {"000001", "HUB", "HUB", nullptr},
        {"000002", "ABC", "ABC", "This Vendor is already matched against\nKATLEX Vendor ID BORDER"}, // its own code
        {"000001", "ABC", "HUB", "This Vendor is already matched against\nKATLEX Vendor ID BORDER"}, // another's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " <- " + c.dragged);
        shown.errors.clear();
        standOnLink(c.row);
        // What is dragged is the current vendor of the window's own copy and what it is dropped on
        // is the current link row, so both must be placed before the handler is called.
        ASSERT_TRUE(window.Cdsven().locatePrefix("VENDOR", c.dragged));
        window.wwDBGrid1DragDrop();
        if (c.message) {
            ASSERT_EQ(shown.errors.size(), 1u);
            EXPECT_EQ(shown.errors[0].rfind(c.message, 0), 0u) << shown.errors[0];
            EXPECT_EQ(dm->katlexvendors->state(), db::TableState::Edit) << "the row stays in edit";
            // A refused drop leaves the row in edit; it is given up here so the scan and the next
            // case start from stored values.
            dm->katlexvendors->cancel();
        } else {
            EXPECT_TRUE(shown.errors.empty());
        }
        EXPECT_EQ(vendorsByManufacturerCode()[c.row], c.expected);
    }
}

TEST_F(VendorWindowTest, AVendorCodeTypedLongerThanTheHostsIsRefusedWithItsMessage)
{
    addLinks({{"ACME", "000001", ""}});
    Tven& window = openWindow();
    ui::grid::DataGrid& grid = window.wwDBGrid1();
    // The column is looked up by its field, so the test does not depend on the order of the grid's
    // columns.
    int column = -1;
    for (size_t i = 0; i < grid.columns().size(); ++i)
        if (grid.columns()[i].field == "TSvendor")
            column = static_cast<int>(i);
    ASSERT_GE(column, 0);
    standOnLink("000001");
    SetFocus(grid.hwnd());
    grid.beginEdit(column);
    ASSERT_TRUE(grid.editorOpen());
    // With the editor open, the focus is on the editor and no longer on the grid, so text and
    // Enter go to GetFocus().
    SetWindowTextA(GetFocus(), "HUB00000001"); // one character more than the host's vendor codes
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(shown.errors, std::vector<std::string>{"The vendor code \"HUB00000001\" has 11 characters; the host's "
                                                     "vendor codes hold at most 10. Nothing was changed."});
    // Whether the refusal leaves the row in edit is not fixed here; either way an open edit is
    // dropped before the stored value is read.
    if (dm->katlexvendors->state() != db::TableState::Browse)
        dm->katlexvendors->cancel();
    EXPECT_EQ(vendorsByManufacturerCode()["000001"], "");
}

TEST_F(VendorWindowTest, ADropOntoAnEmptyLinkGridWritesNothingAndSaysNothing)
{
    // No links were added, so there is no row to drop on, and the drop must not append one.
    Tven& window = openWindow();
    window.Cdsven().first();
    window.wwDBGrid1DragDrop();
    EXPECT_TRUE(shown.errors.empty());
    EXPECT_EQ(dm->katlexvendors->recordCount(), 0);
}

TEST_F(VendorWindowTest, TheLookupChoiceGoesIntoTheRowUnpostedAndCancelChangesNothing)
{
    addLinks({{"ACME", "000001", ""}});
    Tven& window = openWindow();
    struct Case {
        const char* name;
        std::function<void(TVendorLookup&)> action;
        const char* expected; // TSvendor of the row afterwards
    };
    // The first three leave the lookup without a choice. In the last, Down moves from the first
    // vendor to the second, "      1234", and Enter takes it.
    const Case cases[] = {
        {"Cancel", [](TVendorLookup& d) { SendMessageA(d.item(IDCANCEL), BM_CLICK, 0, 0); }, ""},
        {"Escape", [](TVendorLookup&) { press(VK_ESCAPE); }, ""},
        {"F3 on release", [](TVendorLookup&) { press(VK_F3); }, ""},
        {"OK after a search",
         [](TVendorLookup& d) {
             typeInto(d.item(IDE_VENDOR_LOOKUP_SEARCH), "123");
             SendMessageA(d.item(IDOK), BM_CLICK, 0, 0);
         },
         "       123"},
        {"Enter after Down", [](TVendorLookup&) { press(VK_DOWN); press(VK_RETURN); }, "      1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standOnLink("000001");
        // Armed before the lookup opens, since venlookDropDown returns only when the lookup has
        // closed.
        whenLookupShown(c.action);
        window.venlookDropDown();
        EXPECT_EQ(dm->katlexvendors->field("TSvendor").asString(), c.expected);
        if (*c.expected)
            EXPECT_EQ(dm->katlexvendors->state(), db::TableState::Edit) << "posted when the user leaves the row";
        // Drops the unposted choice, so each case begins with the empty vendor stored by addLinks.
        dm->katlexvendors->cancel();
    }
    EXPECT_TRUE(shown.errors.empty());
}

// Keys typed into the lookup, as a user types them: characters into the search box, then others.
void typeKeys(const std::string& text)
{
    // The cast through unsigned char keeps a character above 127 from being widened to a negative
    // value.
    for (char c : text)
        PostMessageA(GetFocus(), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
}

// Alt and a letter, as the keyboard's translation hands it on: the character with Alt held.
void altKey(char letter) { PostMessageA(GetFocus(), WM_SYSCHAR, static_cast<WPARAM>(letter), 0x20000000); }

TEST_F(VendorWindowTest, AVendorChosenInTheLookupIsStoredWhenTheWindowIsFinished)
{
    addLinks({{"ACME", "000001", ""}, {"BORDER", "000002", ""}});
    // A reader of the link file's store that does not let go refuses the post of the choice.
    auto* storeFile = dynamic_cast<db::DataFile*>(dm->ptrdata.storeOf(dm->ptrdata.dictionary().table("traven")).get());
    if (!storeFile)
        GTEST_SKIP() << "a reader holding the store's file is how a SQLite file refuses a post";
    // A short wait lets the blocked post fail after 50 milliseconds instead of holding up the
    // test.
    storeFile->connection().setBusyTimeout(50);
    struct Case {
        const char* name;
        bool refused; // the post is refused the first time
    };
    // The same path is walked twice: once with the post going through at once, once with the store
    // held by a reader until the refusals have been seen.
    for (const Case& c : {Case{"posted", false}, Case{"refused, then posted", true}}) {
        SCOPED_TRACE(c.name);
        dm->katlexvendors->refresh();
        standOnLink("000001");
        if (dm->katlexvendors->state() != db::TableState::Browse)
            dm->katlexvendors->cancel();
        dm->katlexvendors->edit();
        // The first round stores "      1234", so the vendor is emptied again; otherwise the
        // second round could not tell its own post from the earlier one.
        dm->katlexvendors->field("TSvendor").setString("");
        dm->katlexvendors->post();
        shown.errors.clear();
        Tven& window = openWindow();
        SetForegroundWindow(frame->hwnd());
        standOnLink("000001");
        // F4, the code typed, Enter: the lookup closes and the grid has the focus again.
        SetFocus(window.wwDBGrid1().hwnd());
        whenLookupShown([](TVendorLookup&) {
            typeKeys("1234");
            press(VK_RETURN);
        });
        // The key is only posted here. The next line handles it and stays inside the lookup's own
        // loop until the keys posted by the action have closed it.
        press(VK_F4);
        frame->processPendingMessages();
        EXPECT_EQ(GetFocus(), window.wwDBGrid1().hwnd()) << "the focus is back on the grid";
        EXPECT_EQ(dm->katlexvendors->state(), db::TableState::Edit) << "shown, not yet posted";
        EXPECT_EQ(dm->katlexvendors->field("TSvendor").asString(), "      1234");

        sqlite3* reader = nullptr;
        if (c.refused) {
            ASSERT_EQ(sqlite3_open(storeFile->describe().c_str(), &reader), SQLITE_OK);
            // BEGIN alone locks nothing; the SELECT takes the shared lock, and the open
            // transaction keeps it until COMMIT. While it is held, the post cannot be completed.
            ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM traven;", nullptr, nullptr, nullptr), SQLITE_OK);
            altKey('f');
            frame->processPendingMessages();
            frame->processPendingMessages();
            ASSERT_NE(links::ven, nullptr) << "a refused post keeps the window open";
            EXPECT_EQ(shown.errors.size(), 1u) << ::testing::PrintToString(shown.errors);
            EXPECT_EQ(dm->katlexvendors->state(), db::TableState::Edit) << "the row keeps what was chosen";
            // The close is sent, so its refusal and the second message are there when the call
            // returns.
            SendMessageA(window.hwnd(), WM_CLOSE, 0, 0);
            ASSERT_NE(links::ven, nullptr) << "closing it is refused the same way";
            EXPECT_EQ(shown.errors.size(), 2u);
            // Ends the reader's transaction and with it the lock, so the same choice can now be
            // posted without being made again.
            sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(reader);
            shown.errors.clear();
        }
        // Alt+F: "&Finish" posts the choice and closes the window.
        SetFocus(window.wwDBGrid1().hwnd());
        altKey('f');
        frame->processPendingMessages();
        frame->processPendingMessages();
        // From here on only links::ven and the data module are read; the reference to the window
        // is no longer used.
        EXPECT_EQ(links::ven, nullptr) << "Finish closed the window";
        EXPECT_TRUE(shown.errors.empty()) << (shown.errors.empty() ? "" : shown.errors.front());
        EXPECT_EQ(vendorsByManufacturerCode()["000001"], "      1234");
        // Reached only when the check above has failed: the next round needs the old window gone
        // before its frame is replaced.
        if (links::ven)
            DestroyWindow(links::ven->hwnd());
    }
}

TEST_F(VendorWindowTest, EnterPressesTheFocusedButtonAndTabReachesTheNavigators)
{
    addLinks({{"ACME", "000001", ""}, {"ZZTOP", "000002", ""}});
    Tven& window = openWindow();
    SetForegroundWindow(frame->hwnd());
    using ui::grid::NavigatorButton;
    SetFocus(window.autoreconcile());
    std::vector<HWND> reached;
    // Messages are handled after each Tab because press() reads the focus anew, and the next key
    // must go to the control just reached.
    for (int i = 0; i < 30; ++i) {
        press(VK_TAB);
        frame->processPendingMessages();
        ASSERT_TRUE(IsChild(window.hwnd(), GetFocus())) << "after Tab " << i + 1;
        reached.push_back(GetFocus());
    }
    // Only reaching each control counts here, not the order; that is checked in the test of the
    // keyboard.
    for (HWND control : {window.wwDBGrid2().hwnd(), window.wwDBGrid1().hwnd(),
                         window.vendorNavigator().button(NavigatorButton::Next),
                         window.linkNavigator().button(NavigatorButton::Delete),
                         window.linkNavigator().button(NavigatorButton::Refresh),
                         GetDlgItem(window.hwnd(), IDB_VEN_FINISH), GetDlgItem(window.hwnd(), IDB_VEN_HELP)})
        EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end()) << textOf(control);

    // Enter on "&Auto Reconcile Vendors" runs it and leaves the window open.
    for (int tabs = 0; tabs < 40 && GetFocus() != window.autoreconcile(); ++tabs) {
        press(VK_TAB);
        frame->processPendingMessages();
    }
    ASSERT_EQ(GetFocus(), window.autoreconcile());
    press(VK_RETURN);
    frame->processPendingMessages();
    frame->processPendingMessages();
    ASSERT_NE(links::ven, nullptr) << "Enter on the focused button closed the window";
    // "ACME" is no vendor code of this list, but it begins the name "Acme Supply", whose code is
    // 123 in the host's form.
    EXPECT_EQ(vendorsByManufacturerCode()["000001"], "       123");
    EXPECT_EQ(GetFocus(), window.autoreconcile());

    // Escape from the lookup gives the focus back to the grid it was opened from.
    SetFocus(window.wwDBGrid1().hwnd());
    whenLookupShown([](TVendorLookup& lookup) {
        // "Search By" is reached by Tab: the search box, the list, the order list.
        press(VK_TAB);
        press(VK_TAB);
        // Posted behind the two Tabs, so it comes out of the queue only when both have been
        // handled.
        PostMessageA(lookup.hwnd(), WM_APP + 7, 0, 0); // a marker: the keys before it are handled
    });
    bool orderReached = false;
    // A hook procedure must be a plain function, so it cannot capture; the static pointer gives it
    // the test's local flag.
    struct Watch {
        static LRESULT CALLBACK proc(int code, WPARAM wParam, LPARAM lParam)
        {
            auto* msg = reinterpret_cast<MSG*>(lParam);
            // Windows calls this filter for messages taken by a dialog's own loop, before they are
            // dispatched. At the marker it notes whether the order list has the focus, then
            // presses Escape so that the blocked call outside can return.
            if (code == MSGF_DIALOGBOX && msg->message == WM_APP + 7 && links::VendorLookup) {
                *reached() = GetFocus() == links::VendorLookup->item(IDC_VENDOR_LOOKUP_ORDER);
                press(VK_ESCAPE);
            }
            return CallNextHookEx(nullptr, code, wParam, lParam);
        }
        static bool*& reached()
        {
            static bool* flag = nullptr;
            return flag;
        }
    };
    Watch::reached() = &orderReached;
    // Set for this thread only, which is why no module handle is needed.
    HHOOK hook = SetWindowsHookExA(WH_MSGFILTER, &Watch::proc, nullptr, GetCurrentThreadId());
    press(VK_F4);
    frame->processPendingMessages();
    // Removed before the test ends, because the procedure writes through a pointer to a local
    // variable.
    UnhookWindowsHookEx(hook);
    EXPECT_TRUE(orderReached) << "the lookup's order list is a tab stop";
    EXPECT_EQ(GetFocus(), window.wwDBGrid1().hwnd());
}

TEST_F(VendorWindowTest, DeleteAllAsksFirstAndEmptiesOnlyTheLinkFile)
{
    addLinks({{"ACME", "000001", ""}, {"HUBBELL", "000002", "HUB"}});
    Tven& window = openWindow();
    // The recorder answers the question with this value: first a no, which must leave both rows,
    // then a yes.
    shown.answer = false;
    window.deleteallClick();
    ASSERT_EQ(shown.questions, std::vector<std::string>{"Are you sure you want to delete all Vendors in this list"});
    EXPECT_EQ(dm->katlexvendors->recordCount(), 2);
    shown.answer = true;
    window.deleteallClick();
    EXPECT_EQ(dm->katlexvendors->recordCount(), 0);
    EXPECT_EQ(window.wwDBGrid1().model()->rowCount(), 0);
    // Neither the window's copy of the vendors nor the vendor master itself may lose a row with
    // the links.
    EXPECT_EQ(window.Cdsven().recordCount(), kHostVendors.size());
    EXPECT_EQ(dm->Vendors->recordCount(), static_cast<std::int64_t>(kHostVendors.size()));
}

TEST_F(VendorWindowTest, KeyboardTabOrderMnemonicsEnterAndEscape)
{
    addLinks({{"ACME", "000001", ""}});
    Tven& window = openWindow();
    HWND finish = GetDlgItem(window.hwnd(), IDB_VEN_FINISH);
    // Tab order: the button, the two grids, then Finish and Help.
    std::vector<HWND> order;
    HWND at = window.autoreconcile();
    // Follows the dialog's own tab sequence from the button until it comes round to it again; the
    // bound stops a sequence that never returns.
    for (int i = 0; i < 40 && at; ++i) {
        order.push_back(at);
        at = GetNextDlgTabItem(window.hwnd(), at, FALSE);
        if (at == window.autoreconcile())
            break;
    }
    auto position = [&](HWND control) { return std::find(order.begin(), order.end(), control) - order.begin(); };
    EXPECT_LT(position(window.wwDBGrid2().hwnd()), position(window.wwDBGrid1().hwnd()));
    EXPECT_LT(position(window.wwDBGrid1().hwnd()), position(finish));
    EXPECT_LT(position(finish), position(GetDlgItem(window.hwnd(), IDB_VEN_HELP)));

    // Escape leaves the window open; Alt+A runs the auto-reconcile; Enter presses "&Finish".
    SetFocus(window.wwDBGrid2().hwnd());
    press(VK_ESCAPE);
    frame->processPendingMessages();
    ASSERT_NE(links::ven, nullptr);
    // Alt+A as three messages: key down, the character that carries the mnemonic, key up. The bit
    // 0x20000000 says that Alt is held; the key-up adds the two release bits.
    PostMessageA(GetFocus(), WM_SYSKEYDOWN, 'A', 0x20000000);
    PostMessageA(GetFocus(), WM_SYSCHAR, 'a', 0x20000000);
    PostMessageA(GetFocus(), WM_SYSKEYUP, 'A', 0xE0000000);
    frame->processPendingMessages();
    EXPECT_EQ(vendorsByManufacturerCode()["000001"], "       123") << "Alt+A";
    // F4 on the link grid opens the vendor lookup, as the cell's drop-down button does.
    bool lookupShown = false;
    // Capturing by reference is sound because the action runs inside processPendingMessages below,
    // while lookupShown still exists.
    whenLookupShown([&](TVendorLookup& d) {
        lookupShown = true;
        SendMessageA(d.item(IDCANCEL), BM_CLICK, 0, 0);
    });
    SetFocus(window.wwDBGrid1().hwnd());
    press(VK_F4);
    frame->processPendingMessages();
    EXPECT_TRUE(lookupShown) << "F4";
    // The focus is put on a grid, which is no button, so Enter falls to the window's default
    // button.
    SetFocus(window.wwDBGrid2().hwnd());
    press(VK_RETURN);
    frame->processPendingMessages();
    frame->processPendingMessages();
    EXPECT_EQ(links::ven, nullptr) << "Enter closes the window through its default button";
    EXPECT_EQ(placementsSaved.size(), 1u);
}

TEST_F(VendorWindowTest, SuggestedVendorsAreAcceptedByKeyboardRefusedByTheRulesAndUndoneFromTheLinkGrid)
{
    addLinks({{"ACME", "000001", ""}, {"BORDER", "000002", "GRAY1"}, {"ZETA", "000003", ""}});
    Tven& window = openWindow();
    EXPECT_EQ(textOf(window.suggest()), "&Suggest Links");
    EXPECT_EQ(ui::HelpRouter::contextOf(window.suggest()), IDH_SUGGESTIONS);
    // A fixed list takes the place of the real suggestions, so the test depends only on how the
    // window handles them.
    window.suggestLinks = [](const links::SuggestionRejections&) {
        return test::fixedSuggestions({{"000001", {{"123", 0.99}}}, {"000003", {{"GRAY1", 0.97}, {"ABC", 0.4}}}});
    };
    std::vector<std::string> left;
    // The steps are played one after the other: the first accepts 123 for 000001, the second tries
    // GRAY1 for 000003 and is refused, the third reads what is left to decide.
    test::whenSuggestionsShown({[](links::TSuggestions&) { test::typeKey(VK_RETURN); },
                                [](links::TSuggestions&) { test::typeKey(VK_RETURN); }, // GRAY1 is BORDER's
                                [&](links::TSuggestions& d) { left = test::shownSuggestions(d); }});
    SetFocus(window.wwDBGrid1().hwnd());
    // The message is built by hand and given straight to the dialog's keyboard handling, which
    // turns Alt+S into a press of "&Suggest Links".
    MSG mnemonic{window.wwDBGrid1().hwnd(), WM_SYSCHAR, 's', 0x20000000, 0, {}};
    EXPECT_TRUE(IsDialogMessageA(window.hwnd(), &mnemonic));
    frame->processPendingMessages();

    // The code the rules bring to the host's form; the vendor another manufacturer holds is refused
    // with the rule's own message, and its row stays to decide.
    EXPECT_EQ(vendorsByManufacturerCode()["000001"], "       123");
    ASSERT_EQ(shown.errors.size(), 1u);
    EXPECT_EQ(shown.errors[0].rfind("This Vendor is already matched against\nKATLEX Vendor ID BORDER", 0), 0u)
        << shown.errors[0];
    EXPECT_EQ(left, std::vector<std::string>{"*000003>GRAY1 (1 of 2)"});
    EXPECT_EQ(vendorsByManufacturerCode()["000003"], "");
    // Unlike a refused drop, which leaves the row in edit, a refused suggestion must leave the
    // table with nothing open.
    EXPECT_EQ(dm->katlexvendors->state(), db::TableState::Browse);

    // Ctrl+Z on the link grid undoes the accept.
    SetFocus(window.wwDBGrid1().hwnd());
    test::typeKey('Z', true);
    frame->processPendingMessages();
    test::typeKey(VK_SHIFT);
    frame->processPendingMessages();
    EXPECT_EQ(vendorsByManufacturerCode()["000001"], "");
}

// Runs the lookup by itself over the data module's vendor copy, without the link window, and
// inherits the company, the clean registry key and the recorded messages.
class VendorLookupTest : public VendorWindowTest {
protected:
    std::string chosen(std::function<void(TVendorLookup&)> action)
    {
        // The action is armed first because choose() blocks until the lookup closes. A cancelled
        // lookup gives no value, which is turned into a text that cannot be taken for a vendor
        // code of these lists.
        whenLookupShown(std::move(action));
        return TVendorLookup::choose(dm->Cdsven, false, nullptr).value_or("(cancelled)");
    }
    static void ok(TVendorLookup& d) { SendMessageA(d.item(IDOK), BM_CLICK, 0, 0); }
    static void pick(TVendorLookup& d, const char* entry)
    {
        HWND combo = d.item(IDC_VENDOR_LOOKUP_ORDER);
        // Selecting by message does not make a combo box notify its parent, so the CBN_SELCHANGE
        // that a user's pick would cause is sent by hand after it. The -1 makes the search start
        // at the top of the list.
        SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry));
        SendMessageA(d.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_VENDOR_LOOKUP_ORDER, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    }
    static std::string storedOrder()
    {
        return win::RegistryKey::openCurrentUser(TVendorLookup::kOrderKey)
            .readString(TVendorLookup::kOrderValue)
            .value_or("(none)");
    }
};

TEST_F(VendorLookupTest, SearchesAsTheUserTypes)
{
    struct Case {
        const char* typed;
        const char* expected;
    };
    // For "12" the first search, with eight blanks, finds nothing; the second, with seven, fits "
    // 123" before "      1234" is ever tried. The last case follows one that chose GRAY1 and still
    // expects the first vendor, so each opening starts at the top.
    const Case cases[] = {
        {"123", "       123"}, // seven blanks and 123 at the first search
        {"1234", "      1234"},
        {"12", "       123"}, // at the second search, seven blanks and 12
        {"gr", "GRAY1"},
        {"zz", "       123"}, // nothing found: the first vendor stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string typed = c.typed;
        EXPECT_EQ(chosen([typed](TVendorLookup& d) {
                      typeInto(d.item(IDE_VENDOR_LOOKUP_SEARCH), typed);
                      ok(d);
                  }),
                  c.expected);
    }
}

TEST_F(VendorLookupTest, TheStoredOrderSortsTheListButTheSearchStaysOnTheCode)
{
    // Written before the lookup opens, since the stored order is what it opens with.
    win::RegistryKey::createCurrentUser(TVendorLookup::kOrderKey).writeString(TVendorLookup::kOrderValue, "1");
    std::vector<std::string> titles;
    std::string first, venindex;
    EXPECT_EQ(chosen([&](TVendorLookup& d) {
                  for (const auto& column : d.VenGrid().columns())
                      titles.push_back(column.title);
                  first = dm->Cdsven.rows().front().VNAME;
                  venindex = d.venindex();
                  EXPECT_EQ(textOf(d.item(IDC_VENDOR_LOOKUP_ORDER)), "") << "the combo's text starts empty";
                  typeInto(d.item(IDE_VENDOR_LOOKUP_SEARCH), "HUB");
                  ok(d);
              }),
              "HUB");
    EXPECT_EQ(titles, (std::vector<std::string>{"Vendor", "Vendor Name"}));
    EXPECT_EQ(first, "Acme Supply");
    EXPECT_EQ(venindex, "VENDOR");
    EXPECT_EQ(storedOrder(), "1") << "opening changes nothing stored";

    // Picking "Name" searches names, puts the name column first and stores "1"; "Code" stores "0".
    EXPECT_EQ(chosen([&](TVendorLookup& d) {
                  pick(d, "Name");
                  // Emptied because the first lookup filled it; only the columns as they stand
                  // after the pick are compared.
                  titles.clear();
                  for (const auto& column : d.VenGrid().columns())
                      titles.push_back(column.title);
                  EXPECT_EQ(GetFocus(), d.item(IDE_VENDOR_LOOKUP_SEARCH));
                  typeInto(d.item(IDE_VENDOR_LOOKUP_SEARCH), "graybar n");
                  ok(d);
              }),
              "GRAY2");
    EXPECT_EQ(titles, (std::vector<std::string>{"Vendor Name", "Vendor"}));
    EXPECT_EQ(storedOrder(), "1");
    // The vendor chosen does not matter here, only the order that the pick leaves stored.
    chosen([&](TVendorLookup& d) {
        pick(d, "Code");
        ok(d);
    });
    EXPECT_EQ(storedOrder(), "0");
    EXPECT_EQ(dm->Cdsven.indexFieldNames(), "VENDOR");

    // Typing into the combo changes nothing: the order is only picked from its list.
    chosen([&](TVendorLookup& d) {
        HWND combo = d.item(IDC_VENDOR_LOOKUP_ORDER);
        SetFocus(combo);
        PostMessageA(combo, WM_CHAR, 'n', 0);
        // Waits until the posted character has been handled. The combo's handle is captured by
        // value, because the outer action and its local variables are gone when this one runs.
        whenLookupShown([&, combo](TVendorLookup& after) {
            EXPECT_EQ(textOf(combo), "");
            EXPECT_EQ(after.venindex(), "VENDOR");
            ok(after);
        });
    });
    EXPECT_EQ(storedOrder(), "0");
}

TEST_F(VendorLookupTest, TheSearchBoxTypesCapitalsWhenTheHostKeepsVendorCodesSo)
{
    for (bool vendorCaps : {false, true}) {
        std::string typed;
        whenLookupShown([&](TVendorLookup& d) {
            HWND search = d.item(IDE_VENDOR_LOOKUP_SEARCH);
            // Typed as a keystroke and not set as text, so the box treats it as it would a user's
            // typing.
            PostMessageA(search, WM_CHAR, 'h', 0);
            whenLookupShown([&, search](TVendorLookup& after) {
                typed = textOf(search);
                ok(after);
            });
        });
        // Both rounds find HUB, since the search ignores case; only the text left in the box
        // differs.
        EXPECT_EQ(TVendorLookup::choose(dm->Cdsven, vendorCaps, nullptr).value_or("(cancelled)"), "HUB");
        EXPECT_EQ(typed, vendorCaps ? "H" : "h");
    }
}

TEST_F(VendorLookupTest, KeysMoveThroughTheListAndDoubleClickChooses)
{
    // Down twice from the first vendor outside the grid; Page Down hands the grid the focus.
    EXPECT_EQ(chosen([](TVendorLookup&) {
                  press(VK_DOWN);
                  press(VK_DOWN);
                  press(VK_UP);
                  press(VK_RETURN);
              }),
              "      1234");
    HWND focusAfterPageDown = nullptr;
    chosen([&](TVendorLookup&) {
        // The key goes to the search box, which has the focus at first, and the check that follows
        // runs only after it has been handled.
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_NEXT, 0);
        whenLookupShown([&](TVendorLookup& shownDialog) {
            focusAfterPageDown = GetFocus();
            EXPECT_EQ(focusAfterPageDown, shownDialog.VenGrid().hwnd());
            // Records are counted from 0, so anything above it means that the list has left its
            // first vendor.
            EXPECT_GT(dm->Cdsven.recNo(), 0) << "the grid paged down";
            ok(shownDialog);
        });
    });
    EXPECT_NE(focusAfterPageDown, nullptr);
    EXPECT_EQ(chosen([](TVendorLookup& d) {
                  typeInto(d.item(IDE_VENDOR_LOOKUP_SEARCH), "abc");
                  // Calls the grid's handler directly; it must close the lookup with the current
                  // vendor, as no OK follows.
                  d.VenGrid().onDoubleClick(d.VenGrid());
              }),
              "ABC");
}

// More vendors than the grid reads to size its columns, the numeric codes first, as the host sorts
// them; the longest code and name come last.
class VendorLookupOfManyTest : public VendorLookupTest {
protected:
    // Fills the list in the constructor, which runs before SetUp hands it to the company. Five
    // blanks and five digits make codes of the host's full ten characters, and the one entry with
    // the widest texts is added behind 300 others.
    VendorLookupOfManyTest()
    {
        hostVendors.clear();
        for (int i = 0; i < 300; ++i)
            hostVendors.push_back({"     " + std::to_string(10000 + i), "Vendor " + std::to_string(i)});
        hostVendors.push_back({"ASHGROVEEL", "Ashgrove Electrical Wholesale Co"});
    }
};

TEST_F(VendorLookupOfManyTest, TheLongestCodeAndNameShowWholeWhereverTheyStand)
{
    for (const char* order : {"Code", "Name"}) {
        SCOPED_TRACE(order);
        int codeWidth = 0, nameWidth = 0, codeNeeds = 0, nameNeeds = 0, columnsWidth = 0, listWidth = 0;
        chosen([&](TVendorLookup& d) {
            pick(d, order);
            HWND list = d.VenGrid().hwnd();
            // The name column comes first when the list is ordered by name, so the code's column
            // is 0 or 1 and the other one is 1 - code.
            const int code = std::string(order) == "Code" ? 0 : 1;
            codeWidth = ListView_GetColumnWidth(list, code);
            nameWidth = ListView_GetColumnWidth(list, 1 - code);
            // The width of the text alone, without the padding a list column needs around it; that
            // is why the columns must be strictly wider.
            codeNeeds = ListView_GetStringWidth(list, "ASHGROVEEL");
            nameNeeds = ListView_GetStringWidth(list, "Ashgrove Electrical Wholesale Co");
            columnsWidth = codeWidth + nameWidth;
            RECT client{};
            GetClientRect(list, &client);
            // The client area leaves out a vertical scroll bar, so this is the width the two
            // columns really have. The measures are taken while the lookup is open and compared
            // after it has closed.
            listWidth = client.right;
            ok(d);
        });
        EXPECT_GT(codeWidth, codeNeeds);
        EXPECT_GT(nameWidth, nameNeeds);
        EXPECT_LE(columnsWidth, listWidth) << "no horizontal scroll bar";
    }
}

} // namespace
