// The item link window under Wine, opened from the main window's menu on a host installation of its
// own and driven through its handlers and controls; boxes are recorded.
#include "app/UMain.h"
#include "data/DataModule.h"
#include "linkwindows/common/SuggestionsRes.h"
#include "linkwindows/items/ItemsRes.h"
#include "linkwindows/items/Uitems.h"
#include "platform/core/Errors.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Module.h"
#include "platform/win/Registry.h"
#include "resources/help/HelpIds.h"
#include "resources/resource.h"
#include "tests/support/HelpTopics.h"
#include "tests/support/Keys.h"
#include "tests/linkwindows/SuggestionsDriver.h"
#include "tests/app/AppFixture.h"

#include <commctrl.h>
#include <algorithm>
#include <windows.h>

using namespace pond;
using namespace pond::test;
using links::Titems;

namespace {

// Registry key, under the current user, that holds the window's remembered placement, such as the
// Initmax value. The fixture deletes it before and after each test, so a test starts from the
// default placement whatever ran before it.
const char* const kPlacementKey = "Software\\Norvane\\items";

// Stands in for the help viewer and keeps the context numbers of the topics asked for, in order
// and with repeats, so a test can compare the whole list. Popups are dropped.
class RecordingViewer final : public ui::HelpViewer {
public:
    void showTopic(const std::string&, int context) override { topics.push_back(context); }
    void showPopup(const std::string&, const std::string&, int, POINT) override {}
    std::vector<int> topics;
};

// The buffer starts zeroed, so a window without text gives an empty string; a longer text is cut
// to 255 characters.
std::string textOf(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Gives the window's rectangle in its parent's client coordinates. GetWindowRect answers in screen
// coordinates, and the cast hands both corners to MapWindowPoints as two points, so width and
// height stay what they were.
RECT placed(HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Each test gets its own main window over a freshly laid down host, and works on the same global
// data module the windows use. Rows written through dm are therefore the rows the window sees, and
// the table cursors are shared between test and window.
class ItemsWindowTest : public AppTest {
protected:
    ItemsWindowTest()
    {
        // Cleared before the main window is made, so nothing an earlier run stored under these
        // keys can reach the windows of this test.
        for (const char* key : {kPlacementKey, "software\\norvane\\katlex\\itmgrid",
                                "software\\norvane\\katlex\\detailvendorgrid1", "software\\norvane\\katlex\\detailitmgrid"})
            win::RegistryKey::deleteCurrentUserTree(key);
        host.layDown();
        main = std::make_unique<app::TMain1>();
        SetWindowPos(main->hwnd(), nullptr, 0, 0, 1100, 800, SWP_NOZORDER);
        ShowWindow(main->hwnd(), SW_SHOWNORMAL);
        main->FormCreate();
        // Taken after the main window is built and FormCreate has run; the helpers below all go
        // through this pointer.
        dm = data::DMKATLEX;
        ui::helpRouter().setViewer(&help);
    }
    // The router lets go of the viewer first, because help is a member and dies with the fixture.
    // The child windows go before the main window that owns them, and the placement key goes last,
    // so nothing written while the windows close is left for the next test.
    ~ItemsWindowTest() override
    {
        ui::helpRouter().setViewer(nullptr);
        for (HWND child : main->children())
            DestroyWindow(child);
        main.reset();
        win::RegistryKey::deleteCurrentUserTree(kPlacementKey);
    }

    // Opens the window by the main window's menu handler and insists that it is the one child. No
    // child at all makes at(0) throw, and a child of another class ends in the runtime_error, so a
    // test does not go on with a wrong window. The reference is not for use after close().
    Titems& open()
    {
        main->updateitmasterClick();
        std::vector<HWND> children = main->children();
        EXPECT_EQ(children.size(), 1u);
        auto* window = dynamic_cast<Titems*>(ui::Window::fromHandle(children.at(0)));
        if (!window)
            throw std::runtime_error("the item link window did not open");
        return *window;
    }
    // Sends the close request and works off the queue before counting, so that a child still on
    // the list afterwards counts as a failure.
    void close(Titems& window)
    {
        SendMessageA(window.hwnd(), WM_CLOSE, 0, 0);
        main->processPendingMessages();
        EXPECT_EQ(main->childCount(), 0);
    }
    // Presses the button as a mouse click would, through its parent's command handling, then works
    // off whatever the handler posted.
    void click(Titems& window, int id)
    {
        SendMessageA(window.control(id), BM_CLICK, 0, 0);
        main->processPendingMessages();
    }

    // Writes each pair to both the link table and TRImport, so the two hold matching rows. addok
    // is raised just around the inserts: without it the link table's rules refuse an insert, as
    // the drop onto an empty grid shows.
    void addLinks(const std::vector<std::pair<std::string, std::string>>& rows) // UPC, catalog number
    {
        dm->katlex->open();
        data::addok = true;
        for (const auto& [upc, catalogNumber] : rows) {
            dm->katlex->append();
            dm->katlex->field("katlexcode").setString(upc);
            dm->katlex->field("altcode1").setString(catalogNumber);
            dm->katlex->post();
            dm->TRImport->open();
            dm->TRImport->append();
            dm->TRImport->field("UPC").setString(upc);
            dm->TRImport->field("CatNum").setString(catalogNumber);
            dm->TRImport->post();
        }
        data::addok = false;
        // Leaves the cursor on the first link row, since drops and edits act on the current row.
        dm->katlex->first();
    }
    // Adds host items and leaves the cursor on the first one, which is the item a following drop
    // takes. The costing method goes in as given, so a number without a name, such as 9, can be
    // stored as well.
    void addItems(const std::vector<std::pair<std::string, int>>& items) // code, costing method
    {
        dm->items->open();
        for (const auto& [code, method] : items) {
            dm->items->append();
            dm->items->field("itemcode").setString(code);
            dm->items->field("costingmethod").setInteger(method);
            dm->items->post();
        }
        dm->items->first();
    }
    std::string linkedCode(const std::string& upc)
    {
        db::Table& links = *dm->katlex;
        if (links.state() != db::TableState::Browse)
            links.cancel();
        // After setKey the value put in the field is the key to search for, not a change to the
        // current row.
        links.setKey();
        links.field("katlexcode").setString(upc);
        return links.gotoKey() ? links.field("itemcode").asString() : "<none>";
    }

    std::unique_ptr<app::TMain1> main;
    data::TDMKATLEX* dm = nullptr;
    RecordingViewer help;
};

// Three openings in a row: defaults, the moved placement maximised, then maximised from the start.
// The normal bounds have to survive the maximised close, so 40, 30, 800 and 520 come back on
// restore and not the size of the maximised window.
TEST_F(ItemsWindowTest, OpensWithTheDefaultsRaisedToItsSmallestSizeAndRemembersAMaximisedClose)
{
    Titems& first = open();
    EXPECT_EQ(textOf(first.hwnd()), "Maintain Item Link File");
    LONG style = GetWindowLongA(first.hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    RECT r = placed(first.hwnd());
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - r.left, Titems::kSmallestWidth); // the default 600 raised to the smallest width
    EXPECT_EQ(r.bottom - r.top, 400);                    // the default height, above the smallest
    EXPECT_FALSE(IsZoomed(first.hwnd()));

    // Moved, then maximised and closed: it opens maximised and restores to where it was moved to.
    SetWindowPos(first.hwnd(), nullptr, 40, 30, 800, 520, SWP_NOZORDER);
    close(first);
    Titems& second = open();
    ShowWindow(second.hwnd(), SW_MAXIMIZE);
    close(second);
    // A missing value reads as "" here and fails the comparison.
    EXPECT_EQ(win::RegistryKey::openCurrentUser(kPlacementKey).readString("Initmax").value_or(""), "1");
    Titems& third = open();
    EXPECT_TRUE(IsZoomed(third.hwnd()));
    ShowWindow(third.hwnd(), SW_RESTORE);
    r = placed(third.hwnd());
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 520);
    close(third);
}

// The handlers are called directly, not through a menu message, so the Error they throw arrives in
// the test itself.
TEST_F(ItemsWindowTest, ASecondWorkWindowIsRefused)
{
    open();
    try {
        main->updateitmasterClick();
        // Reached only when the call above did not throw.
        ADD_FAILURE() << "a second work window opened";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "You must close all other forms first");
    }
    EXPECT_EQ(main->childCount(), 1);

    // The window in the way comes to the front, restored when it was minimised.
    HWND open = main->children().front();
    ShowWindow(open, SW_MINIMIZE);
    // Another menu entry is refused in the same way, so the rule covers different work windows and
    // not just a second one of the same kind.
    EXPECT_THROW(main->vendetailsClick(), Error);
    EXPECT_FALSE(IsIconic(open));
    // The MDI client names its active child, which must be the window that was in the way.
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(main->client(), WM_MDIGETACTIVE, 0, 0)), open);
    EXPECT_EQ(main->childCount(), 1);
}

