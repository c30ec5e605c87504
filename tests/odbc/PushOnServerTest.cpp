// The push with the company's stores on the database server, when the server does not keep a batch:
// a COMMIT it refuses, a connection cut during a batch or just before its commit, with the server
// then reachable again or not. The update log, the change records and the counts name exactly what
// the server kept.
#include "tests/odbc/CompanyStoresOnServer.h"
#include "tests/odbc/TestServer.h"
#include "tests/pricepush/PushFixture.h"

#include "platform/db/Table.h"
#include "platform/db/odbc/Odbc.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pond::pricepush::test {
namespace {

constexpr int kItems = 4;

class PushOnServerTest : public PushTest {
protected:
    void SetUp() override
    {
        PushTest::SetUp();
        if (IsSkipped())
            return;
        schema = data::test::companyStoresSchema();
        admin = std::make_unique<db::odbc::Connection>(odbc, db::odbc::testing::testConnectionString());
        // Four items, each with its cost and its vendor's most recent price to push: two lines a batch.
        vendorLink("111111", "       123");
        for (int i = 1; i <= kItems; ++i) {
            const std::string n = std::to_string(i);
            selection({{"UPC", "111111-0000" + n}, {"ListPrice", n}, {"Col2Price", n + ".25"}, {"CatNum", "CAT-" + n}});
            link("111111-0000" + n, "EL-" + n);
            item({{"itemcode", "EL-" + n}, {"mostrecentcost", "0.5"}});
            supplierRow({{"itemcode", "EL-" + n}, {"supplier", "       123"}, {"suppliersitemcode", "CAT-" + n},
                         {"mostrecentprice", "0.5"}});
        }
    }

    std::string table(const std::string& name) const { return "\"" + schema + "\".\"" + name + "\""; }

    // Puts every item's and supplier row's price back as it was before any run.
    void resetPrices()
    {
        admin->execute("UPDATE " + table("itmmastr") + " SET mostrecentcost = 0.5, datestamp = NULL");
        admin->execute("UPDATE " + table("icsuppitms") + " SET mostrecentprice = 0.5");
    }

    // Ends the company store's session on the server, as a server going down or a network failure
    // does, and waits until the server has ended it.
    void cutConnection()
    {
        std::vector<std::int64_t> sessions;
        {
            // The store's session is the one whose last statement named the company's schema.
            db::odbc::Statement find(*admin, "SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
                                             "strpos(query, CAST(? AS varchar)) > 0");
            find.bind(1, std::string_view(schema));
            find.execute();
            while (find.fetch())
                sessions.push_back(std::get<std::int64_t>(find.column(0, db::odbc::Statement::Kind::Integer)));
        }
        ASSERT_EQ(sessions.size(), 1u);
        const std::string pid = std::to_string(sessions.front());
        admin->execute("SELECT pg_terminate_backend(" + pid + ")");
        for (int waited = 0;; ++waited) {
            db::odbc::Statement alive(*admin, "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid);
            alive.execute();
            ASSERT_TRUE(alive.fetch());
            if (std::get<std::int64_t>(alive.column(0, db::odbc::Statement::Kind::Integer)) == 0)
                break;
            alive.closeCursor();
            ASSERT_LT(waited, 1000) << "the server did not end the session";
            Sleep(10);
        }
    }

    // Runs the push in batches of one item each (cost, then vendor price), `during` called as the
    // `amount`th amount is written into a line (two per item), after that change was posted.
    std::string pushWith(PricePush*& pushed, std::unique_ptr<PricePush>& holder, int amount,
                         const std::function<void()>& during,
                         std::chrono::milliseconds batchLength = std::chrono::milliseconds(0))
    {
        PushEnvironment setting = environment();
        setting.batchLength = batchLength;
        auto shown = setting.currency;
        auto amounts = std::make_shared<int>(0);
        setting.currency = [=](double value) {
            if (++*amounts == amount)
                during();
            return shown(value);
        };
        holder = std::make_unique<PricePush>(*dm, setting);
        pushed = holder.get();
        pushed->choices = {1, 0, 3, "Update Most Recent Cost"};
        pushed->openDatasets();
        Notes notes;
        ScopedMessages scope(notes);
        try {
            pushed->GetDataFile();
        } catch (const Error& error) {
            EXPECT_TRUE(notes.notes.empty());
            return error.what();
        }
        ADD_FAILURE() << "the run ended without an error";
        return {};
    }

    // What the server holds, and that the log, the change records and the counts name the first
    // `kept` items' changes and nothing else.
    void expectKeptAndNamed(const PricePush& pushed, int kept)
    {
        std::vector<std::string> costs, prices, lines, changes;
        for (int i = 1; i <= kItems; ++i) {
            const std::string n = std::to_string(i), code = "EL-" + n;
            costs.push_back("itemcode=" + code + " mostrecentcost=" + (i <= kept ? n : "0.5"));
            prices.push_back("itemcode=" + code + " mostrecentprice=" + (i <= kept ? n + ".25" : "0.5"));
            if (i > kept)
                continue;
            lines.push_back(code + "  03/05/2004  New Price for Update Most Recent Cost $" + n + ".00");
            lines.push_back(code + "  03/05/2004  New Price $" + n + ".25");
            changes.push_back("itmmastr " + code + " mostrecentcost 0.5 -> " + n);
            changes.push_back("itmmastr " + code + " datestamp null -> 2004-03-05");
            changes.push_back("icsuppitms " + code + "/       123 mostrecentprice 0.5 -> " + n + ".25");
        }
        EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}), costs);
        EXPECT_EQ(rows("icsuppitms", {"itemcode", "mostrecentprice"}), prices);
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->committedLines, lines);
        EXPECT_EQ(log->changes, changes);
        EXPECT_TRUE(log->pending.empty());
        EXPECT_EQ(pushed.summary().outcome, RunOutcome::failed);
        EXPECT_EQ(pushed.summary().counts.costsWritten, kept);
        EXPECT_EQ(pushed.summary().counts.vendorPricesWritten, kept);
        EXPECT_EQ(pushed.summary().counts.linked, kept);
        EXPECT_EQ(pushed.recordsUpdated(), kept);
    }

    db::odbc::Environment odbc;
    std::unique_ptr<db::odbc::Connection> admin;
    std::string schema;
};

