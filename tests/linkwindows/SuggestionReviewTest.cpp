// The review of suggested links over a company of its own: what an accept writes and what the link
// file rules refuse, what a rejection leaves in the private store, the accept-all run and the undo.
#include "linkwindows/common/SuggestionReview.h"
#include "data/StoreBuilder.h"
#include "data/Tables.h"
#include "platform/core/Errors.h"
#include "tests/linkwindows/LinkFilesFixture.h"

namespace pond::links::test {
namespace {

SuggestedLink candidate(const std::string& code, double confidence)
{
    return {code, "Item " + code, confidence, "because"};
}

class SuggestionReviewTest : public LinkFiles {
protected:
    void SetUp() override
    {
        LinkFiles::SetUp();
        target = std::make_unique<LinkTarget>(dm->ptrdata, *dm->katlex, "katlexcode", "itemcode");
        rejections = std::make_unique<RejectedSuggestions>(*dm->trreject, "I");
        rejections->load();
    }
    SuggestionReview review(std::vector<SuggestionRow> rows)
    {
        return SuggestionReview(std::move(rows), *target, *rejections, accepted);
    }
    // The catalog codes of the open rows with the code each shows.
    std::vector<std::string> shown(const SuggestionReview& r)
    {
        std::vector<std::string> texts;
        for (std::size_t index : r.open())
            texts.push_back(r.row(index).catalogCode + ">" + r.shown(index).code);
        return texts;
    }