TEST_F(ItemsWindowTest, TabReachesEveryControlAndEnterPressesTheFocusedOne)
{
    // Two rows with the cursor on the first give the navigator's Next and Last somewhere to go.
    addLinks({{"111111-00001", "cat-1"}, {"111111-00002", "cat-2"}});
    Titems& window = open();
    SetForegroundWindow(main->hwnd());
    auto press = [&](UINT key) { pressKey(*main, key); };
    using ui::grid::NavigatorButton;
    SetFocus(window.control(IDB_ITEMS_AUTORECONCILE));
    std::vector<HWND> reached;
    // Forty presses leave ample room for the eleven controls checked below and any other stops.
    // Focus on the window itself or outside it ends the test at once and names the press that led
    // there.
    for (int i = 0; i < 40; ++i) {
        press(VK_TAB);
        ASSERT_NE(GetFocus(), window.hwnd()) << "after Tab " << i + 1;
        ASSERT_TRUE(IsChild(window.hwnd(), GetFocus())) << "after Tab " << i + 1;
        reached.push_back(GetFocus());
    }
    // Only being reached counts here; the order of the stops is checked in
    // KeyboardTabOrderMnemonicsEnterAndEscape.
    for (HWND control : {window.control(IDB_ITEMS_UPC), window.control(IDB_ITEMS_CATALOG),
                         window.control(IDB_ITEMS_FULL_UPC), window.hostGrid.hwnd(), window.linkGrid.hwnd(),
                         window.linkNavigator.button(NavigatorButton::Next),
                         window.linkNavigator.button(NavigatorButton::Last),
                         window.linkNavigator.button(NavigatorButton::Delete),
                         window.linkNavigator.button(NavigatorButton::Refresh), window.control(IDB_ITEMS_FINISH),
                         window.control(IDB_ITEMS_HELP)})
        EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end()) << textOf(control);

    // Enter on the navigator's "-" presses it: the row is deleted once the question is answered.
    for (int tabs = 0; tabs < 40 && GetFocus() != window.linkNavigator.button(NavigatorButton::Delete); ++tabs)
        press(VK_TAB);
    ASSERT_EQ(GetFocus(), window.linkNavigator.button(NavigatorButton::Delete));
    // The question is answered with no: it is asked once, both rows stay, and the focus is still
    // on the button.
    shown.answer = false;
    press(VK_RETURN);
    EXPECT_EQ(shown.questions, std::vector<std::string>{"Delete record?"});
    EXPECT_EQ(dm->katlex->recordCount(), 2);
    EXPECT_EQ(GetFocus(), window.linkNavigator.button(NavigatorButton::Delete));
    EXPECT_EQ(main->childCount(), 1);
}