TEST_F(PushOnServerTest, ACommitTheServerRefusesLeavesItsBatchOutOfTheLogAndTheCounts)
{
    // A deferred constraint: the server refuses the COMMIT of a batch that writes a cost of 3.
    admin->execute("CREATE FUNCTION \"" + schema +
                   "\".refuse_cost() RETURNS trigger LANGUAGE plpgsql AS "
                   "'BEGIN RAISE EXCEPTION ''a cost of 3 is refused''; END'");
    admin->execute("CREATE CONSTRAINT TRIGGER refuse_cost AFTER UPDATE ON " + table("itmmastr") +
                   " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (NEW.mostrecentcost = 3) EXECUTE FUNCTION \"" +
                   schema + "\".refuse_cost()");
    PricePush* pushed = nullptr;
    std::unique_ptr<PricePush> holder;
    const std::string error = pushWith(pushed, holder, 0, [] {});
    EXPECT_NE(error.find("a cost of 3 is refused"), std::string::npos) << error;
    expectKeptAndNamed(*pushed, 2);

    // The connection commits each statement on its own again: a later edit outside a run stays.
    db::Table& items = *dm->updateitems;
    items.setKey();
    items.field("itemcode").setString("EL-4");
    ASSERT_TRUE(items.gotoKey());
    items.edit();
    items.field("mostrecentcost").setFloat(9);
    items.post();
    db::odbc::Statement seen(*admin, "SELECT mostrecentcost FROM " + table("itmmastr") + " WHERE itemcode = 'EL-4'");
    seen.execute();
    ASSERT_TRUE(seen.fetch());
    EXPECT_EQ(std::get<double>(seen.column(0, db::odbc::Statement::Kind::Real)), 9);
}

TEST_F(PushOnServerTest, AppendsTheServerRefusesWhenTheyAreSentTogetherLeaveTheirBatchWithNothing)
{
    // No supplier rows yet: the push appends one per item, and the run sends them to the server
    // together, in one statement at the batch's end. The server refuses one of them (item 3's
    // price), so it keeps none of the batch: neither the rows appended nor the costs written.
    admin->execute("DELETE FROM " + table("icsuppitms"));
    admin->execute("ALTER TABLE " + table("icsuppitms") +
                   " ADD CONSTRAINT refuse_price CHECK (mostrecentprice IS NULL OR mostrecentprice <> 3.25)");
    PricePush* pushed = nullptr;
    std::unique_ptr<PricePush> holder;
    const std::string error = pushWith(pushed, holder, 0, [] {}, std::chrono::hours(1));
    EXPECT_NE(error.find("refuse_price"), std::string::npos) << error;
    std::vector<std::string> costs;
    for (int i = 1; i <= kItems; ++i)
        costs.push_back("itemcode=EL-" + std::to_string(i) + " mostrecentcost=0.5");
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}), costs);
    EXPECT_TRUE(rows("icsuppitms", {"itemcode", "mostrecentprice"}).empty());
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->committedLines.empty());
    EXPECT_TRUE(log->changes.empty());
    EXPECT_TRUE(log->pending.empty());
    EXPECT_EQ(pushed->summary().outcome, RunOutcome::failed);
    EXPECT_EQ(pushed->summary().counts.costsWritten, 0);
    EXPECT_EQ(pushed->summary().counts.supplierRowsCreated, 0);
    EXPECT_EQ(pushed->recordsUpdated(), 0);
}

TEST_F(PushOnServerTest, ALostConnectionKeepsInTheLogAndTheCountsOnlyWhatTheServerKept)
{
    struct Case {
        const char* name;
        int cutAtAmount;   // items 1 and 2 are committed; item 3's cost is the 5th amount, its price the 6th
        bool serverReturns; // the connection can be made again at once
    };
    const Case cases[] = {
        {"cut after the batch's cost, the server back at once", 5, true},
        {"cut after the batch's cost, the server gone", 5, false},
        {"cut just before the batch's commit, the server back at once", 6, true},
        {"cut just before the batch's commit, the server gone", 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPrices();
        log = std::make_unique<RecordedLog>();
        // A server gone: its schema hidden under another name, so the store's new session finds none
        // of the schemas it names and the connection cannot be made again.
        struct Hidden {
            db::odbc::Connection& admin;
            const std::string& schema;
            bool hidden = false;
            void hide()
            {
                admin.execute("ALTER SCHEMA \"" + schema + "\" RENAME TO \"" + schema + "_gone\"");
                hidden = true;
            }
            ~Hidden()
            {
                if (hidden)
                    admin.execute("ALTER SCHEMA \"" + schema + "_gone\" RENAME TO \"" + schema + "\"");
            }
        };
        PricePush* pushed = nullptr;
        std::unique_ptr<PricePush> holder;
        std::string error;
        {
            Hidden gone{*admin, schema};
            error = pushWith(pushed, holder, c.cutAtAmount, [&] {
                cutConnection();
                if (!c.serverReturns)
                    gone.hide();
            });
        }
        EXPECT_NE(error.find("connection"), std::string::npos) << error;
        expectKeptAndNamed(*pushed, 2);
    }
}

} // namespace
} // namespace pond::pricepush::test
