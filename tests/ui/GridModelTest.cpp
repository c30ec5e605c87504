// The grid's model of a dataset and the stored column layouts, apart from any window.
#include "DbFixture.h"

#include "platform/core/Errors.h"
#include "platform/ui/grid/Columns.h"
#include "platform/ui/grid/TableModel.h"

using namespace pond::ui::grid;
using pond::db::fixture::DbTest;

TEST(StoredLayout, EntriesReadBackAsWrittenAndMalformedOnesAreRefused) {
    LayoutEntry entry{"itemcode", 20, "TS ItemCode"};
    auto back = parseLayoutEntry(formatLayoutEntry(entry));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->field, "itemcode");
    EXPECT_EQ(back->width, 20);
    EXPECT_EQ(back->title, "TS ItemCode");
    // Only the first two separators split an entry, so a title may hold ";;" itself: here the
    // field is "f", the width 5 and the title "a;;b".
    EXPECT_EQ(parseLayoutEntry("f;;5;;a;;b")->title, "a;;b");
    EXPECT_EQ(parseLayoutEntry("f;;5;;")->title, "");
    // The second separator is required even though the title after it may be empty, so
    // "itemcode;;20" fails where "f;;5;;" passed. The field may not be empty, and the width must
    // be a whole positive number with nothing after it and within an upper limit that 99999
    // exceeds.
    for (const char* bad : {"", "itemcode", "itemcode;;20", ";;20;;T", "f;;x;;T", "f;;0;;T", "f;;-3;;T", "f;;5x;;T",
                            "f;;99999;;T"})
        EXPECT_FALSE(parseLayoutEntry(bad)) << bad;
}

TEST(StoredLayout, TheStoredOrderWidthsAndTitlesWinAndNewColumnsAreAddedOnlyWhenAsked) {
    const std::vector<Column> columns{{.field = "a", .width = 10, .title = "A", .readOnly = true},
                                      {.field = "b", .width = 5, .title = "B", .upperCase = true},
                                      {.field = "c", .width = 7, .title = "C"}};
    // "C" finds the column "c", so matching ignores case and the result keeps the column's own
    // spelling. "gone" names no column and is skipped.
    const std::vector<LayoutEntry> stored{{"C", 9, "See"}, {"gone", 4, "Gone"}, {"a", 12, "A"}};
    auto names = [](const std::vector<Column>& list) {
        std::string text;
        for (const Column& c : list)
            text += c.field + ":" + std::to_string(c.width) + ":" + c.title + " ";
        return text;
    };
    // The stored entries come first in their own order, then b, which no entry names, with the
    // width and title from the code.
    EXPECT_EQ(names(applyLayout(columns, stored, true)), "c:9:See a:12:A b:5:B ");
    // With adding off, b is left out because the stored layout doesn't name it.
    EXPECT_EQ(names(applyLayout(columns, stored, false)), "c:9:See a:12:A ");
    // An empty layout counts as no layout, so the columns stay whole even with adding off.
    EXPECT_EQ(names(applyLayout(columns, {}, false)), "a:10:A b:5:B c:7:C ");
    // A layout naming none of the grid's fields would leave it without columns.
    EXPECT_EQ(names(applyLayout(columns, {{"gone", 4, "Gone"}}, false)), "a:10:A b:5:B c:7:C ");
    // What the code says about a column beyond its layout stays: read-only, capitals.
    auto applied = applyLayout(columns, stored, true);
    // Index 1 is a, which came through a stored entry, and index 2 is b, which was added, so both
    // paths are checked for keeping their flags.
    EXPECT_TRUE(applied[1].readOnly);
    EXPECT_TRUE(applied[2].upperCase);
}

TEST(Columns, MappedValuesShowTheirTextAndOthersShowAsStored) {
    Column method{.field = "costingmethod", .displayValues = {{"1", "Avg Cost"}, {"5", "Last Cost"}}};
    EXPECT_EQ(method.shown("1"), "Avg Cost");
    EXPECT_EQ(method.shown("5"), "Last Cost");
    // A value without a mapping falls through unchanged, so unexpected data stays visible in the
    // grid.
    EXPECT_EQ(method.shown("7"), "7");
    EXPECT_EQ(method.shown(""), "");
}

namespace {
// Keeps the changes in the order they arrive, so a test can check the latest one or the exact
// sequence.
struct Heard : ModelListener {
    std::vector<ModelChange> changes;
    void modelChanged(ModelChange change) override { changes.push_back(change); }
};
} // namespace