// The rows go in before open(), because the labels take their numbers when the window is shown:
// three items and two links.
TEST_F(ItemsWindowTest, CountLabelsShowTheCountsOfTheMomentTheWindowWasShown)
{
    addItems({{"PIPE-1", 1}, {"PIPE-2", 5}, {"PIPE-3", 9}});
    addLinks({{"111111-00001", "A"}, {"111111-00002", "B"}});
    Titems& window = open();
    EXPECT_EQ(textOf(window.hostCount), "No. Of Timberline Items- 3");
    EXPECT_EQ(textOf(window.linkCount), "No. Of KATLEX Items - 2");

    shown.answer = true;
    window.deleteallClick();
    EXPECT_EQ(shown.questions, std::vector<std::string>{Titems::kDeleteAllQuestion});
    EXPECT_EQ(dm->katlex->recordCount(), 0);
    EXPECT_EQ(dm->TRImport->recordCount(), 0);
    // Both tables are empty by now, yet the label still reads 2: deleting does not bring it up to
    // date.
    EXPECT_EQ(textOf(window.linkCount), "No. Of KATLEX Items - 2");
}

// Methods 1 to 5 have names, while 9 has none and is shown as the bare number.
TEST_F(ItemsWindowTest, TheHostItemGridNamesTheCostingMethods)
{
    addItems({{"A-AVG", 1}, {"B-STD", 2}, {"C-LIFO", 3}, {"D-FIFO", 4}, {"E-LAST", 5}, {"F-ODD", 9}});
    Titems& window = open();
    HWND list = window.hostGrid.hwnd();
    // The column is looked up by its field name, so the test does not depend on the column order.
    // The -1 remains when no column matches, and the assertion below stops the test before it is
    // used as an index.
    int column = -1;
    const auto& columns = window.hostGrid.columns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field == "costingmethod")
            column = static_cast<int>(i);
    ASSERT_GE(column, 0);
    EXPECT_EQ(columns[static_cast<size_t>(column)].title, "Costing method");
    std::vector<std::string> shownMethods;
    // Reads each cell from the list view itself, so the test compares the text on display and not
    // the stored number.
    for (int row = 0; row < 6; ++row) {
        char text[64] = {};
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        shownMethods.push_back(text);
    }
    EXPECT_EQ(shownMethods, (std::vector<std::string>{"Avg Cost", "Std Cost", "LIFO", "FIFO", "Last Cost", "9"}));
}

