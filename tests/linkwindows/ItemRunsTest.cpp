// The item link window's runs over the link file: the fill runs, the auto-reconcile and emptying the
// link file, on a company of their own.
#include "linkwindows/items/ItemRuns.h"
#include "linkwindows/items/SupplierItemIndex.h"
#include "platform/core/Messages.h"
#include "tests/linkwindows/LinkFilesFixture.h"

namespace pond::links::test {
namespace {

using Links = std::vector<std::string>;

class Answers final : public Messages {
public:
    void note(const std::string& text) override { notes.push_back(text); }
    void error(const std::string& text) override { notes.push_back(text); }
    bool confirm(const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    std::vector<std::string> notes, questions;
    bool answer = false;
};

// Counts the rows a run reports and how it ended.
struct CountedFeedback final : RunFeedback {
    void begin(std::int64_t rows) override { total = rows; }
    void step() override { ++steps; }
    void finish(bool normal) override { normalEnd = normal; finished = true; }
    std::int64_t total = -1, steps = 0;
    bool normalEnd = false, finished = false;
};

class FillRunTest : public LinkFiles {
protected:
    void fill(const std::string& field)
    {
        CountedFeedback feedback;
        ItemLinkRuns runs(*dm, feedback);
        int repaints = 0;
        runs.repaintGrids = [&] { ++repaints; };
        runs.Update(field);
        EXPECT_EQ(repaints, 1);
        EXPECT_TRUE(feedback.normalEnd);
        EXPECT_EQ(feedback.steps, feedback.total);
    }
};

struct FillCase {
    const char* name;
    const char* field;
    std::vector<LinkRow> rows;
    Links expected;
};

TEST_F(FillRunTest, GivesEachUnlinkedRowItsCandidateUnlessALinkRowHasIt)
{
    const std::vector<FillCase> cases = {
        {"the UPC's item code; a UPC shorter than 8 characters leaves its row blank", "katlexcode",
         {{"123456-78901", "CAT-1"}, {"123456", "CAT-2"}, {"654321-11111", "CAT-3", "KEPT"}},
         {"123456=", "123456-78901=78901", "654321-11111=KEPT"}},
        {"two rows sharing positions 8 to 12: the first in UPC order", "katlexcode",
         {{"222222-55555", "B"}, {"111111-55555", "A"}}, {"111111-55555=55555", "222222-55555="}},
        {"a code another row already carries, in other letter case, is passed over", "katlexcode",
         {{"111111-abcde", "A"}, {"222222-00000", "B", "ABCDE"}}, {"111111-abcde=", "222222-00000=ABCDE"}},
        {"the catalog number as it stands; a blank one leaves its row blank", "altcode1",
         {{"111111-00001", "cat-1"}, {"111111-00002", ""}, {"111111-00003", "CAT-3", "X"}},
         {"111111-00001=cat-1", "111111-00002=", "111111-00003=X"}},
        {"the whole UPC, though the UPC field is empty", "upc",
         {{"111111-00001", "A"}, {"111111-00002", "B", "LINKED"}}, {"111111-00001=111111-00001", "111111-00002=LINKED"}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        addLinks(c.rows);
        data::AutoRec = true;
        fill(c.field);
        data::AutoRec = false;
        EXPECT_EQ(links(), c.expected);
    }
}

TEST_F(FillRunTest, ACandidateWithBlanksAroundItIsCheckedAgainWithoutThem)
{
    // The run finds " CAT-1 " on no row; the rule stores it as CAT-1, which another row carries.
    addLinks({{"111111-00001", " CAT-1 "}, {"111111-00002", "B", "cat-1"}});
    CountedFeedback feedback;
    ItemLinkRuns runs(*dm, feedback);
    data::AutoRec = true;
    EXPECT_THROW(
        try { runs.Update("altcode1"); } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "You cannot link the same TS item code to multiple items");
            throw;
        },
        Error);
    data::AutoRec = false;
    dm->katlex->cancel();
    EXPECT_EQ(links(), (Links{"111111-00001=", "111111-00002=cat-1"}));
}

TEST_F(FillRunTest, EndsOnTheFirstRowInItsOwnOrder)
{
    addLinks({{"111111-00001", "A"}, {"111111-00002", "B"}});
    dm->katlex->last();
    fill("katlexcode");
    EXPECT_EQ(dm->katlex->field("katlexcode").asString(), "111111-00001");
    EXPECT_EQ(dm->katlex->indexName(), "katlex_0");
}

class ReconcileTest : public LinkFiles {
protected:
    // Runs the auto-reconcile; the message of an error that ends it, or empty.
    std::string reconcile()
    {
        ItemLinkRuns runs(*dm, feedback);
        runs.repaintGrids = [&] {
            ++repaints;
            autoRecAtRepaint = data::AutoRec;
        };
        try {
            runs.autoreconcile();
        } catch (const Error& error) {
            EXPECT_FALSE(data::AutoRec);
            return error.what();
        }
        EXPECT_FALSE(data::AutoRec);
        return {};
    }
    CountedFeedback feedback;
    int repaints = 0;
    bool autoRecAtRepaint = false;
};

TEST_F(ReconcileTest, TakesTheFirstTryThatFindsAHostItem)
{
    addItems({"78901", "HOST-A", "HOST-B", "HOST-C", "HOST-D", "HOST-E"});
    addVendorLink("100000", "123");   // stored as the host does: seven blanks, then 123
    addVendorLink("300000", "");      // a manufacturer without a host vendor
    addSupplierItems({
        {"HOST-A", "       123", "CAT-1"},  // try 2: the linked vendor, in its stored form
        {"HOST-B", "OTHER", "CAT-1"},       // the same number at another supplier: try 2 wins
        {"HOST-C", "OTHER", "CAT-2"},       // try 3: the linked vendor does not carry CAT-2
        {"HOST-D", "OTHER", "LOWER-9"},     // found by "lower-9"
        {"HOST-E", "OTHER", "UNLINKED-MFR"},
        {"HOST-A", "OTHER", "CAT-X"},       // would lead to HOST-A: try 1 comes first
    });
    addLinks({
        {"100000-78901", "CAT-X"},        // try 1: the UPC's item code is a host item
        {"100000-00001", "CAT-1"},
        {"100000-00002", "CAT-2"},
        {"100000-00003", "lower-9"},
        {"200000-00004", "UNLINKED-MFR"}, // manufacturer not in the vendor link file: try 3 only
        {"300000-00005", "UNLINKED-MFR"}, // ... nor with a host vendor; HOST-E is taken by then
        {"100000-00006", ""},             // blank catalog number, no host item: stays unlinked
        {"100000-00007", "NOWHERE"},      // found by no try
        {"100000-00008", "CAT-1", "ALREADY"},
    });
    // The row before HOST-E's second claimant ends the run with the duplicate message.
    EXPECT_EQ(reconcile(), "You cannot link the same TS item code to multiple items");
    EXPECT_EQ(links(), (Links{"100000-00001=HOST-A", "100000-00002=HOST-C", "100000-00003=HOST-D",
                              "100000-00006=", "100000-00007=", "100000-00008=ALREADY", "100000-78901=78901",
                              "200000-00004=HOST-E", "300000-00005="}));
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(autoRecAtRepaint);
    EXPECT_FALSE(feedback.normalEnd);
}

TEST_F(ReconcileTest, LinksEveryRowItFindsAndLeavesTheOthers)
{
    addItems({"00001", "H2", "H3"});
    // Letters beyond ASCII fold by the user's code page (here 1252: \xC9 is E acute, \xE9 its small letter).
    addSupplierItems({{"H2", "V", "C2"}, {"H3", "V", "\xC9T\xC9-1"}});
    addLinks({{"111111-00001", "C1"}, {"111111-00002", "c2"}, {"111111-00003", "C3"}, {"11", "C4"},
              {"111111-00004", "C2", "MINE"}, {"111111-00005", "\xE9t\xE9-1"}});
    dm->items->last();
    EXPECT_EQ(reconcile(), "");
    EXPECT_EQ(links(), (Links{"11=", "111111-00001=00001", "111111-00002=H2", "111111-00003=", "111111-00004=MINE",
                              "111111-00005=H3"}));
    EXPECT_TRUE(feedback.normalEnd);
    EXPECT_EQ(feedback.steps, 6);
    EXPECT_EQ(dm->items->field("itemcode").asString(), "00001");   // the host items stand on their first row
    EXPECT_EQ(dm->katlexvendors->indexName(), "traven_2");          // the vendor links stay in manufacturer order
}

TEST_F(ReconcileTest, TwoRowsLeadingToOneHostItemStopTheRunAtTheSecond)
{
    addItems({"H1"});
    addSupplierItems({{"H1", "V", "SAME"}});
    addLinks({{"111111-00001", "SAME"}, {"111111-00002", "SAME"}, {"111111-00003", "x"}});
    EXPECT_EQ(reconcile(), "You cannot link the same TS item code to multiple items");
    // The refused row stays in edit with its blank code; the run went no further.
    EXPECT_EQ(dm->katlex->state(), db::TableState::Edit);
    EXPECT_EQ(dm->katlex->field("katlexcode").asString(), "111111-00002");
    EXPECT_EQ(dm->katlex->field("itemcode").asString(), "");
    EXPECT_EQ(feedback.steps, 2);
    EXPECT_EQ(links(), (Links{"111111-00001=H1", "111111-00002=", "111111-00003="}));
}

TEST_F(LinkFiles, DeleteAllAsksFirstAndTakesTheCatalogRowsWithTheLinks)
{
    addLinks({{"111111-00001", "A"}, {"111111-00002", "B"}});
    Answers answers;
    ScopedMessages scoped(answers);
    std::vector<bool> busy;
    auto hourglass = [&](bool on) { busy.push_back(on); };
    const std::string question = "Are you sure you want to delete all Items in this list";

    EXPECT_FALSE(deleteAllRecords(dm->ptrdata, *dm->katlex, question, hourglass));
    EXPECT_EQ(dm->katlex->recordCount(), 2);
    EXPECT_TRUE(busy.empty());

    answers.answer = true;
    EXPECT_TRUE(deleteAllRecords(dm->ptrdata, *dm->katlex, question, hourglass));
    EXPECT_EQ(answers.questions, (std::vector<std::string>{question, question}));
    EXPECT_EQ(dm->katlex->recordCount(), 0);
    EXPECT_EQ(dm->TRImport->recordCount(), 0);
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace pond::links::test