TEST_F(DbTest, ATableModelShowsTheDatasetsRowsAndSharesItsCurrentRowAndRules) {
    pond::db::Table links(database, "KATLEX");
    links.open();
    for (int i = 0; i < 30; ++i)
        appendRow(links, {{"katlexcode", "K" + std::to_string(100 + i)}, {"itemcode", "I" + std::to_string(i)}});
    // A rule refuses a value by throwing, and the exception travels out through the model's
    // setText to the caller.
    links.field("itemcode").onValidate = [](pond::db::Field& f) {
        if (f.asString() == "TAKEN")
            throw pond::Error("You cannot link the same TS item code to multiple items");
    };
    TableModel model(links);
    Heard heard;
    model.addListener(heard);
    // Field lookup ignores case: the same field is written in lower case elsewhere in this test.
    // An unknown name gives -1.
    const int code = model.fieldIndex("KATLEXCODE"), item = model.fieldIndex("itemcode");
    ASSERT_GE(code, 0);
    EXPECT_EQ(model.fieldIndex("nothing"), -1);
    EXPECT_EQ(model.rowCount(), 30);

    RowTexts texts;
    // Ten rows are asked for but only 25 to 29 exist, so five come back. The cells of each row
    // follow the order of the requested field indexes.
    model.readRows(25, 10, {code, item}, texts);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], (std::vector<std::string>{"K125", "I25"}));

    // The model moves the dataset and the dataset moves the model.
    model.moveTo(12);
    EXPECT_EQ(links.field("katlexcode").asString(), "K112");
    links.next();
    // The dataset moved by itself from 12 to 13, and the model must both report the new row and
    // tell its listeners.
    EXPECT_EQ(model.currentRow(), 13);
    EXPECT_EQ(heard.changes.back(), ModelChange::RowMoved);
    model.moveBy(10);
    EXPECT_EQ(model.currentRow(), 23);
    model.last();
    EXPECT_TRUE(model.atLast());
    EXPECT_FALSE(model.atFirst());

    // Edits go through the dataset's rules; a refused value leaves the old one and the edit open.
    model.moveTo(3);
    EXPECT_THROW(model.setText(item, "TAKEN"), pond::Error);
    // The edit starts before the value is checked, so a refusal leaves the dataset in edit with
    // the old value.
    EXPECT_TRUE(model.editing());
    EXPECT_EQ(links.field("itemcode").asString(), "I3");
    model.setText(item, "NEW");
    model.readRows(3, 1, {item}, texts);
    EXPECT_EQ(texts[0][0], "NEW") << "a pending edit shows";
    model.post();
    EXPECT_FALSE(model.editing());
    model.deleteCurrent();
    EXPECT_EQ(model.rowCount(), 29);
    EXPECT_EQ(heard.changes.back(), ModelChange::DataChanged);

    // A run with repaint off suspends the model and tells once at its end.
    heard.changes.clear();
    {
        // Both moves below happen while this object lives. Its end brings a single DataChanged in
        // place of a RowMoved for each move.
        pond::db::ControlsDisabled quiet(links);
        EXPECT_TRUE(model.suspended());
        links.first();
        links.next();
    }
    EXPECT_FALSE(model.suspended());
    EXPECT_EQ(heard.changes, std::vector<ModelChange>{ModelChange::DataChanged});
    // The listener is declared after the model and is destroyed first, so it has to be detached
    // while both still exist.
    model.removeListener(heard);
}

TEST(GridModel, AModelWithoutEditingRefusesChangesWithAMessage) {
    // Overrides just the reading and moving half. Refusing edits, moveBy and the first and last
    // row tests come from GridModel itself, which is what this test checks.
    struct Fixed : GridModel {
        std::vector<std::string> fieldNames() const override { return {"VENDOR"}; }
        std::int64_t rowCount() override { return 3; }
        std::int64_t currentRow() override { return current; }
        void moveTo(std::int64_t row) override { current = row; }
        void readRows(std::int64_t, int, const std::vector<int>&, RowTexts&) override {}
        void refresh() override {}
        std::int64_t current = 0;
    } fixed;
    EXPECT_FALSE(fixed.canModify());
    EXPECT_THROW(fixed.setText(0, "x"), pond::Error);
    EXPECT_THROW(fixed.deleteCurrent(), pond::Error);
    // Three rows give a last index of 2, so 0 + 5 stops at 2, and 2 - 9 below stops at 0.
    fixed.moveBy(5);
    EXPECT_EQ(fixed.currentRow(), 2) << "clamped to the last row";
    EXPECT_TRUE(fixed.atLast());
    fixed.moveBy(-9);
    EXPECT_TRUE(fixed.atFirst());
}