// A drop takes the current row of the item table and gives its code to the current row of the link
// table. The two cursors therefore stand for what was dragged and where it was dropped, and are
// set before each drop on a filled grid.
TEST_F(ItemsWindowTest, ADropGivesTheLinkRowTheDraggedItemAndTheRulesRefuseWhatTheyMust)
{
    addItems({{"PIPE-1", 1}, {"PIPE-2", 1}});
    Titems& window = open();

    // Onto an empty link grid: the edit would be an insert, which the rules refuse without a word.
    window.wwDBGrid2DragDrop(window.hostGrid);
    EXPECT_EQ(dm->katlex->recordCount(), 0);
    EXPECT_TRUE(shown.errors.empty());

    addLinks({{"111111-00001", "A"}, {"111111-00002", "B"}});
    window.linkGrid.repaint();
    dm->items->first();                      // PIPE-1 dragged ...
    dm->katlex->first();                     // ... onto the first link row
    window.wwDBGrid2DragDrop(window.hostGrid);
    EXPECT_EQ(linkedCode("111111-00001"), "PIPE-1");

    // The row's own code again: the check finds the row itself.
    dm->katlex->first();
    window.wwDBGrid2DragDrop(window.hostGrid);
    EXPECT_EQ(shown.errors, std::vector<std::string>{"You cannot link the same TS item code to multiple items."});
    // The refused drop leaves the row in edit. This has to be checked before linkedCode, which
    // cancels that edit and so shows the code last posted.
    EXPECT_EQ(dm->katlex->state(), db::TableState::Edit);
    EXPECT_EQ(linkedCode("111111-00001"), "PIPE-1");

    // A drop replaces a code the row already has.
    dm->items->next();
    dm->katlex->first();
    window.wwDBGrid2DragDrop(window.hostGrid);
    EXPECT_EQ(linkedCode("111111-00001"), "PIPE-2");
}

TEST_F(ItemsWindowTest, AnItemCodeTypedLongerThanTheHostsIsRefusedWithItsMessageAndNothingIsLinked)
{
    addLinks({{"111111-00001", "A"}});
    Titems& window = open();
    int column = -1;
    for (size_t i = 0; i < window.linkGrid.columns().size(); ++i)
        if (window.linkGrid.columns()[i].field == "itemcode")
            column = static_cast<int>(i);
    ASSERT_GE(column, 0);
    dm->katlex->first();
    SetFocus(window.linkGrid.hwnd());
    // Opens the cell's editor, which takes the focus; the text and the Enter below are therefore
    // sent to GetFocus().
    window.linkGrid.beginEdit(column);
    ASSERT_TRUE(window.linkGrid.editorOpen());
    // Cut to the host's 20 characters it would link, and the push would create, another item.
    SetWindowTextA(GetFocus(), "ABCDEFGHIJKLMNOPQRSTU");
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(shown.errors, std::vector<std::string>{"The item code \"ABCDEFGHIJKLMNOPQRSTU\" has 21 characters; the "
                                                     "host's item codes hold at most 20. Nothing was changed."});
    EXPECT_EQ(linkedCode("111111-00001"), "");
}

// The first run is stopped by a rule and the second one goes through, on the same window, so the
// second also shows that a stopped run does not block the next.
TEST_F(ItemsWindowTest, TheRunsShowTheBarWhileTheyLastAndAnErrorLeavesItStanding)
{
    addItems({{"00001", 1}});
    addLinks({{"111111-00001", "A"}, {"222222-00001", "B"}, {"333333-00003", "C"}});
    Titems& window = open();
    EXPECT_FALSE(IsWindowVisible(window.progress.hwnd()));

    // Both rows' UPC item code is 00001: the second stops the run with the rule's message.
    click(window, IDB_ITEMS_AUTORECONCILE);
    EXPECT_EQ(shown.errors, std::vector<std::string>{"You cannot link the same TS item code to multiple items."});
    EXPECT_FALSE(data::AutoRec);
    EXPECT_TRUE(IsWindowVisible(window.progress.hwnd()));
    // The bar stands at the row that stopped the run, the second of three. The first row keeps the
    // 00001 it was given, so a stopped run is not rolled back.
    EXPECT_EQ(window.progress.position(), 2);
    EXPECT_EQ(linkedCode("111111-00001"), "00001");
    EXPECT_EQ(linkedCode("222222-00001"), "");

    // The recorded errors pile up over the test, so the first run's message is removed before the
    // second run is judged.
    shown.errors.clear();
    // With the whole UPC as the code, 222222-00001 no longer clashes with 111111-00001. The run
    // reaches its end, and the bar goes back to 0 and is hidden.
    click(window, IDB_ITEMS_FULL_UPC);
    EXPECT_TRUE(shown.errors.empty());
    EXPECT_FALSE(data::AutoRec);
    EXPECT_FALSE(IsWindowVisible(window.progress.hwnd()));
    EXPECT_EQ(window.progress.position(), 0);
    EXPECT_EQ(linkedCode("222222-00001"), "222222-00001");
    EXPECT_EQ(linkedCode("333333-00003"), "333333-00003");
}