    std::unique_ptr<LinkTarget> target;
    std::unique_ptr<RejectedSuggestions> rejections;
    AcceptedLinks accepted;
};

TEST_F(SuggestionReviewTest, AcceptNextRejectAndUndoByRow)
{
    addLinks({{"111111-00001", "A"}, {"111111-00002", "B"}, {"111111-00003", "C"}});
    SuggestionReview r = review({{"111111-00001", "A", {candidate("PIPE-1", 0.99), candidate("PIPE-9", 0.5)}},
                                 {"111111-00002", "B", {candidate("PIPE-2", 0.9), candidate("PIPE-8", 0.4)}},
                                 {"111111-00003", "C", {candidate("PIPE-3", 0.6)}}});
    EXPECT_EQ(shown(r), (std::vector<std::string>{"111111-00001>PIPE-1", "111111-00002>PIPE-2", "111111-00003>PIPE-3"}));

    // The next candidate, then round to the first again.
    r.next(r.open()[0]);
    EXPECT_EQ(r.shown(r.open()[0]).code, "PIPE-9");
    r.next(r.open()[0]);
    EXPECT_EQ(r.shown(r.open()[0]).code, "PIPE-1");

    r.accept(r.open()[0]);
    EXPECT_EQ(links(), (std::vector<std::string>{"111111-00001=PIPE-1", "111111-00002=", "111111-00003="}));
    EXPECT_EQ(shown(r), (std::vector<std::string>{"111111-00002>PIPE-2", "111111-00003>PIPE-3"}));

    // A rejection shows the row's next candidate; rejecting its last leaves the row out.
    r.reject(r.open()[0]);
    EXPECT_EQ(shown(r), (std::vector<std::string>{"111111-00002>PIPE-8", "111111-00003>PIPE-3"}));
    r.reject(r.open()[1]);
    EXPECT_EQ(shown(r), (std::vector<std::string>{"111111-00002>PIPE-8"}));

    // The undo gives the row its blank code back and shows it again with the candidate accepted.
    ASSERT_TRUE(r.undo());
    EXPECT_EQ(links(), (std::vector<std::string>{"111111-00001=", "111111-00002=", "111111-00003="}));
    EXPECT_EQ(shown(r), (std::vector<std::string>{"111111-00001>PIPE-1", "111111-00002>PIPE-8"}));
    EXPECT_FALSE(r.undo());
    EXPECT_EQ(dm->katlex->state(), db::TableState::Browse);
}

TEST_F(SuggestionReviewTest, RejectionsAreKeptInThePrivateStoreForTheNextReview)
{
    addLinks({{"111111-00001", "A"}});
    {
        SuggestionReview r = review({{"111111-00001", "A", {candidate("PIPE-1", 0.99), candidate("PIPE-2", 0.8)}}});
        r.reject(r.open()[0]);
        r.reject(r.open()[0]); // once more, a pair stored once
    }
    // Another store reader, as the next opening of the review has: the pairs come from the file, in
    // any letter case, and only for their kind.
    RejectedSuggestions reopened(*dm->trreject, "I");
    reopened.load();
    EXPECT_TRUE(reopened.rejected("111111-00001", "pipe-1"));
    EXPECT_TRUE(reopened.rejected("111111-00001", "PIPE-2"));
    RejectedSuggestions vendors(*dm->trreject, "V");
    vendors.load();
    EXPECT_FALSE(vendors.rejected("111111-00001", "PIPE-1"));
    EXPECT_EQ(dm->trreject->recordCount(), 2);

    SuggestionReview again(
        {{"111111-00001", "A", {candidate("PIPE-1", 0.99), candidate("PIPE-3", 0.7)}}}, *target, reopened, accepted);
    EXPECT_EQ(shown(again), std::vector<std::string>{"111111-00001>PIPE-3"});
    // A row whose every candidate was rejected is not listed at all.
    SuggestionReview none({{"111111-00001", "A", {candidate("PIPE-2", 0.99)}}}, *target, reopened, accepted);
    EXPECT_TRUE(none.open().empty());
}

TEST_F(SuggestionReviewTest, AStoreMadeBeforeTheTableOfRejectionsKeepsThemForTheReviewsOfTheWindowOnly)
{
    addLinks({{"111111-00001", "A"}});
    // The private store as an earlier version laid it down: its dictionary knows three tables.
    dm->ptrdata.disconnect();
    data::writeDictionary(company->location + "PVData" + data::test::separator() + "TRData",
                          {data::trimportTable(), data::katlexTable(), data::travenTable()});
    dm->ptrdata.connect();
    dm->katlex->open();
    RejectedSuggestions old(*dm->trreject, "I");
    old.load();
    ASSERT_TRUE(old.unavailable());
    EXPECT_NE(old.unavailable()->find("trreject"), std::string::npos) << *old.unavailable();
    EXPECT_EQ(old.unavailableNotTold(), old.unavailable()); // told once in the window's life

    SuggestionReview r({{"111111-00001", "A", {candidate("PIPE-1", 0.99), candidate("PIPE-2", 0.8)}}}, *target, old,
                       accepted);
    r.reject(r.open()[0]);
    EXPECT_EQ(shown(r), std::vector<std::string>{"111111-00001>PIPE-2"});
    // Read again for the window's next review, the rejection made meanwhile holds; the accepts work.
    old.load();
    EXPECT_TRUE(old.unavailable());
    EXPECT_EQ(old.unavailableNotTold(), std::nullopt);
    SuggestionReview next({{"111111-00001", "A", {candidate("PIPE-1", 0.99), candidate("PIPE-2", 0.8)}}}, *target,
                          old, accepted);
    EXPECT_EQ(shown(next), std::vector<std::string>{"111111-00001>PIPE-2"});
    next.accept(next.open()[0]);
    EXPECT_EQ(links(), std::vector<std::string>{"111111-00001=PIPE-2"});
}

TEST_F(SuggestionReviewTest, TheOneHostCodeRuleRefusesAnAcceptAndTheRowStaysOpen)
{
    // Two catalog rows suggested the same host item: the first accept takes it.
    addLinks({{"111111-00001", "A"}, {"111111-00002", "B"}, {"111111-00003", "C", "TAKEN"}});
    SuggestionReview r = review({{"111111-00001", "A", {candidate("PIPE-1", 0.99)}},
                                 {"111111-00002", "B", {candidate("PIPE-1", 0.97)}},
                                 {"111111-00004", "gone", {candidate("PIPE-4", 0.97)}}});
    r.accept(r.open()[0]);
    try {
        r.accept(r.open()[0]);
        ADD_FAILURE() << "the second accept of one host item went through";
    } catch (const Error& refused) {
        EXPECT_STREQ(refused.what(), "You cannot link the same TS item code to multiple items");
    }
    // A catalog row no longer in the link file is refused with what happened.
    EXPECT_THROW(r.accept(r.open()[1]), Error);
    EXPECT_EQ(dm->katlex->state(), db::TableState::Browse);
    EXPECT_EQ(shown(r), (std::vector<std::string>{"111111-00002>PIPE-1", "111111-00004>PIPE-4"}));
    EXPECT_EQ(links(), (std::vector<std::string>{"111111-00001=PIPE-1", "111111-00002=", "111111-00003=TAKEN"}));
    EXPECT_EQ(accepted.size(), 1u);
}

TEST_F(SuggestionReviewTest, AcceptAllTakesWhatMeetsTheThresholdAndGoesOnPastARefusal)
{
    addLinks({{"111111-00001", "A"}, {"111111-00002", "B"}, {"111111-00003", "C"}, {"111111-00004", "D"},
              {"111111-00005", "E", "PIPE-5"}});
    SuggestionReview r = review({{"111111-00001", "A", {candidate("PIPE-1", 0.99)}},
                                 {"111111-00002", "B", {candidate("PIPE-5", 0.98)}}, // held by another row
                                 {"111111-00003", "C", {candidate("PIPE-3", 0.95)}},
                                 {"111111-00004", "D", {candidate("PIPE-4", 0.949)}}});
    const SuggestionReview::AcceptAllResult result = r.acceptAll(0.95);
    EXPECT_EQ(result.accepted, 2u);
    EXPECT_EQ(result.refused, 1u);
    EXPECT_EQ(result.firstRefusal, "You cannot link the same TS item code to multiple items");
    EXPECT_EQ(links(), (std::vector<std::string>{"111111-00001=PIPE-1", "111111-00002=", "111111-00003=PIPE-3",
                                                 "111111-00004=", "111111-00005=PIPE-5"}));
    EXPECT_EQ(shown(r), (std::vector<std::string>{"111111-00002>PIPE-5", "111111-00004>PIPE-4"}));

    // Undone newest first, one at a time.
    ASSERT_TRUE(r.undo());
    EXPECT_EQ(links()[2], "111111-00003=");
    EXPECT_EQ(links()[0], "111111-00001=PIPE-1");
    ASSERT_TRUE(r.undo());
    EXPECT_EQ(links()[0], "111111-00001=");
    EXPECT_EQ(r.open().size(), 4u);
}

TEST_F(SuggestionReviewTest, AnUndoLeavesALinkChangedSinceTheAcceptAsItIs)
{
    addLinks({{"111111-00001", "A"}, {"111111-00002", "B"}});
    {
        SuggestionReview r = review({{"111111-00001", "A", {candidate("PIPE-1", 0.99)}},
                                     {"111111-00002", "B", {candidate("PIPE-2", 0.99)}}});
        r.accept(r.open()[0]);
        r.accept(r.open()[0]);
    }
    // Typed over after the review closed, as the link grid lets the user.
    ASSERT_TRUE(dm->katlex->locate("katlexcode", "111111-00002"));
    dm->katlex->edit();
    dm->katlex->field("itemcode").setString("TYPED");
    dm->katlex->post();

    // The window's undo, in a later review: the newest accept's row was changed, so it stays; the one
    // before is undone.
    SuggestionReview later = review({});
    EXPECT_TRUE(later.canUndo());
    EXPECT_THROW(later.undo(), Error);
    EXPECT_EQ(links(), (std::vector<std::string>{"111111-00001=PIPE-1", "111111-00002=TYPED"}));
    ASSERT_TRUE(later.undo());
    EXPECT_EQ(links(), (std::vector<std::string>{"111111-00001=", "111111-00002=TYPED"}));
    EXPECT_FALSE(later.canUndo());
}

} // namespace
} // namespace pond::links::test
