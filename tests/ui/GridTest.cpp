// The data grid over the list view, driven through its window messages under Wine.
#include "DbFixture.h"

#include "platform/core/Errors.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/Navigator.h"
#include "platform/ui/grid/TableModel.h"
#include "platform/win/Registry.h"
#include "tests/support/TestSupport.h"

#include <commctrl.h>

using namespace pond;
using namespace pond::ui::grid;

namespace {

// A plain top-level window of ours, so notifications are reflected as in every real window.
class Host : public ui::Window {
public:
    // The rectangle leaves room for two grids side by side and a navigator below them, as the
    // tests place them.
    Host() {
        create(registerClass("GridTestHost"), "Grid test", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0,
               RECT{0, 0, 900, 600}, nullptr);
    }
};

// Empties the message queue and returns without waiting. SendMessageA reaches a window of this
// thread directly, so this is needed just for work that was posted or left to painting.
void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Asks the list for the text as it would show it, so the read goes through the grid to its model.
// The buffer holds 255 characters and the terminator; a longer text comes back cut.
std::string cellText(HWND list, int row, int column) {
    char buffer[256] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

// Starting at -1 searches from the first item. The result is -1 when no row has the focus.
int focusedRow(HWND list) { return ListView_GetNextItem(list, -1, LVNI_FOCUSED); }

LPARAM at(POINT p) { return MAKELPARAM(p.x, p.y); }

// A point in the list's client coordinates, 4 pixels inside the cell's left edge and halfway down.
// LVIR_LABEL matters for column 0, where the bounds of the subitem would be those of the whole
// row.
POINT cellPoint(HWND list, int row, int column) {
    RECT cell{};
    ListView_GetSubItemRect(list, row, column, LVIR_LABEL, &cell);
    return {cell.left + 4, (cell.top + cell.bottom) / 2};
}

void click(HWND list, POINT p) {
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at(p));
    SendMessageA(list, WM_LBUTTONUP, 0, at(p));
}

// A sent WM_KEYDOWN does not change the thread's key state, so Ctrl has to be put into that table
// by hand. The high bit, 0x80, means held down. Without `control` the entry is cleared, so a Ctrl
// key really held at the time cannot alter the test, and the old value is put back afterwards.
void press(HWND list, WPARAM key, bool control = false) {
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE old = keys[VK_CONTROL];
    keys[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageA(list, WM_KEYDOWN, key, 0);
    keys[VK_CONTROL] = old;
    SetKeyboardState(keys);
}

const char* const kLayoutKey = "Software\\Norvane\\PondrickTests\\gridlayout";

// Members are built in the order declared and destroyed in reverse: `sink` refers to `recorded`
// and `model` to `links`, so each must follow what it uses. Grids are locals of the tests and go
// before the host window, the model and the table.
class GridTest : public db::fixture::DbTest {
protected:
    // Row i holds the code K(1000+i), the item code I(i) or nothing when i divides by 3, and the
    // use i % 4. Row 151 is K1151, I151, 3; row 150 has an empty item code. The tests take their
    // expected texts from this rule, so changing it changes them all.
    GridTest() {
        links.open();
        for (int i = 0; i < 200; ++i)
            appendRow(links, {{"katlexcode", "K" + std::to_string(1000 + i)},
                              {"itemcode", i % 3 == 0 ? "" : "I" + std::to_string(i)},
                              {"UseCODE", std::to_string(i % 4)}});
        // Tests that do not move first count on starting at row 0, such as the navigator's check
        // that Prior is disabled.
        links.first();
        // Removed before the test as well as after it, since a run that was broken off may have
        // left a layout behind.
        win::RegistryKey::deleteCurrentUserTree(kLayoutKey);
    }
    ~GridTest() override { win::RegistryKey::deleteCurrentUserTree(kLayoutKey); }

    // Column 0 is the one that can be edited. The display values name 1 and 2 but not 0 and 3, so
    // both the mapped and the unmapped case occur in the rows.
    std::vector<Column> linkColumns() const {
        return {{.field = "itemcode", .width = 20, .title = "TS ItemCode", .upperCase = true},
                {.field = "katlexcode", .width = 12, .title = "KATLEX UPC", .readOnly = true},
                {.field = "UseCODE", .width = 8, .title = "Use", .readOnly = true,
                 .displayValues = {{"1", "One"}, {"2", "Two"}}}};
    }

    // The link rows in `grid`, with the columns above.
    void showLinks(DataGrid& grid) {
        grid.create(host.hwnd(), 10, {10, 10, 600, 400});
        grid.setColumns(linkColumns());
        grid.setModel(&model);
    }

    test::RecordedMessages recorded;
    ScopedMessages sink{recorded};
    db::Table links{database, "KATLEX"};
    TableModel model{links};
    Host host;
};

} // namespace

// Checks the link between dataset and grid in both directions: a move on either side must show on
// the other, without an explicit update in between.
TEST_F(GridTest, ShowsTheDatasetsRowsOnDemandAndSharesTheCurrentRowBothWays) {
    DataGrid grid;
    showLinks(grid);
    HWND list = grid.hwnd();
    EXPECT_EQ(ListView_GetItemCount(list), 200);
    EXPECT_EQ(cellText(list, 0, 1), "K1000");
    // Row 151 lies far below what a grid 390 pixels high can show, so its text has to be fetched
    // when asked for.
    EXPECT_EQ(cellText(list, 151, 1), "K1151");
    EXPECT_EQ(cellText(list, 151, 0), "I151");
    EXPECT_EQ(cellText(list, 150, 0), "");
    // Row 5 stores 5 % 4 = 1, shown as "One"; row 7 stores 3, which has no display value.
    EXPECT_EQ(cellText(list, 5, 2), "One") << "mapped";
    EXPECT_EQ(cellText(list, 7, 2), "3") << "not mapped: as stored";

    // The dataset moves the grid...
    links.moveToRecNo(120);
    EXPECT_EQ(focusedRow(list), 120);
    // ...and the grid moves the dataset, by keyboard and by a click.
    SetFocus(list);
    SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(links.recNo(), 121);
    EXPECT_EQ(links.field("katlexcode").asString(), "K1121");
    SendMessageA(list, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(links.field("katlexcode").asString(), "K1199");
    SendMessageA(list, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(links.recNo(), 0);
    // The Home key above has brought row 3 back into view; after End its cell would lie outside
    // the visible part of the list.
    click(list, cellPoint(list, 3, 1));
    EXPECT_EQ(links.field("katlexcode").asString(), "K1003");

    // Another writer's rows show after the dataset is read again.
    db::Table other(database, "KATLEX");
    // A second table object on the same database stands for the other writer. Its row is appended
    // last yet K0999 comes before K1000 in the order of the rows, so it must appear as row 0 and
    // not at the end.
    other.open();
    appendRow(other, {{"katlexcode", "K0999"}});
    links.refresh();
    EXPECT_EQ(ListView_GetItemCount(list), 201);
    EXPECT_EQ(cellText(list, 0, 1), "K0999");
    EXPECT_TRUE(recorded.errors.empty());
}

// Follows one cell through each way an edit can end: Return, a refusal, Escape, and leaving the
// row. The validation hook sits on the field, so the grid learns of a refusal just by the error
// thrown.
TEST_F(GridTest, EditsInPlaceThroughTheDatasetsRulesAndShowsTheirMessages) {
    links.field("itemcode").onValidate = [](db::Field& f) {
        if (f.asString() == "TAKEN")
            throw Error("You cannot link the same TS item code to multiple items");
    };
    DataGrid grid;
    showLinks(grid);
    HWND list = grid.hwnd();
    SetFocus(list);
    links.moveToRecNo(4);

    // A read-only column opens no editor; an editable one does.
    grid.beginEdit(1);
    EXPECT_FALSE(grid.editorOpen());
    grid.beginEdit(0);
    ASSERT_TRUE(grid.editorOpen());
    // Opening the editor gives it the keyboard focus, which is how the test gets hold of its
    // window. The later steps rely on the same thing.
    HWND editor = GetFocus();
    EXPECT_TRUE(GetWindowLongA(editor, GWL_STYLE) & ES_UPPERCASE);
    SetWindowTextA(editor, "NEWCODE");
    SendMessageA(editor, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(grid.editorOpen());
    // Browse shows that Return posted the row and did not merely copy the text into the field.
    EXPECT_EQ(links.state(), db::TableState::Browse);
    EXPECT_EQ(links.field("itemcode").asString(), "NEWCODE");
    EXPECT_EQ(cellText(list, 4, 0), "NEWCODE");

    // A refused value: its message, the old value, the edit still open.
    grid.beginEdit(0);
    SetWindowTextA(GetFocus(), "TAKEN");
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(recorded.errors.size(), 1u);
    // The thrown text has no full stop; the message shown has one added.
    EXPECT_EQ(recorded.errors[0], "You cannot link the same TS item code to multiple items.");
    EXPECT_EQ(links.field("itemcode").asString(), "NEWCODE");

    // Escape drops a typed change.
    grid.beginEdit(0);
    SetWindowTextA(GetFocus(), "DROPPED");
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    // The value is the one posted by Return, so neither the refused TAKEN nor the typed DROPPED
    // has reached the row.
    EXPECT_EQ(links.field("itemcode").asString(), "NEWCODE");
    EXPECT_EQ(links.state(), db::TableState::Browse);

    // Typing a character starts an edit with it; moving to another row posts it.
    SetFocus(list);
    SendMessageA(list, WM_CHAR, 'Q', 0);
    ASSERT_TRUE(grid.editorOpen());
    // The key goes to the editor, not the list: Down has to close the edit, post the row and move
    // on to row 5. The pump lets posted work finish before the position is checked.
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_DOWN, 0);
    pump();
    EXPECT_EQ(links.recNo(), 5);
    links.moveToRecNo(4);
    // Just "Q": the typed character replaced NEWCODE instead of being added to it.
    EXPECT_EQ(links.field("itemcode").asString(), "Q");

    // A read-only grid edits nothing.
    grid.setReadOnly(true);
    grid.beginEdit(0);
    EXPECT_FALSE(grid.editorOpen());
}

// Deletes through the keyboard. RecordedMessages answers the question with `answer`, so the same
// key press can be tried with No and then with Yes.
TEST_F(GridTest, CtrlDeleteAsksFirstAndDeletesOnlyOnYes) {
    DataGrid grid;
    showLinks(grid);
    HWND list = grid.hwnd();
    links.moveToRecNo(10);
    press(list, VK_DELETE); // without Ctrl: nothing
    EXPECT_TRUE(recorded.questions.empty());
    recorded.answer = false;
    press(list, VK_DELETE, true);
    ASSERT_EQ(recorded.questions, std::vector<std::string>{"Delete record?"});
    EXPECT_EQ(links.recordCount(), 200);
    recorded.answer = true;
    press(list, VK_DELETE, true);
    EXPECT_EQ(links.recordCount(), 199);
    EXPECT_EQ(ListView_GetItemCount(list), 199);
    // K1010 stood at position 10. With it gone, K1011 moves up into that position and is current,
    // so the position stays while the record changes.
    EXPECT_EQ(links.field("katlexcode").asString(), "K1011");
    EXPECT_EQ(cellText(list, 10, 1), "K1011");
    press(list, VK_INSERT);
    EXPECT_EQ(links.recordCount(), 199) << "no inserts";

    grid.setReadOnly(true);
    press(list, VK_DELETE, true);
    // The two questions are those answered No and Yes above. A read-only grid must not even ask.
    EXPECT_EQ(recorded.questions.size(), 2u);
}

// The first grid writes a layout when it is destroyed; two later grids read it back, one taking in
// a column the layout does not know and one leaving it out.
TEST_F(GridTest, TheLayoutTheUserLeftComesBackAndNewColumnsJoinItOnlyWhereAsked) {
    {
        DataGrid grid;
        grid.create(host.hwnd(), 10, {10, 10, 600, 400});
        // The key is set before the columns, so the stored layout is known when the columns
        // arrive. The later grids keep the same order of calls.
        grid.setLayoutKey(kLayoutKey, true);
        grid.setColumns(linkColumns());
        // The user puts the code column first and widens it.
        int order[] = {1, 0, 2};
        // Entry n of the array is the column shown at place n, so {1, 0, 2} puts column 1
        // leftmost. The column numbers themselves stay, which is why column 1 is still the one
        // widened below.
        ListView_SetColumnOrderArray(grid.hwnd(), 3, order);
        // A width in pixels is characters times the character width, plus 12. The first 12 here is
        // those pixels, the second the column's width in characters. With 7 pixels a character, 96
        // gives (96 - 12) / 12 = 7, and 24 characters become 24 * 7 + 12 = 180.
        int charWidth = (ListView_GetColumnWidth(grid.hwnd(), 1) - 12) / 12; // made 12 characters wide
        ListView_SetColumnWidth(grid.hwnd(), 1, 24 * charWidth + 12);
    } // saved as the grid goes
    auto key = win::RegistryKey::openCurrentUser(kLayoutKey);
    ASSERT_TRUE(key);
    // The fields are numbered by their place on screen, so the column moved to the front is
    // Field1. The width is stored in characters, not pixels.
    EXPECT_EQ(key.readString("Field1").value_or(""), "katlexcode;;24;;KATLEX UPC");
    EXPECT_EQ(key.readString("Field2").value_or(""), "itemcode;;20;;TS ItemCode");
    EXPECT_FALSE(key.readString("Field4"));

    auto withExtra = linkColumns();
    withExtra.push_back({.field = "altcode1", .width = 20, .title = "Vendor Catelog No", .readOnly = true});
    // Both rounds must start from the stored layout of three columns. Were the four columns of the
    // first round saved, the second would find altcode1 in the layout and get four as well.
    for (bool addNewFields : {true, false}) {
        DataGrid grid;
        grid.create(host.hwnd(), 10, {10, 10, 600, 400});
        grid.setLayoutKey(kLayoutKey, addNewFields);
        grid.setColumns(withExtra);
        ASSERT_EQ(grid.columns().size(), addNewFields ? 4u : 3u);
        EXPECT_EQ(grid.columns()[0].field, "katlexcode");
        EXPECT_EQ(grid.columns()[0].width, 24);
        // The stored text holds field, width and title but no read-only mark, so this must come
        // from the column given in code, matched by its field name and not by its place.
        EXPECT_TRUE(grid.columns()[0].readOnly);
        if (addNewFields)
            EXPECT_EQ(grid.columns()[3].field, "altcode1");
        grid.setLayoutKey("", true); // leave the stored layout for the next round
    }
}

// Plays the mouse by sending messages to the source's list, with the vendors in one grid and the
// link rows in the other.
TEST_F(GridTest, ADragOfTenPixelsDropsOntoTheRowUnderThePointerOfAnotherGrid) {
    db::Table vendors(database, "traven");
    vendors.open();
    for (const char* code : {"V1", "V2", "V3"})
        appendRow(vendors, {{"TSvendor", code}});
    TableModel vendorModel(vendors);
    DataGrid source, target;
    source.create(host.hwnd(), 10, {10, 10, 300, 400});
    source.setColumns({{.field = "TSvendor", .width = 10, .title = "Vendor"}});
    source.setModel(&vendorModel);
    source.setReadOnly(true);
    source.setDragSource(true);
    target.create(host.hwnd(), 11, {320, 10, 880, 400});
    target.setColumns(linkColumns());
    target.setModel(&model);
    std::vector<std::string> drops;
    target.onDragOver = [&](DataGrid& from, POINT) { return &from == &source; };
    // Reads the current rows of both tables and ignores the point, so the text recorded also
    // proves which rows were current when the handler ran.
    target.onDragDrop = [&](DataGrid& from, POINT) {
        drops.push_back(vendors.field("TSvendor").asString() + " onto " + links.field("katlexcode").asString());
    };
    UpdateWindow(host.hwnd());
    HWND list = source.hwnd();
    POINT pressAt = cellPoint(list, 1, 0);
    POINT onTarget = cellPoint(target.hwnd(), 6, 1);
    // The moves and the release are sent to the source's list even when the pointer is over the
    // target, so the target's point has to be expressed in the source's client coordinates.
    MapWindowPoints(target.hwnd(), list, &onTarget, 1);

    // Nine pixels are still a click: the press made the row current and nothing dropped.
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at(pressAt));
    EXPECT_EQ(vendors.field("TSvendor").asString(), "V2");
    SendMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, at({pressAt.x + 9, pressAt.y}));
    EXPECT_FALSE(source.dragging());
    SendMessageA(list, WM_LBUTTONUP, 0, at({pressAt.x + 9, pressAt.y}));
    EXPECT_TRUE(drops.empty());

    // Ten pixels and over the other grid: the drop makes the row under the pointer current first.
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at(pressAt));
    SendMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, at({pressAt.x + 10, pressAt.y}));
    EXPECT_TRUE(source.dragging());
    SendMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, at(onTarget));
    SendMessageA(list, WM_LBUTTONUP, 0, at(onTarget));
    EXPECT_FALSE(source.dragging());
    // The press chose row 1, V2, and the release was over row 6, K1006. The links stood on row 0
    // before, so the drop itself moved them.
    EXPECT_EQ(drops, std::vector<std::string>{"V2 onto K1006"});

    // A drop that the target refuses, or onto the source itself, does nothing.
    target.onDragOver = [](DataGrid&, POINT) { return false; };
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at(pressAt));
    // One move straight to the target is further than ten pixels, so it starts the drag and also
    // brings it over the other grid.
    SendMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, at(onTarget));
    SendMessageA(list, WM_LBUTTONUP, 0, at(onTarget));
    // Still the one drop from before: the refusal kept the handler from running.
    EXPECT_EQ(drops.size(), 1u);

    // The drop handler's error is shown with its own text.
    target.onDragOver = [](DataGrid&, POINT) { return true; };
    target.onDragDrop = [](DataGrid&, POINT) { throw Error("This Vendor is already matched against"); };
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at(pressAt));
    SendMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, at(onTarget));
    SendMessageA(list, WM_LBUTTONUP, 0, at(onTarget));
    EXPECT_EQ(recorded.errors, std::vector<std::string>{"This Vendor is already matched against."});
}