// The Help button opens topic 100 for the window as a whole, while the controls carry numbers of
// their own; the two UPC fills share 17.
TEST_F(ItemsWindowTest, HelpTopicsOfTheWindowAndItsControls)
{
    Titems& window = open();
    click(window, IDB_ITEMS_HELP);
    EXPECT_EQ(help.topics, std::vector<int>{100});
    const std::pair<HWND, int> contexts[] = {
        {window.control(IDB_ITEMS_AUTORECONCILE), 7}, {window.hostGrid.hwnd(), 8}, {window.linkGrid.hwnd(), 14},
        {window.control(IDB_ITEMS_UPC), 17},         {window.control(IDB_ITEMS_CATALOG), 18},
        {window.control(IDB_ITEMS_FULL_UPC), 17}};
    for (const auto& [control, context] : contexts)
        EXPECT_EQ(ui::HelpRouter::contextOf(control), context) << textOf(control);
    expectEveryControlOpensAMappedTopic(window.hwnd());
}

TEST_F(ItemsWindowTest, KeyboardTabOrderMnemonicsEnterAndEscape)
{
    addLinks({{"111111-00001", "cat-1"}});
    Titems& window = open();
    HWND self = window.hwnd();

    // Tab: the top bar left to right, the grids, then the buttons of the bottom bar.
    std::vector<HWND> order;
    HWND at = window.control(IDB_ITEMS_AUTORECONCILE);
    // Follows the dialog manager's own tab order until it comes back to the first control; the
    // limit of 40 ends the walk if it never does.
    for (int i = 0; i < 40 && at && (order.empty() || at != order.front()); ++i) {
        order.push_back(at);
        at = GetNextDlgTabItem(self, at, FALSE);
    }
    // A control that is not in the tab order gets order.size(), one past the last valid position.
    auto positionOf = [&](HWND control) {
        return static_cast<int>(std::find(order.begin(), order.end(), control) - order.begin());
    };
    const HWND expected[] = {window.control(IDB_ITEMS_AUTORECONCILE), window.control(IDB_ITEMS_UPC),
                             window.control(IDB_ITEMS_CATALOG),       window.control(IDB_ITEMS_FULL_UPC),
                             window.hostGrid.hwnd(),                 window.linkGrid.hwnd(),
                             window.control(IDB_ITEMS_FINISH),        window.control(IDB_ITEMS_HELP)};
    for (size_t i = 1; i < std::size(expected); ++i)
        EXPECT_LT(positionOf(expected[i - 1]), positionOf(expected[i])) << textOf(expected[i]);
    // Closes the chain: each control comes before the next and the last one lies inside the list,
    // so none of them can be missing from it.
    EXPECT_LT(positionOf(expected[std::size(expected) - 1]), static_cast<int>(order.size()));

    // Alt+V: the catalog number fill, as the dialog manager of the window routes the mnemonic.
    SetFocus(window.linkGrid.hwnd());
    // The message is made by hand and given to IsDialogMessageA, which finds the button whose
    // mnemonic is v. The target is then set to the link grid, where the focus is.
    MSG mnemonic{self, WM_SYSCHAR, 'v', 0, 0, {}};
    mnemonic.hwnd = window.linkGrid.hwnd();
    EXPECT_TRUE(IsDialogMessageA(self, &mnemonic));
    main->processPendingMessages();
    EXPECT_EQ(linkedCode("111111-00001"), "cat-1");

    // Escape leaves the window open; Enter on a focused button presses it.
    MSG escape{window.control(IDB_ITEMS_HELP), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    IsDialogMessageA(self, &escape);
    main->processPendingMessages();
    EXPECT_EQ(main->childCount(), 1);
    SetFocus(window.control(IDB_ITEMS_HELP));
    MSG enter{window.control(IDB_ITEMS_HELP), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    IsDialogMessageA(self, &enter);
    main->processPendingMessages();
    EXPECT_EQ(help.topics, std::vector<int>{100});
    // Finish closes the window, so the result can be read from the child count.
    SetFocus(window.control(IDB_ITEMS_FINISH));
    MSG finish{window.control(IDB_ITEMS_FINISH), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    IsDialogMessageA(self, &finish);
    main->processPendingMessages();
    EXPECT_EQ(main->childCount(), 0);
}

// Alt+S in the window, as its dialog manager routes the mnemonic: the suggestions dialog opens and
// returns when its steps are played.
void suggestByKeyboard(Titems& window, ui::MdiFrame& frame)
{
    // The dialog runs inside this call, so its steps have to be registered with
    // whenSuggestionsShown beforehand.
    SetFocus(window.linkGrid.hwnd());
    // Bit 29 of the message's lParam says that Alt is held down.
    MSG mnemonic{window.linkGrid.hwnd(), WM_SYSCHAR, 's', 0x20000000, 0, {}};
    EXPECT_TRUE(IsDialogMessageA(window.hwnd(), &mnemonic));
    frame.processPendingMessages();
}

TEST_F(ItemsWindowTest, SuggestionsAreAcceptedRejectedSteppedAndUndoneByKeyboardAndARejectionOutlivesTheWindow)
{
    addLinks({{"111111-00001", "A"}, {"111111-00002", "B"}, {"111111-00003", "C"}, {"111111-00004", "D"}});
    const auto suggestions = fixedSuggestions({{"111111-00001", {{"PIPE-1", 0.99}, {"PIPE-9", 0.6}}},
                                               {"111111-00002", {{"PIPE-2", 0.97}}},
                                               {"111111-00003", {{"PIPE-3", 0.96}, {"PIPE-1", 0.5}}},
                                               {"111111-00004", {{"PIPE-4", 0.8}}}});
    Titems* window = &open();
    // Replaces the engine with a fixed list and ignores the rejections it is handed. Whatever is
    // missing from the dialog later was therefore left out by the code that calls this function.
    window->suggestLinks = [&](const links::SuggestionRejections&) { return suggestions; };
    SetForegroundWindow(main->hwnd());
    shown.notes.clear(); // the first start's note about the store
    std::vector<std::vector<std::string>> seen;
    // Each step takes its picture before typing its key, so seen[i] shows what the key of step i -
    // 1 did; seen[0] and seen[1] show the same state.
    auto look = [&](links::TSuggestions& d) { seen.push_back(shownSuggestions(d)); };
    whenSuggestionsShown({
        look,
        [&](links::TSuggestions& d) { look(d); typeKey(VK_RIGHT); },   // the first row's next candidate
        [&](links::TSuggestions& d) { look(d); typeKey('N'); },        // and round to its first again
        [&](links::TSuggestions& d) { look(d); typeKey(VK_RETURN); },  // accepted
        [&](links::TSuggestions& d) { look(d); typeKey(VK_DELETE); },  // PIPE-2 rejected, its row's only one
        [&](links::TSuggestions& d) { look(d); typeKey('Z', true); },  // the accept undone
        [&](links::TSuggestions& d) { look(d); typeKey(VK_SHIFT); typeMnemonic('b'); }, // accept all at 95 %
        [&](links::TSuggestions& d) { look(d); typeKey(VK_ESCAPE); },
    });
    suggestByKeyboard(*window, *main);
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"*111111-00001>PIPE-1 (1 of 2)", "111111-00002>PIPE-2 (1 of 1)",
                                                 "111111-00003>PIPE-3 (1 of 2)", "111111-00004>PIPE-4 (1 of 1)"}));
    EXPECT_EQ(seen[2][0], "*111111-00001>PIPE-9 (2 of 2)");
    EXPECT_EQ(seen[3][0], "*111111-00001>PIPE-1 (1 of 2)");
    // The accepted row leaves the list, and the mark moves to the row after it.
    EXPECT_EQ(seen[4], (std::vector<std::string>{"*111111-00002>PIPE-2 (1 of 1)", "111111-00003>PIPE-3 (1 of 2)",
                                                 "111111-00004>PIPE-4 (1 of 1)"}));
    EXPECT_EQ(seen[5], (std::vector<std::string>{"*111111-00003>PIPE-3 (1 of 2)", "111111-00004>PIPE-4 (1 of 1)"}));
    // Undo reaches past the rejection to the accept before it: 111111-00001 returns to its old
    // place, 111111-00002 stays away, and the mark stays on 111111-00003.
    EXPECT_EQ(seen[6], (std::vector<std::string>{"111111-00001>PIPE-1 (1 of 2)", "*111111-00003>PIPE-3 (1 of 2)",
                                                 "111111-00004>PIPE-4 (1 of 1)"}));
    // At 95 % the scores 0.99 and 0.96 are accepted and 0.8 stays. The 0.97 of PIPE-2 no longer
    // counts, as it was rejected before, which makes two in the note.
    EXPECT_EQ(seen[7], (std::vector<std::string>{"*111111-00004>PIPE-4 (1 of 1)"}));
    EXPECT_EQ(shown.notes, std::vector<std::string>{"2 suggestions were accepted."});
    EXPECT_TRUE(shown.errors.empty());

    // The links are in the file and in the window's link grid.
    EXPECT_EQ(linkedCode("111111-00001"), "PIPE-1");
    EXPECT_EQ(linkedCode("111111-00002"), "");
    EXPECT_EQ(linkedCode("111111-00003"), "PIPE-3");
    window->linkGrid.repaint();
    const std::vector<std::string> gridRows = listRows(window->linkGrid.hwnd());
    ASSERT_EQ(gridRows.size(), 4u);
    // The text up to the first bar is the row's first cell, the item code.
    EXPECT_EQ(gridRows[0].substr(0, gridRows[0].find('|')), "PIPE-1");
    EXPECT_EQ(gridRows[2].substr(0, gridRows[2].find('|')), "PIPE-3");

    // Ctrl+Z on the link grid undoes the newest accept, and the grid shows it.
    SetFocus(window->linkGrid.hwnd());
    typeKey('Z', true);
    main->processPendingMessages();
    typeKey(VK_SHIFT); // Ctrl let go
    main->processPendingMessages();
    // Accepting all is undone one link at a time: the later PIPE-3 goes and PIPE-1 stays.
    EXPECT_EQ(linkedCode("111111-00003"), "");
    EXPECT_EQ(linkedCode("111111-00001"), "PIPE-1");
    // Read without a repaint by the test, so the undo itself has to have refreshed the grid.
    const std::vector<std::string> undoneRows = listRows(window->linkGrid.hwnd());
    EXPECT_EQ(undoneRows[2].substr(0, undoneRows[2].find('|')), "");

    // In the window opened again the rejection holds: the row suggested only PIPE-2 is not listed.
    close(*window);
    window = &open();
    // Checks that the reopened window hands over the earlier rejection, then returns the same list
    // with PIPE-2 still in it; leaving it out is up to the caller.
    window->suggestLinks = [&](const links::SuggestionRejections& rejected) {
        EXPECT_TRUE(rejected.rejected(links::SuggestionKind::Item, "111111-00002", "PIPE-2"));
        return suggestions;
    };
    // look keeps adding to this list, so the pictures from the first window are removed.
    seen.clear();
    whenSuggestionsShown({look});
    suggestByKeyboard(*window, *main);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"*111111-00001>PIPE-1 (1 of 2)", "111111-00003>PIPE-3 (1 of 2)",
                                                 "111111-00004>PIPE-4 (1 of 1)"}));
    // What the window closed on cannot be undone any more.
    shown.notes.clear();
    // The link to PIPE-1 is still in the file, but the list of accepts that could undo it went
    // with the window that made them.
    window->undoAcceptClick();
    EXPECT_EQ(shown.notes, std::vector<std::string>{"No accepted suggestion is left to undo."});
    EXPECT_EQ(linkedCode("111111-00001"), "PIPE-1");
}

TEST_F(ItemsWindowTest, AnAcceptTheOneHostCodeRuleRefusesShowsTheRulesMessageAndTheRowStays)
{
    addLinks({{"111111-00001", "A"}, {"111111-00002", "B"}});
    addLinks({}); // the second link row holds the code already
    // Finds the second row and gives it TAKEN before the window opens, so the suggestion for the
    // first row runs into a code already in use.
    dm->katlex->setKey();
    dm->katlex->field("katlexcode").setString("111111-00002");
    ASSERT_TRUE(dm->katlex->gotoKey());
    dm->katlex->edit();
    dm->katlex->field("itemcode").setString("TAKEN");
    dm->katlex->post();
    Titems& window = open();
    window.suggestLinks = [&](const links::SuggestionRejections&) {
        return fixedSuggestions({{"111111-00001", {{"TAKEN", 0.99}}}});
    };
    std::vector<std::string> after;
    // The second step runs after the refused Enter, which shows that the dialog is still open and
    // still lists the row.
    whenSuggestionsShown({[](links::TSuggestions&) { typeKey(VK_RETURN); },
                          [&](links::TSuggestions& d) { after = shownSuggestions(d); }});
    suggestByKeyboard(window, *main);
    EXPECT_EQ(shown.errors, std::vector<std::string>{"You cannot link the same TS item code to multiple items."});
    EXPECT_EQ(after, std::vector<std::string>{"*111111-00001>TAKEN (1 of 1)"});
    EXPECT_EQ(linkedCode("111111-00001"), "");
    // Unlike a refused drop, which leaves the row in edit, a refused accept takes its change back.
    EXPECT_EQ(dm->katlex->state(), db::TableState::Browse);
}