// Painting asks for many cells, so a data file that cannot be read could bring up a box for each.
// One failure must give one message and stop further reads until the data changes.
TEST_F(GridTest, AFailedReadWhilePaintingShowsOneMessageAndASuspendedModelIsNotRead) {
    struct Failing : GridModel {
        std::vector<std::string> fieldNames() const override { return {"a"}; }
        std::int64_t rowCount() override { return 500; }
        std::int64_t currentRow() override { return 0; }
        void moveTo(std::int64_t) override {}
        void readRows(std::int64_t, int, const std::vector<int>&, RowTexts&) override {
            // Counted before the throw, so failed attempts count too.
            ++reads;
            if (fail)
                throw Error("The data file is locked");
        }
        void refresh() override { notify(ModelChange::DataChanged); }
        bool suspended() const override { return quiet; }
        int reads = 0;
        bool fail = true, quiet = false;
    } failing;
    DataGrid grid;
    grid.create(host.hwnd(), 10, {10, 10, 600, 400});
    grid.setColumns({{.field = "a", .width = 10, .title = "A"}});
    grid.setModel(&failing);
    RedrawWindow(grid.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // Thirty cells are asked for after the repaint, yet the model must see one attempt in all: the
    // failure is remembered, not met again for each row.
    for (int row = 0; row < 30; ++row)
        cellText(grid.hwnd(), row, 0);
    pump();
    EXPECT_EQ(recorded.errors, std::vector<std::string>{"The data file is locked."});
    EXPECT_EQ(failing.reads, 1);

    // Reading the data again tries again; a model in a run is not read at all.
    failing.fail = false;
    failing.quiet = true;
    failing.reads = 0;
    // The notification of changed data is what ends the hold after the failure. The model is
    // suspended by now, so the repaint and the cell below must still leave the count at 0.
    failing.refresh();
    RedrawWindow(grid.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    cellText(grid.hwnd(), 3, 0);
    EXPECT_EQ(failing.reads, 0);
    // No notification follows this change, yet the next cell is read: the grid asks the model
    // whether it is suspended at the time it needs a row.
    failing.quiet = false;
    cellText(grid.hwnd(), 3, 0);
    EXPECT_EQ(failing.reads, 1);
    EXPECT_EQ(recorded.errors.size(), 1u);
}

// Clicks the real buttons and checks the table and the list after each step, so the two cannot
// drift apart unnoticed.
TEST_F(GridTest, TheNavigatorMovesByRowsAndPagesDeletesAfterAskingAndShowsItsHints) {
    DataGrid grid;
    showLinks(grid);
    Navigator navigator;
    navigator.create(host.hwnd(), {10, 420, 330, 445}, kAllButtons);
    navigator.setGrid(&grid);
    EXPECT_FALSE(IsWindowEnabled(navigator.button(NavigatorButton::Prior))) << "on the first row";
    struct Step {
        NavigatorButton button;
        std::int64_t expected;
    };
    // A page is 10 rows and a move stops at the ends: 0, 10, 11, 1, 0, then PriorPage stays at 0;
    // Last gives 199, NextPage stays there, First returns to 0. Each step starts where the one
    // before ended, so their order matters.
    const Step steps[] = {{NavigatorButton::NextPage, 10}, {NavigatorButton::Next, 11},
                          {NavigatorButton::PriorPage, 1}, {NavigatorButton::Prior, 0},
                          {NavigatorButton::PriorPage, 0}, {NavigatorButton::Last, 199},
                          {NavigatorButton::NextPage, 199}, {NavigatorButton::First, 0}};
    for (const Step& step : steps) {
        SendMessageA(navigator.button(step.button), BM_CLICK, 0, 0);
        EXPECT_EQ(links.recNo(), step.expected) << static_cast<int>(step.button);
        EXPECT_EQ(focusedRow(grid.hwnd()), step.expected);
    }
    navigator.press(NavigatorButton::Last);
    EXPECT_FALSE(IsWindowEnabled(navigator.button(NavigatorButton::Next)));
    EXPECT_TRUE(IsWindowEnabled(navigator.button(NavigatorButton::Prior)));

    // The recorder answers No unless told otherwise, and the row would then stay. The current row
    // is the last one here.
    recorded.answer = true;
    SendMessageA(navigator.button(NavigatorButton::Delete), BM_CLICK, 0, 0);
    EXPECT_EQ(recorded.questions, std::vector<std::string>{"Delete record?"});
    EXPECT_EQ(links.recordCount(), 199);

    EXPECT_EQ(ui::StatusBar::hintOf(navigator.button(NavigatorButton::PriorPage)), "Move backward 10 records");
    EXPECT_EQ(ui::StatusBar::hintOf(navigator.button(NavigatorButton::Refresh)), "Refresh the contents of the dataset");
    Navigator moves;
    moves.create(host.hwnd(), {10, 450, 330, 475}, kMoveButtons);
    // A button left out of the set given to create has no window, so callers must expect null for
    // it.
    EXPECT_EQ(moves.button(NavigatorButton::Delete), nullptr);
}

// The detail grid is a sibling window on the same host, placed by the main grid; its table follows
// the current link row through katlexcode.
TEST_F(GridTest, AnExpandButtonOpensTheDetailGridUnderItsRowAndClosesIt) {
    db::Table details(database, "TRImport");
    details.setMaster(&links, "katlexcode");
    details.open();
    TableModel detailModel(details);
    DataGrid grid, detail;
    grid.create(host.hwnd(), 10, {10, 10, 600, 400});
    auto columns = linkColumns();
    columns.push_back({.field = "altcode2", .width = 5, .title = "Details", .readOnly = true,
                       .button = ColumnButton::Expand});
    grid.setColumns(columns);
    grid.setModel(&model);
    // The size given here does not last: the main grid moves the detail window when it opens it,
    // as the check of its top edge shows.
    detail.create(host.hwnd(), 11, {0, 0, 10, 10});
    detail.setColumns({{.field = "CatNum", .width = 24, .title = "Catalog No."}});
    detail.setModel(&detailModel);
    grid.setDetail(&detail);
    EXPECT_FALSE(IsWindowVisible(detail.hwnd()));
    EXPECT_EQ(cellText(grid.hwnd(), 2, 3), "[+]");

    // One click does two things: it makes row 2 current, so that the master link selects its
    // details, and it opens the detail grid. The button's text turns from [+] to [-].
    click(grid.hwnd(), cellPoint(grid.hwnd(), 2, 3));
    EXPECT_EQ(links.recNo(), 2);
    EXPECT_TRUE(grid.detailOpen());
    EXPECT_TRUE(IsWindowVisible(detail.hwnd()));
    EXPECT_EQ(cellText(grid.hwnd(), 2, 3), "[-]");
    RECT row{}, box{};
    ListView_GetItemRect(grid.hwnd(), 2, &row, LVIR_BOUNDS);
    // The row is in the list's client coordinates and the detail's rectangle in screen
    // coordinates, so both are turned into the host's before they are compared. A RECT is passed
    // as its two corner points, hence the count of 2.
    MapWindowPoints(grid.hwnd(), host.hwnd(), reinterpret_cast<POINT*>(&row), 2);
    GetWindowRect(detail.hwnd(), &box);
    MapWindowPoints(nullptr, host.hwnd(), reinterpret_cast<POINT*>(&box), 2);
    EXPECT_EQ(box.top, row.bottom) << "under its row";

    click(grid.hwnd(), cellPoint(grid.hwnd(), 2, 3));
    EXPECT_FALSE(grid.detailOpen());
    EXPECT_FALSE(IsWindowVisible(detail.hwnd()));

    // Moving to another row closes it: it shows the current row's details only.
    click(grid.hwnd(), cellPoint(grid.hwnd(), 2, 3));
    // The move comes from the dataset, not from a click, and must close the detail all the same.
    links.next();
    EXPECT_FALSE(grid.detailOpen());
}

namespace {
// Rows of fixed texts: what a grid shows of them depends on nothing else.
struct FixedRows : GridModel {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fieldNames() const override { return {"code", "name"}; }
    std::int64_t rowCount() override { return static_cast<std::int64_t>(rows.size()); }
    // -1 stands for no current row when there are no rows.
    std::int64_t currentRow() override { return rows.empty() ? -1 : 0; }
    void moveTo(std::int64_t) override {}
    // Replaces what `texts` held and stops at the last row, so fewer than `count` rows may come
    // back: with 3 rows, a request for 10 from row 1 gives 2. A negative field number gives an
    // empty text instead of an index out of range.
    void readRows(std::int64_t first, int count, const std::vector<int>& fields, RowTexts& texts) override {
        texts.clear();
        for (std::int64_t row = first; row < first + count && row < rowCount(); ++row) {
            std::vector<std::string> shown;
            for (int field : fields)
                shown.push_back(field >= 0 ? rows[static_cast<size_t>(row)][static_cast<size_t>(field)] : "");
            texts.push_back(shown);
        }
    }
    void refresh() override { notify(ModelChange::DataChanged); }
};

// A fresh device context has the system font, so the list's own font is selected first; otherwise
// the widths would not match what the list draws. The old font goes back before the context is
// released.
int textWidth(HWND list, const std::string& text) {
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    return size.cx;
}

int columnsWidth(HWND list, int count) {
    int total = 0;
    for (int i = 0; i < count; ++i)
        total += ListView_GetColumnWidth(list, i);
    return total;
}

// Windows keeps this style bit in step with the bar, so it tells whether the bar is there now.
bool horizontalScrollBar(HWND list) { return (GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL) != 0; }
} // namespace

TEST_F(GridTest, ColumnsFitTheirTitlesAndTextsAndTheLastTakesTheRoomLeft) {
    FixedRows manufacturers;
    manufacturers.rows = {{"TB", "THOMAS & BETTS"}, {"HUBBELL-LIGHT", "HUBBELL"}, {"GE", "GE"}};
    DataGrid grid;
    grid.create(host.hwnd(), 10, {10, 10, 600, 300});
    grid.setReadOnly(true);
    // Both widths are too small for the titles or texts on purpose: 4 characters cannot hold
    // "Manufacturer code", nor 8 "THOMAS & BETTS". Passing therefore needs the grid to widen them.
    grid.setColumns({{.field = "code", .width = 4, .title = "Manufacturer code", .readOnly = true},
                     {.field = "name", .width = 8, .title = "Name", .readOnly = true}});
    grid.setModel(&manufacturers);
    HWND list = grid.hwnd();
    // Each column at least as wide as its title and its longest text; the last takes the room left,
    // so no scroll bar shows while the columns fit.
    EXPECT_GE(ListView_GetColumnWidth(list, 0), textWidth(list, "Manufacturer code"));
    EXPECT_GE(ListView_GetColumnWidth(list, 0), textWidth(list, "HUBBELL-LIGHT"));
    EXPECT_GE(ListView_GetColumnWidth(list, 1), textWidth(list, "THOMAS & BETTS"));
    RECT client;
    GetClientRect(list, &client);
    // The client area starts at 0, so its right edge is its width. Equality means neither a gap
    // nor an overhang is left beside the last column.
    EXPECT_EQ(columnsWidth(list, 2), client.right);
    EXPECT_FALSE(horizontalScrollBar(list));

    // Narrower than the texts: the last column goes back to its own width and the scroll bar shows,
    // since it is needed; wider again, no scroll bar.
    const int fitted = ListView_GetColumnWidth(list, 0);
    // Leaves at most 20 pixels beside the first column, less than the longest name needs, so the
    // two columns cannot both fit.
    grid.setBounds({10, 10, 10 + fitted + 20, 300});
    pump();
    EXPECT_GE(ListView_GetColumnWidth(list, 1), textWidth(list, "THOMAS & BETTS"));
    EXPECT_TRUE(horizontalScrollBar(list));
    grid.setBounds({10, 10, 700, 300});
    pump();
    GetClientRect(list, &client);
    EXPECT_EQ(columnsWidth(list, 2), client.right);
    EXPECT_FALSE(horizontalScrollBar(list));

    // More rows than the grid shows: the last column takes the room left beside the vertical
    // scroll bar, though the bar comes only once the grid is laid out.
    for (int i = 0; i < 100; ++i)
        manufacturers.rows.push_back({"M" + std::to_string(i), "Maker " + std::to_string(i)});
    // The rows were added behind the grid's back, with no notification, so the model is set again
    // to make it count and measure them anew.
    grid.setModel(&manufacturers);
    pump();
    EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
    // The client area no longer includes the vertical bar, so the columns must now add up to a
    // smaller width than before.
    GetClientRect(list, &client);
    EXPECT_EQ(columnsWidth(list, 2), client.right);
    EXPECT_FALSE(horizontalScrollBar(list));
    // Three rows came first, so row 50 is the added one numbered 50 - 3 = 47.
    EXPECT_EQ(cellText(list, 50, 1), "Maker 47");
}

// postPendingEdit returns whether the row is free of unsaved changes afterwards. The cases are
// text refused, text accepted, and a changed row without an editor.
TEST_F(GridTest, APendingEditIsPostedOnRequestAndARefusalKeepsTheRowAsItWas) {
    links.field("itemcode").onValidate = [](db::Field& f) {
        if (f.asString() == "TAKEN")
            throw Error("You cannot link the same TS item code to multiple items");
    };
    DataGrid grid;
    showLinks(grid);
    SetFocus(grid.hwnd());
    links.moveToRecNo(4);
    const std::string before = links.field("itemcode").asString();

    // Text in an open editor: refused, its message shown and the old value kept.
    grid.beginEdit(0);
    SetWindowTextA(GetFocus(), "TAKEN");
    // False tells the caller to stop what it was about to do; the message has already been shown
    // by then.
    EXPECT_FALSE(grid.postPendingEdit());
    EXPECT_EQ(recorded.errors, std::vector<std::string>{"You cannot link the same TS item code to multiple items."});
    EXPECT_EQ(links.field("itemcode").asString(), before);

    // Accepted: written, the row no longer in edit.
    grid.beginEdit(0);
    SetWindowTextA(GetFocus(), "FREE");
    EXPECT_TRUE(grid.postPendingEdit());
    EXPECT_EQ(links.state(), db::TableState::Browse);
    EXPECT_EQ(links.field("itemcode").asString(), "FREE");

    // A value set into the row by a lookup, with no editor open.
    links.edit();
    links.field("itemcode").setString("LOOKED-UP");
    EXPECT_TRUE(grid.postPendingEdit());
    EXPECT_EQ(links.state(), db::TableState::Browse);
    // Reads the rows again and returns to row 4, so the value checked is the stored one and not
    // what was left in the row buffer.
    links.refresh();
    links.moveToRecNo(4);
    EXPECT_EQ(links.field("itemcode").asString(), "LOOKED-UP");
    EXPECT_EQ(recorded.errors.size(), 1u);
}