TEST_F(ItemsWindowTest, TheSuggestionsDialogOpensWholeInTheMainWindowWithItsHelpTopic)
{
    // At the main window's first size, where the item link window opens.
    SetWindowPos(main->hwnd(), nullptr, 0, 0, ui::scaled(746), ui::scaled(482), SWP_NOZORDER);
    addLinks({{"111111-00001", "A"}});
    Titems& window = open();
    RECT button;
    GetWindowRect(window.control(IDB_ITEMS_SUGGEST), &button);
    RECT inside;
    GetClientRect(window.hwnd(), &inside);
    // Brings the client area into screen coordinates, the ones GetWindowRect gave for the button.
    MapWindowPoints(window.hwnd(), nullptr, reinterpret_cast<POINT*>(&inside), 2);
    EXPECT_TRUE(button.left >= inside.left && button.right <= inside.right && button.bottom <= inside.bottom);
    EXPECT_EQ(ui::HelpRouter::contextOf(window.control(IDB_ITEMS_SUGGEST)), IDH_SUGGESTIONS);

    window.suggestLinks = [&](const links::SuggestionRejections&) {
        return fixedSuggestions({{"111111-00001", {{"PIPE-1", 0.99}}}});
    };
    // Filled in while the dialog is open and compared after it has closed. Both would stay zero if
    // the step did not run, and then the list of topics at the end would be empty and fail.
    RECT dialogBox{}, frameBox{};
    whenSuggestionsShown({[&](links::TSuggestions& d) {
        GetWindowRect(d.hwnd(), &dialogBox);
        GetWindowRect(main->hwnd(), &frameBox);
        expectEveryControlOpensAMappedTopic(d.hwnd());
        EXPECT_EQ(ui::HelpRouter::contextOf(d.grid().hwnd()), IDH_SUGGESTIONS);
        SendMessageA(d.item(IDB_SUGGEST_HELP), BM_CLICK, 0, 0);
        // F1 on the grid, as the dialog gets it.
        HELPINFO info{sizeof info, HELPINFO_WINDOW, 0, d.grid().hwnd(), 0, {}};
        // The help request carries context 0, so the topic has to come from the grid's own
        // context. Together with the Help button that makes two entries of the same topic.
        SendMessageA(d.hwnd(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    }});
    suggestByKeyboard(window, *main);
    EXPECT_GE(dialogBox.left, frameBox.left);
    EXPECT_GE(dialogBox.top, frameBox.top);
    EXPECT_LE(dialogBox.right, frameBox.right);
    EXPECT_LE(dialogBox.bottom, frameBox.bottom);
    EXPECT_EQ(help.topics, (std::vector<int>{IDH_SUGGESTIONS, IDH_SUGGESTIONS}));
}

// suggestLinks is left as it is here, so the window's own engine makes the suggestion. The second
// item, ZZ00001, shares its digits with the end of the UPC, yet BA97619 has to be offered first.
TEST_F(ItemsWindowTest, TheEnginesSuggestionAcceptedByEnterIsWrittenAndShownInTheLinkGrid)
{
    // The catalog writes the host's item code with a dash.
    addItems({{"BA97619", 1}, {"ZZ00001", 1}});
    addLinks({{"111111-00001", "BA-97619"}});
    Titems& window = open();
    std::vector<std::string> offered;
    whenSuggestionsShown({[&](links::TSuggestions& d) {
        offered = shownSuggestions(d);
        typeKey(VK_RETURN);
    }});
    suggestByKeyboard(window, *main);
    ASSERT_FALSE(offered.empty());
    // Cut at the first space, so the number of candidates for the row is left open.
    EXPECT_EQ(offered[0].substr(0, offered[0].find(' ')), "*111111-00001>BA97619");
    EXPECT_EQ(linkedCode("111111-00001"), "BA97619");
    // Read without a repaint by the test: accepting has to bring the new code into the grid by
    // itself.
    const std::vector<std::string> rows = listRows(window.linkGrid.hwnd());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, rows[0].find('|')), "BA97619");
    EXPECT_TRUE(shown.errors.empty());
}

} // namespace
