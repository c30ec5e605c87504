// The rules and runs of the price push on a company of their own, with the update log recorded.
#include "PushFixture.h"

#include "linkwindows/items/ItemRuns.h"
#include "platform/db/sqlite/DataFile.h"
#include "platform/ui/grid/TableModel.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace pond::pricepush::test {
namespace {

// The run's closing note is compared whole, and its wording stays plural for one record. The
// number in it counts linked catalog items, not fields changed.
const std::string kNone = "Update Complete. There were 0 records updated.";
const std::string kOne = "Update Complete. There were 1 records updated.";

TEST_F(PushTest, CountsTheCatalogItemsLinkedToAHostItem)
{
    // A run over an empty selection still ends with its note.
    EXPECT_EQ(run(*push(1, 0, 1)), std::vector<std::string>{kNone});

    selection({{"UPC", "111111-00001"}, {"ListPrice", "1"}}); // no link
    selection({{"UPC", "111111-00002"}, {"ListPrice", "2"}}); // linked to an empty code
    selection({{"UPC", "111111-00003"}, {"ListPrice", "3"}}); // linked to a code of blanks
    selection({{"UPC", "111111-00004"}, {"ListPrice", "4"}});
    link("111111-00002", "");
    link("111111-00003", "   ");
    link("111111-00004", "EL-4");
    item({{"itemcode", "EL-4"}});
    // Counted whatever the choices: with none, nothing changes and nothing is logged.
    EXPECT_EQ(run(*push(0, 0, 0)), std::vector<std::string>{kOne});
    // The log is not made until a run needs it, so a null pointer proves that no line was
    // attempted.
    EXPECT_EQ(log, nullptr);
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}), std::vector<std::string>{"itemcode=EL-4 mostrecentcost="});
    // The same count as with no choices made, but now the cost is written: the note alone cannot
    // tell the two runs apart, so the stored row is checked too.
    EXPECT_EQ(run(*push(1, 0, 0)), std::vector<std::string>{kOne});
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}), std::vector<std::string>{"itemcode=EL-4 mostrecentcost=4"});
}

TEST_F(PushTest, WritesTheChosenPricesIntoTheCostAndTheVendorsMostRecentPrice)
{
    selection({{"UPC", "111111-00001"}, {"ListPrice", "12.5"}, {"Col1Price", "11"}, {"Col2Price", "10.25"},
               {"Col3Price", "9"}, {"CatNum", "CAT-1"}});
    link("111111-00001", "EL-100");
    // m1 holds a value that this run has no business with; it must come through unchanged.
    item({{"itemcode", "EL-100"}, {"mostrecentcost", "1"}, {"m1", "5"}});
    vendorLink("111111", "       123");
    // The quote number is not among the fields a push writes, so finding Q7 afterwards shows that
    // this very row was kept.
    supplierRow({{"itemcode", "EL-100"}, {"supplier", "       123"}, {"suppliersitemcode", "CAT-1"},
                 {"mostrecentprice", "2"}, {"quoteno", "Q7"}});

    // The arguments are the cost method, the price for the cost and the price for the vendor. The
    // cost's price counts from 0, so 0 is ListPrice, 12.5. The vendor's counts from 1, with 0 for
    // no vendor update, so 3 is Col2Price, 10.25.
    EXPECT_EQ(run(*push(1, 0, 3)), std::vector<std::string>{kOne});
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost", "m1", "datestamp"}),
              std::vector<std::string>{"itemcode=EL-100 mostrecentcost=12.5 m1=5 datestamp=03/05/2004"});
    // The row is edited, not added; its supplier's item code already equals the catalog number.
    EXPECT_EQ(rows("icsuppitms", {"itemcode", "supplier", "suppliersitemcode", "mostrecentprice", "quoteno"}),
              std::vector<std::string>{
                  "itemcode=EL-100 supplier=       123 suppliersitemcode=CAT-1 mostrecentprice=10.25 quoteno=Q7"});
    ASSERT_NE(log, nullptr);
    // The cost line precedes the vendor line of the same item. A supplier row that already existed
    // gets the short form beginning with the item code; a newly created one gets a different text,
    // beginning with the supplier.
    EXPECT_EQ(log->committedLines, (std::vector<std::string>{
                                       "EL-100  03/05/2004  New Price for Update Most Recent Cost $12.50",
                                       "EL-100  03/05/2004  New Price $10.25"}));
    EXPECT_TRUE(log->pending.empty());
    // Every host field the run changed, with the value it held; an unchanged one is not reported.
    EXPECT_EQ(log->changes, (std::vector<std::string>{
                                "itmmastr EL-100 mostrecentcost 1 -> 12.5", "itmmastr EL-100 datestamp null -> 2004-03-05",
                                "icsuppitms EL-100/       123 mostrecentprice 2 -> 10.25"}));
}

TEST_F(PushTest, EachCostMethodWritesItsOwnField)
{
    // ListPrice and Col3Price have more than four decimals so that a field which rounds can be
    // told from one which does not.
    selection({{"UPC", "111111-00001"}, {"ListPrice", "1.23456"}, {"Col1Price", "2"}, {"Col2Price", "3"},
               {"Col3Price", "4.00004"}});
    link("111111-00001", "EL-1");
    item({{"itemcode", "EL-1"}});
    // In the order of the cost methods, which count from 1, hence the minus one where a field is
    // looked up.
    const char* const fields[] = {"mostrecentcost", "m1", "m2", "d1", "d2"};
    struct Case {
        int method, price;
        std::string stored; // the decimal rounds to four places, the floats take the value as it is
    };
    // Method 1 stores 1.23456 as 1.2346, while method 5 keeps every digit of the same price. The
    // price numbers 0 to 3 run from ListPrice to Col3Price.
    const Case cases[] = {{1, 0, "1.2346"}, {2, 1, "2"}, {3, 2, "3"}, {4, 3, "4.00004"}, {5, 0, "1.23456"}};
    for (const Case& c : cases) {
        run(*push(c.method, c.price, 0));
        // The cases rewrite the same item one after another, so the row is read again before its
        // new value is compared.
        dm->updateitems->refresh();
        EXPECT_EQ(dm->updateitems->field(fields[c.method - 1]).asString(), c.stored) << fields[c.method - 1];
    }
    // The line shows cents whatever the field stores: 1.23456 is logged as $1.23. The label
    // belongs to method 5, the last case run.
    EXPECT_EQ(log->committedLines.back(), "EL-1  03/05/2004  New Price for Update User Field 6 $1.23");
}

TEST_F(PushTest, CreatesAMissingItemAndSupplierRowFromALinkInLowerCase)
{
    // Added in reverse order on purpose: the created item must get AAA, the first class by code,
    // not the first one entered.
    itemClass("BBB");
    itemClass("AAA");
    // The catalog number has 16 characters, one more than the supplier's item code takes. The unit
    // C must arrive in the host item as HUNDRED.
    selection({{"UPC", "AB1234-00007"}, {"Desc", "BOX 4IN"}, {"UOM", "C"}, {"ListPrice", "3.5"},
               {"CatNum", "B-4-1234567890AB"}});
    // The catalog row has this code in capitals, so an exact comparison would miss the link and
    // nothing would be created.
    link("ab1234-00007", "NEW-1");
    vendorLink("AB1234", "ABC");

    EXPECT_EQ(run(*push(2, 0, 1)), std::vector<std::string>{kOne});
    EXPECT_EQ(rows("itmmastr", {"itemcode", "itemdescription", "class", "costingmethod", "defaultpouom", "stockinguom",
                                "m1", "usestandardcost"}),
              std::vector<std::string>{"itemcode=NEW-1 itemdescription=BOX 4IN class=AAA costingmethod=1 "
                                       "defaultpouom=HUNDRED stockinguom=EACH m1=3.5 usestandardcost=False"});
    // A catalog number longer than the supplier's item code keeps its first 15 characters.
    EXPECT_EQ(rows("icsuppitms", {"itemcode", "supplier", "suppliersitemcode", "mostrecentprice"}),
              std::vector<std::string>{"itemcode=NEW-1 supplier=ABC suppliersitemcode=B-4-1234567890A mostrecentprice=3.5"});
    // A created item logs its creation first, then the cost, then the new supplier row. All three
    // show $3.50 because the cost and the vendor price both come from ListPrice.
    EXPECT_EQ(log->committedLines, (std::vector<std::string>{"NEW-1  03/05/2004  New Price $3.50",
                                                             "NEW-1  03/05/2004  New Price for Update User Field 3 $3.50",
                                                             "ABC    NEW-1  New Vendor Price $3.50"}));
    // The new supplier row is reported as created and nothing more, while the new item also
    // reports the cost and date stamp set after its creation.
    EXPECT_EQ(log->changes, (std::vector<std::string>{"itmmastr NEW-1 created", "itmmastr NEW-1 m1 null -> 3.5",
                                                      "itmmastr NEW-1 datestamp null -> 2004-03-05",
                                                      "icsuppitms NEW-1/ABC created"}));
}

TEST_F(PushTest, APriceThatIsNoNumberLeavesThePriceAsItWas)
{
    selection({{"UPC", "111111-00001"}, {"Col1Price", "8"}}); // no list price
    selection({{"UPC", "111111-00002"}, {"Col1Price", "9"}});
    link("111111-00001", "OLD-1");
    link("111111-00002", "NEW-2");
    item({{"itemcode", "OLD-1"}, {"mostrecentcost", "7"}});
    vendorLink("111111", "       123");
    supplierRow({{"itemcode", "OLD-1"}, {"supplier", "       123"}, {"mostrecentprice", "6"}});

    std::vector<std::string> notes = run(*push(1, 0, 1));
    EXPECT_EQ(notes, std::vector<std::string>{"Update Complete. There were 2 records updated.\n"
                                              "4 prices were not numbers and were left as they were."});
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}),
              (std::vector<std::string>{"itemcode=NEW-2 mostrecentcost=", "itemcode=OLD-1 mostrecentcost=7"}));
    EXPECT_EQ(rows("icsuppitms", {"itemcode", "mostrecentprice"}),
              (std::vector<std::string>{"itemcode=NEW-2 mostrecentprice=", "itemcode=OLD-1 mostrecentprice=6"}));
    // No cost line, and no line for OLD-1's supplier row, which keeps every value it holds; the
    // created item's line and the created supplier row's show what is stored, or 0.
    EXPECT_EQ(log->committedLines, (std::vector<std::string>{"NEW-2  03/05/2004  New Price $0.00",
                                                             "       123    NEW-2  New Vendor Price $0.00"}));
}

TEST_F(PushTest, TradePricesAreInHundredthsOfTheCurrency)
{
    link("111111-00001", "EL-1");
    item({{"itemcode", "EL-1"}, {"mostrecentcost", "5"}});
    auto rules = push(1, 0, 0, true);
    struct Case {
        const char* listPrice;
        std::string stored;
    };
    const Case cases[] = {{"001234", "12.34"}, {"  1250", "12.5"}, {"      ", "12.5"}, {"12 34", "12.5"},
                          {"000000", "0"}, {"999999", "9999.99"}};
    for (const Case& c : cases) {
        TItmRec record;
        record.Mfr = "111111";
        record.Itm = "00001";
        record.LPrice = c.listPrice;
        // The line's two steps, as the runs take them.
        LineChanges line;
        rules->decide(record, line);
        ASSERT_TRUE(line.linked);
        rules->apply(record, line);
        EXPECT_EQ(dm->updateitems->field("mostrecentcost").asString(), c.stored) << c.listPrice;
    }
}

TEST_F(PushTest, PriceLineTexts)
{
    struct Unit {
        const char* catalog;
        const char* host;
    };
    for (const Unit& u : {Unit{"E", "EACH"}, Unit{"C", "HUNDRED"}, Unit{"M", "THOUSAND"}, Unit{"e", ""}, Unit{"", ""},
                          Unit{"EA", ""}, Unit{"X", ""}})
        EXPECT_EQ(hostUnit(u.catalog), u.host) << u.catalog;

    struct Number {
        double value;
        char separator;
        const char* text;
    };
    for (const Number& n : {Number{12.5, '.', "12.5"}, Number{12.5, ',', "12,5"}, Number{0, '.', "0"},
                            Number{1234567.891, '.', "1234567.891"}, Number{0.1, '.', "0.1"},
                            Number{-3.25, '.', "-3.25"}, Number{0.00001, '.', "1E-5"}, Number{1e15, '.', "1E15"},
                            Number{123456789012345.0, '.', "123456789012345"}, Number{0.1 + 0.2, '.', "0.3"},
                            Number{1.0 / 3, ',', "0,333333333333333"}, Number{-2.0 / 3, '.', "-0.666666666666667"},
                            Number{1234567890123456.0, '.', "1.23456789012346E15"}, Number{1e-300, '.', "1E-300"},
                            Number{0.0001, '.', "0.0001"}, Number{99.99995, '.', "99.99995"}})
        EXPECT_EQ(generalNumber(n.value, n.separator), n.text) << n.text;
    // What the general format writes reads back as the same price.
    for (double value : {12.5, 0.1, 1234567.891, 0.00001})
        EXPECT_EQ(priceValue(generalNumber(value, ','), ','), value);
}

// The seek by case variants must find the very row Table::locate finds, or none when it finds none.
TEST_F(PushTest, CaseFreeLookUpFindsWhatLocateFinds)
{
    // A fixed seed gives the same codes on every run, so a mismatch can be repeated. The generator
    // is used with a plain remainder because the standard fixes its output but not that of the
    // distributions.
    std::mt19937 random(20040305);
    // Few characters, two of the letters in both cases, and at most four of them per code: many
    // codes then repeat or differ only in case, which is where the two searches could disagree.
    const std::string alphabet = "aAbB1-z";
    auto code = [&] {
        std::string text(1 + random() % 4, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        return text;
    };
    data::addok = true;
    for (int i = 0; i < 300; ++i) {
        dm->katlex->open();
        dm->katlex->append();
        dm->katlex->field("katlexcode").setString(code());
        // The codes may repeat, so the loop number is stored as a tag that tells which of several
        // matching rows was found.
        dm->katlex->field("altcode1").setString(std::to_string(i));
        dm->katlex->post();
    }
    data::addok = false;
    std::set<std::string> supplied; // the host's key: one row per item code and supplier
    for (int i = 0; i < 300; ++i) {
        const std::string itemcode = code(), supplier = i % 2 ? "       123" : "ABC";
        // insert reports false for a pair already drawn, and that pass is skipped, since a second
        // row with the same key would break the host's key.
        if (supplied.insert(itemcode + "/" + supplier).second)
            supplierRow({{"itemcode", itemcode}, {"supplier", supplier}, {"quoteno", std::to_string(i)}});
    }
    vendorLink("111111", "ABC");

    dm->katlex->setIndexFieldNames("katlexcode");
    // The vendor lookup is put on its single row, ABC, before the supplier rows are opened and
    // searched.
    dm->katlexvendorslu->open();
    dm->katlexvendorslu->first();
    db::Table& suppliers = *dm->supplieritems;
    suppliers.open();
    struct Where {
        db::Table& table;
        const char* field;
        const char* tag;
    };
    // The same comparison runs over both tables; the tag is the field that holds each row's loop
    // number.
    for (const Where& where : {Where{*dm->katlex, "katlexcode", "altcode1"}, Where{suppliers, "itemcode", "quoteno"}}) {
        for (int i = 0; i < 250; ++i) {
            const std::string wanted = code();
            // Both searches move the same table, so the tag of the row found here must be saved
            // before the second search runs.
            const bool located = where.table.locate(where.field, wanted);
            const std::string expected = located ? where.table.field(where.tag).asString() : "";
            // Comparing the two results also covers codes that are not there: a search that finds
            // a row where locate finds none fails as well.
            ASSERT_EQ(locateIgnoringCase(where.table, where.field, wanted), located) << wanted;
            if (located)
                ASSERT_EQ(where.table.field(where.tag).asString(), expected) << wanted;
        }
    }
}

// Item codes compare as the host's fixed-width keys do, without trailing blanks: a code typed with
// one, a link stored with one before links were trimmed, a host row stored with them.
TEST_F(PushTest, TrailingBlanksOfAnItemCodeFindTheHostItemAndCreateNone)
{
    for (const char* n : {"1", "2", "3"})
        selection({{"UPC", std::string("111111-0000") + n}, {"ListPrice", "3"}});
    item({{"itemcode", "EL-1"}, {"mostrecentcost", "1"}});
    item({{"itemcode", "EL-2"}, {"mostrecentcost", "1"}});
    item({{"itemcode", "EL-3  "}, {"mostrecentcost", "1"}});
    link("111111-00001", "");
    {
        // Typed into the link grid.
        ui::grid::TableModel grid(*dm->katlex);
        dm->katlex->setIndexFieldNames("katlexcode");
        dm->katlex->first();
        const std::vector<std::string> names = grid.fieldNames();
        grid.edit();
        grid.setText(static_cast<int>(std::find(names.begin(), names.end(), "itemcode") - names.begin()), "EL-1 ");
        grid.post();
    }
    {
        db::Table stored(dm->ptrdata, "KATLEX"); // as an earlier version stored it, blanks and all
        stored.open();
        stored.append();
        stored.field("katlexcode").setString("111111-00002");
        stored.field("itemcode").setString("EL-2 ");
        stored.post();
    }
    link("111111-00003", "EL-3");
    EXPECT_EQ(rows("KATLEX", {"katlexcode", "itemcode"}),
              (std::vector<std::string>{"katlexcode=111111-00001 itemcode=EL-1", "katlexcode=111111-00002 itemcode=EL-2 ",
                                        "katlexcode=111111-00003 itemcode=EL-3"}));
    EXPECT_EQ(run(*push(1, 0, 0)), std::vector<std::string>{"Update Complete. There were 3 records updated."});
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}),
              (std::vector<std::string>{"itemcode=EL-1 mostrecentcost=3", "itemcode=EL-2 mostrecentcost=3",
                                        "itemcode=EL-3   mostrecentcost=3"}));
    for (const std::string& change : log->changes)
        EXPECT_EQ(change.find("created"), std::string::npos) << change;
}

// Five linked items, a batch each; the third batch fails in the way each case names.
TEST_F(PushTest, AFailedBatchKeepsWhatWasCommittedWithItsLinesAndNothingElse)
{
    // Each price equals the item's number and each cost starts at 0.5, so the stored costs show at
    // a glance which items were written.
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        selection({{"UPC", "111111-0000" + n}, {"ListPrice", n}});
        link("111111-0000" + n, "EL-" + n);
        item({{"itemcode", "EL-" + n}, {"mostrecentcost", "0.5"}});
    }
    struct Case {
        const char* name;
        std::function<void(RecordedLog&)> failure;
        double thirdPrice;
        std::chrono::milliseconds batch;
        std::vector<std::string> costs;
        std::string error;
    };
    const std::vector<std::string> twoWritten = {"mostrecentcost=1", "mostrecentcost=2", "mostrecentcost=0.5",
                                                 "mostrecentcost=0.5", "mostrecentcost=0.5"};
    // In the first two cases a batch length of zero commits after each item and the log fails on
    // the third. In the last, the hour never runs out and the price itself is refused, yet the
    // expected costs are the same: the two items before the failing one are kept and only that one
    // is undone.
    const Case cases[] = {
        {"the journal cannot be written at the third commit", [](RecordedLog& log) { log.failAtCommit = 3; }, 3,
         std::chrono::milliseconds(0), twoWritten, "The update log's journal cannot be written"},
        {"the third line cannot be written", [](RecordedLog& log) { log.failAtLine = 3; }, 3,
         std::chrono::milliseconds(0), twoWritten, "The update log cannot be written"},
        {"the third price is too big for the cost field, in one batch", [](RecordedLog&) {}, 1e12,
         std::chrono::hours(1), twoWritten, "mostrecentcost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, so its counts of lines and commits start again and the failure
        // set next strikes at the third.
        log = std::make_unique<RecordedLog>();
        c.failure(*log);
        db::Table& selectionRows = *dm->TRImport;
        // After setKey the field takes a value to search for, not a change to the current row;
        // edit is called only once gotoKey stands on the row.
        selectionRows.setKey();
        selectionRows.field("UPC").setString("111111-00003");
        ASSERT_TRUE(selectionRows.gotoKey());
        selectionRows.edit();
        selectionRows.field("ListPrice").setFloat(c.thirdPrice);
        selectionRows.post();
        // The batch length has to be set before the rules are built from this environment.
        PushEnvironment setting = environment();
        setting.batchLength = c.batch;
        PricePush rules(*dm, setting);
        rules.choices = {1, 0, 0, "Update Most Recent Cost"};
        rules.openDatasets();
        Notes notes;
        ScopedMessages scope(notes);
        try {
            rules.GetDataFile();
            // This records a failure without throwing, so it does not end up in the handler below.
            ADD_FAILURE() << "the run ended without an error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        // The closing note belongs to a run that ends normally; a failed one must not claim that
        // the update is complete.
        EXPECT_TRUE(notes.notes.empty());
        EXPECT_EQ(rows("itmmastr", {"mostrecentcost"}), c.costs);
        // The summary counts what stayed: the two committed batches, not the one undone.
        EXPECT_EQ(rules.summary().outcome, RunOutcome::failed);
        // Two in all three cases, matching the two costs and the two lines checked around it.
        EXPECT_EQ(rules.summary().counts.costsWritten, 2);
        EXPECT_EQ(log->committedLines,
                  (std::vector<std::string>{"EL-1  03/05/2004  New Price for Update Most Recent Cost $1.00",
                                            "EL-2  03/05/2004  New Price for Update Most Recent Cost $2.00"}));
        // The undone batch must not leave lines waiting, or a later commit would log a change that
        // was never kept.
        EXPECT_TRUE(log->pending.empty());
        // The rows read during the batch undone show what the file holds again.
        dm->updateitems->setKey();
        dm->updateitems->field("itemcode").setString("EL-3");
        ASSERT_TRUE(dm->updateitems->gotoKey());
        EXPECT_EQ(dm->updateitems->field("mostrecentcost").asString(), "0.5");
        // Put the first two back for the next case.
        for (const char* code : {"EL-1", "EL-2"}) {
            dm->updateitems->setKey();
            dm->updateitems->field("itemcode").setString(code);
            ASSERT_TRUE(dm->updateitems->gotoKey());
            dm->updateitems->edit();
            dm->updateitems->field("mostrecentcost").setString("0.5");
            dm->updateitems->post();
        }
    }
}

// A batch decides its lines first and writes them afterwards: a line for a host item that a line
// before it in the batch writes must be decided on what that line wrote, as in catalog order.
TEST_F(PushTest, LinesOfOneBatchForOneHostItemAreDecidedOnWhatTheLinesBeforeWrote)
{
    vendorLink("111111", "       123");
    // Three catalog items linked to one missing host item, the second link with trailing blanks: a
    // link file from before its rule refused a second link to one item (written past the rule).
    const char* const links[] = {"NEW-1", "NEW-1  ", "NEW-1"};
    db::Table linksPastTheRule(dm->ptrdata, "KATLEX");
    for (int i = 1; i <= 3; ++i) {
        const std::string upc = "111111-0000" + std::to_string(i);
        selection({{"UPC", upc}, {"ListPrice", std::to_string(i)}, {"CatNum", "CAT-" + std::to_string(i)}});
        write(linksPastTheRule, {{"katlexcode", upc}, {"itemcode", links[i - 1]}});
    }
    PushEnvironment setting = environment();
    setting.batchLength = std::chrono::hours(1); // one batch
    PricePush rules(*dm, setting);
    rules.choices = {1, 0, 1, "Update Most Recent Cost"};
    rules.openDatasets();
    Notes notes;
    ScopedMessages scope(notes);
    rules.GetDataFile();
    EXPECT_EQ(notes.notes, std::vector<std::string>{"Update Complete. There were 3 records updated."});
    EXPECT_EQ(rules.summary().counts.itemsCreated, 1);
    EXPECT_EQ(rules.summary().counts.supplierRowsCreated, 1);
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}), std::vector<std::string>{"itemcode=NEW-1 mostrecentcost=3"});
    EXPECT_EQ(rows("icsuppitms", {"itemcode", "supplier", "suppliersitemcode", "mostrecentprice"}),
              std::vector<std::string>{"itemcode=NEW-1 supplier=       123 suppliersitemcode=CAT-3 mostrecentprice=3"});
    EXPECT_EQ(log->committedLines,
              (std::vector<std::string>{"NEW-1  03/05/2004  New Price $1.00",
                                        "NEW-1  03/05/2004  New Price for Update Most Recent Cost $1.00",
                                        "       123    NEW-1  New Vendor Price $1.00",
                                        "NEW-1  03/05/2004  New Price for Update Most Recent Cost $2.00",
                                        "NEW-1  03/05/2004  New Price $2.00",
                                        "NEW-1  03/05/2004  New Price for Update Most Recent Cost $3.00",
                                        "NEW-1  03/05/2004  New Price $3.00"}));
    EXPECT_EQ(log->changes, (std::vector<std::string>{
                                "itmmastr NEW-1 created", "itmmastr NEW-1 mostrecentcost null -> 1",
                                "itmmastr NEW-1 datestamp null -> 2004-03-05", "icsuppitms NEW-1/       123 created",
                                "itmmastr NEW-1 mostrecentcost 1 -> 2", "icsuppitms NEW-1/       123 mostrecentprice 1 -> 2",
                                "icsuppitms NEW-1/       123 suppliersitemcode CAT-1 -> CAT-2",
                                "itmmastr NEW-1 mostrecentcost 2 -> 3", "icsuppitms NEW-1/       123 mostrecentprice 2 -> 3",
                                "icsuppitms NEW-1/       123 suppliersitemcode CAT-2 -> CAT-3"}));
}

// Four items whose host rows lie in the files in the reverse of catalog order, in one batch; one write
// is refused in the way each case names.
TEST_F(PushTest, AWriteRefusedInABatchKeepsTheWritesDoneBeforeItEachWithItsLineRecordAndCount)
{
    vendorLink("111111", "       123");
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        selection({{"UPC", "111111-0000" + n}, {"ListPrice", n}, {"Col1Price", n}, {"CatNum", "CAT-" + n}});
        link("111111-0000" + n, "EL-" + n);
    }
    for (int i = 4; i >= 1; --i) {
        item({{"itemcode", "EL-" + std::to_string(i)}, {"mostrecentcost", "0.5"}});
        supplierRow({{"itemcode", "EL-" + std::to_string(i)}, {"supplier", "       123"},
                     {"suppliersitemcode", "CAT-" + std::to_string(i)}, {"mostrecentprice", "0.5"}});
    }
    auto refuseFor = [](const char* itemcode) {
        return [itemcode](db::Field& field) {
            if (field.table().field("itemcode").asString() == itemcode)
                throw Error("The write is refused");
        };
    };
    struct Case {
        const char* name;
        db::Field* refused; // nullptr: nothing is refused
    };
    const Case cases[] = {
        {"nothing refused", nullptr},
        {"the item master refuses EL-2's datestamp", &dm->updateitems->field("datestamp")},
        {"the supplier items refuse EL-2's price", &dm->supplieritems->field("mostrecentprice")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log = std::make_unique<RecordedLog>();
        if (c.refused)
            c.refused->onValidate = refuseFor("EL-2");
        PushEnvironment setting = environment();
        setting.batchLength = std::chrono::hours(1);
        PricePush rules(*dm, setting);
        rules.choices = {1, 0, 2, "Update Most Recent Cost"};
        rules.openDatasets();
        Notes notes;
        ScopedMessages scope(notes);
        if (c.refused)
            EXPECT_THROW(rules.GetDataFile(), Error);
        else
            EXPECT_NO_THROW(rules.GetDataFile());
        if (c.refused)
            c.refused->onValidate = nullptr;

        // What stayed is what the lines and records say, and the lines read in catalog order.
        const std::vector<std::string> costs = rows("itmmastr", {"itemcode", "mostrecentcost"});
        const std::vector<std::string> prices = rows("icsuppitms", {"itemcode", "mostrecentprice"});
        std::vector<std::string> expectedLines, expectedChanges;
        int written = 0;
        for (int i = 1; i <= 4; ++i) {
            const std::string code = "EL-" + std::to_string(i), price = "$" + std::to_string(i) + ".00";
            if (std::find(costs.begin(), costs.end(), "itemcode=" + code + " mostrecentcost=" + std::to_string(i)) !=
                costs.end()) {
                ++written;
                expectedLines.push_back(code + "  03/05/2004  New Price for Update Most Recent Cost " + price);
                expectedChanges.push_back("itmmastr " + code + " mostrecentcost 0.5 -> " + std::to_string(i));
                expectedChanges.push_back("itmmastr " + code + " datestamp null -> 2004-03-05");
            } else {
                EXPECT_NE(std::find(costs.begin(), costs.end(), "itemcode=" + code + " mostrecentcost=0.5"), costs.end())
                    << code;
            }
            if (std::find(prices.begin(), prices.end(), "itemcode=" + code + " mostrecentprice=" + std::to_string(i)) !=
                prices.end()) {
                ++written;
                expectedLines.push_back(code + "  03/05/2004  New Price " + price);
                expectedChanges.push_back("icsuppitms " + code + "/       123 mostrecentprice 0.5 -> " + std::to_string(i));
            } else {
                EXPECT_NE(std::find(prices.begin(), prices.end(), "itemcode=" + code + " mostrecentprice=0.5"), prices.end())
                    << code;
            }
        }
        EXPECT_EQ(log->committedLines, expectedLines);
        EXPECT_EQ(log->changes, expectedChanges);
        EXPECT_TRUE(log->pending.empty());
        EXPECT_EQ(rules.summary().counts.costsWritten + rules.summary().counts.vendorPricesWritten, written);
        if (c.refused) {
            // The refused row keeps its value; the writes before the refused one stay.
            EXPECT_GT(written, 0);
            EXPECT_LT(written, 8);
        } else {
            EXPECT_EQ(written, 8);
        }
        // Put every row back for the next case.
        for (db::Table* rowsOf : {dm->updateitems.get(), dm->supplieritems.get()}) {
            db::Table all(dm->PTSDATA, rowsOf->tableName());
            all.open();
            for (; !all.eof(); all.next()) {
                all.edit();
                all.field(rowsOf == dm->updateitems.get() ? "mostrecentcost" : "mostrecentprice").setString("0.5");
                if (rowsOf == dm->updateitems.get())
                    all.field("datestamp").clear();
                all.post();
            }
        }
    }
}

// A post refused in the middle of a run (a field rule, another workstation holding the item master's
// write lock) must not leave its edit behind: the next preview or run would post it outside any
// batch, with no line and no record, and a row deleted meanwhile would make every refresh fail.
TEST_F(PushTest, ARefusedPostLeavesNoEditForALaterRunToPost)
{
    selection({{"UPC", "111111-00001"}, {"ListPrice", "1"}});
    link("111111-00001", "EL-1");
    item({{"itemcode", "EL-1"}, {"mostrecentcost", "0.5"}});
    db::Field& datestamp = dm->updateitems->field("datestamp");
    struct Case {
        const char* name;
        std::function<bool()> refuse; // false: this store cannot refuse that way
        std::function<void()> release;
    };
    sqlite3* writer = nullptr;
    auto holdWriteLock = [&] {
        auto* hostFile = dynamic_cast<db::DataFile*>(dm->PTSDATA.storeOf(dm->PTSDATA.dictionary().table("itmmastr")).get());
        if (!hostFile)
            return false;
        hostFile->connection().setBusyTimeout(50);
        EXPECT_EQ(sqlite3_open(hostFile->describe().c_str(), &writer), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        return true;
    };
    const Case cases[] = {
        {"a field rule refuses the datestamp",
         [&] {
             datestamp.onValidate = [](db::Field&) { throw Error("The datestamp is refused"); };
             return true;
         },
         [&] { datestamp.onValidate = nullptr; }},
        {"another connection holds the item master's write lock", holdWriteLock,
         [&] {
             sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
             sqlite3_close(writer);
             writer = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log = std::make_unique<RecordedLog>();
        if (!c.refuse())
            continue;
        std::unique_ptr<PricePush> rules = push(1, 0, 0);
        EXPECT_THROW(run(*rules), Error);
        c.release();
        EXPECT_EQ(dm->updateitems->state(), db::TableState::Browse);

        // The preview writes nothing.
        int previewed = 0;
        rules->previewEach([&](const TItmRec&, const LineChanges&) { ++previewed; });
        EXPECT_EQ(previewed, 1);
        EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost", "datestamp"}),
                  std::vector<std::string>{"itemcode=EL-1 mostrecentcost=0.5 datestamp="});
        // The next run writes the cost with its line and its record, the old value as the file held it.
        EXPECT_EQ(run(*rules), std::vector<std::string>{kOne});
        EXPECT_EQ(log->changes, (std::vector<std::string>{"itmmastr EL-1 mostrecentcost 0.5 -> 1",
                                                          "itmmastr EL-1 datestamp null -> 2004-03-05"}));
        db::Table other(dm->PTSDATA, "itmmastr");
        other.open();
        ASSERT_TRUE(other.locate("itemcode", "EL-1"));
        other.edit();
        other.field("mostrecentcost").setString("0.5");
        other.field("datestamp").clear();
        other.post();
    }

    // A row deleted behind a run whose post was refused leaves the later refreshes working.
    datestamp.onValidate = [](db::Field&) { throw Error("The datestamp is refused"); };
    EXPECT_THROW(run(*push(1, 0, 0)), Error);
    datestamp.onValidate = nullptr;
    {
        db::Table other(dm->PTSDATA, "itmmastr");
        other.open();
        ASSERT_TRUE(other.locate("itemcode", "EL-1"));
        other.deleteRow();
    }
    EXPECT_NO_THROW(dm->updateitems->refresh());
    EXPECT_NO_THROW(dm->supplieritems->refresh());
    EXPECT_TRUE(dm->updateitems->isEmpty());
}

} // namespace
} // namespace pond::pricepush::test

namespace pond::pricepush::test {
namespace {

// A trade file line with its fields at their columns (counted from 1).
std::string tradeLine(std::initializer_list<std::pair<int, std::string>> fields)
{
    // The line starts as blanks, so a field not given reads as blank. Columns count from 1 and
    // string positions from 0: a text of five characters at column 7 fills positions 6 to 10.
    std::string line(120, ' ');
    for (const auto& [column, text] : fields)
        line.replace(static_cast<size_t>(column - 1), text.size(), text);
    return line;
}

TEST_F(PushTest, AnUpdateRunRefreshesTheCatalogRowsAndPushesTheTradePrices)
{
    // Col2Price and PicRef hold values that the trade line does not supply, to show that a refresh
    // leaves them alone.
    selection({{"UPC", "111111-00001"}, {"ListPrice", "1"}, {"Col2Price", "7"}, {"PicRef", "42"}});
    link("111111-00001", "EL-1");
    link("222222-00002", "EL-2"); // no catalog row; its host item is missing too
    item({{"itemcode", "EL-1"}, {"mostrecentcost", "1"}});
    const std::string tradeFile = folder.path("System") + data::test::separator() + "TRADE.DAT";
    const std::string workingCopy = folder.path("System") + data::test::separator() + "PDTRADE.DAT";
    {
        // Binary mode writes the line ends just as given; text mode on Windows would add a second
        // carriage return.
        std::ofstream out(tradeFile, std::ios::binary);
        // The first line names the issue and is no item. The prices that follow are in hundredths:
        // 001250 becomes 12.5, 000999 becomes 9.99 and 000450 becomes 4.5.
        out << "UPDATE ISSUE 04-10\r\n"
            << tradeLine({{1, "111111"}, {7, "00001"}, {83, "001250"}, {91, "001100"}, {107, "000999"},
                          {115, "001500"}})
            << "\r\n"
            << tradeLine({{1, "222222"}, {7, "00002"}, {50, "ELBOW "}, {79, "C "}, {83, "000450"}}) << "\r\n";
    }
    // Both linked items count, including the one that has no catalog row.
    const std::vector<std::string> twoUpdated = {"Update Complete. There were 2 records updated."};
    EXPECT_EQ(run(*push(1, 0, 0, true)), twoUpdated);
    // Still a single row: the trade line for 222222-00002 updates the host but adds nothing to the
    // catalog selection.
    EXPECT_EQ(rows("TRImport", {"UPC", "ListPrice", "Col1Price", "Col2Price", "Col3Price", "Resale", "PicRef"}),
              std::vector<std::string>{"UPC=111111-00001 ListPrice=12.5 Col1Price=11 Col2Price=7 Col3Price=9.99 "
                                       "Resale=15 PicRef=42"});
    // A linked item missing from the item master is created as in a normal run: its description the
    // line's six characters as they stand, its unit read without the column's padding.
    EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost", "itemdescription", "defaultpouom"}),
              (std::vector<std::string>{"itemcode=EL-1 mostrecentcost=12.5 itemdescription= defaultpouom=",
                                        "itemcode=EL-2 mostrecentcost=4.5 itemdescription=ELBOW  defaultpouom=HUNDRED"}));

    // Without the trade file the working copy of the earlier run is processed again; without that
    // either, nothing is changed and the user is told.
    std::filesystem::remove(tradeFile);
    // The prices are the same as before, and the count is again 2 because it does not depend on a
    // value having changed.
    EXPECT_EQ(run(*push(1, 0, 0, true)), twoUpdated);
    std::filesystem::remove(workingCopy);
    // The earlier runs left a log behind; clearing it lets the null check below speak for this run
    // alone.
    log.reset();
    EXPECT_EQ(run(*push(1, 0, 0, true)),
              std::vector<std::string>{"An Item Update file \"Trade.DAT\" cannot be found"});
    EXPECT_EQ(log, nullptr);
}

// A trade price column holds digits only: a price in any other form is no number, flagged and left
// as it was in the catalog row, the cost, the vendor's price and the log; a negative one is flagged,
// and a run that leaves flagged changes out leaves its catalog row as it was too.
TEST_F(PushTest, TradePricesAreDigitsOnlyAndANegativeOneIsFlagged)
{
    struct Case {
        const char* listPrice;
        std::string catalogPrice, cost, vendorPrice; // after a run that writes flagged changes
        std::string flags;
    };
    const Case cases[] = {
        {"9e+012", "1", "5", "2", "price not a number"},
        {"9e+300", "1", "5", "2", "price not a number"},
        {"-01000", "-10", "-10", "-10", "negative price"},
        {"12 34", "1", "5", "2", "price not a number"},
        {" 1234", "12.34", "12.34", "12.34", ""},
        {"001234", "12.34", "12.34", "12.34", ""},
    };
    vendorLink("111111", "ABC");
    std::ofstream out(folder.path("System") + data::test::separator() + "TRADE.DAT", std::ios::binary);
    out << "UPDATE ISSUE 04-10\r\n";
    int n = 0;
    for (const Case& c : cases) {
        const std::string code = std::to_string(++n), upc = "111111-0000" + code;
        selection({{"UPC", upc}, {"ListPrice", "1"}});
        link(upc, "EL-" + code);
        item({{"itemcode", "EL-" + code}, {"mostrecentcost", "5"}});
        supplierRow({{"itemcode", "EL-" + code}, {"supplier", "ABC"}, {"mostrecentprice", "2"}});
        out << tradeLine({{1, "111111"}, {7, "0000" + code}, {33, "CAT-" + code}, {83, c.listPrice}}) << "\r\n";
    }
    out.close();
    auto catalogPrices = [&] { return rows("TRImport", {"ListPrice"}); };
    auto costs = [&] { return rows("itmmastr", {"mostrecentcost"}); };
    auto vendorPrices = [&] { return rows("icsuppitms", {"mostrecentprice"}); };

    std::vector<std::string> flags;
    std::unique_ptr<PricePush> cautious = push(1, 0, 1, true);
    cautious->choices.flagPercent = 1000; // no move beyond a threshold
    cautious->previewEach([&](const TItmRec&, const LineChanges& line) { flags.push_back(flagText(line.flags())); });
    ASSERT_EQ(flags.size(), std::size(cases));

    // Left out: every flagged line keeps its catalog row, its cost and its vendor's price.
    cautious->choices.leaveOutFlagged = true;
    run(*cautious);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.listPrice);
        EXPECT_EQ(flags[i], c.flags);
        const bool written = c.flags.empty();
        EXPECT_EQ(catalogPrices()[i], "ListPrice=" + (written ? c.catalogPrice : "1"));
        EXPECT_EQ(costs()[i], "mostrecentcost=" + (written ? c.cost : "5"));
        EXPECT_EQ(vendorPrices()[i], "mostrecentprice=" + (written ? c.vendorPrice : "2"));
    }
    EXPECT_EQ(cautious->summary().counts.leftOutFlagged, 4);

    run(*push(1, 0, 1, true));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.listPrice);
        EXPECT_EQ(catalogPrices()[i], "ListPrice=" + c.catalogPrice);
        EXPECT_EQ(costs()[i], "mostrecentcost=" + c.cost);
        EXPECT_EQ(vendorPrices()[i], "mostrecentprice=" + c.vendorPrice);
    }
    for (const std::string& line : log->committedLines)
        EXPECT_EQ(line.find("90000000000"), std::string::npos) << line;
}

// The catalog numbers of a trade line are padded to their column: the supplier row keeps its number
// without the blanks, so an item auto-reconcile still finds the item by it.
TEST_F(PushTest, AnUpdateRunOverPaddedCatalogNumbersLeavesThemFindable)
{
    selection({{"UPC", "111111-00001"}, {"ListPrice", "1"}, {"CatNum", "CAT-1"}});
    selection({{"UPC", "111111-00002"}, {"ListPrice", "1"}, {"CatNum", "CAT-2"}});
    link("111111-00001", "EL-1");
    link("111111-00002", "EL-2");
    item({{"itemcode", "EL-1"}, {"mostrecentcost", "1"}});
    vendorLink("111111", "ABC");
    supplierRow({{"itemcode", "EL-1"}, {"supplier", "ABC"}, {"suppliersitemcode", "CAT-1"}, {"mostrecentprice", "1"}});
    {
        std::ofstream out(folder.path("System") + data::test::separator() + "TRADE.DAT", std::ios::binary);
        out << "UPDATE ISSUE 04-10\r\n"
            << tradeLine({{1, "111111"}, {7, "00001"}, {33, "CAT-1"}, {83, "001250"}}) << "\r\n"
            << tradeLine({{1, "111111"}, {7, "00002"}, {33, "CAT-2"}, {83, "000450"}}) << "\r\n";
    }
    std::unique_ptr<PricePush> rules = push(1, 0, 1, true);
    std::vector<std::string> catalogChanges;
    rules->previewEach([&](const TItmRec&, const LineChanges& line) {
        for (const FieldChange& change : line.changes)
            if (std::string(change.field) == "suppliersitemcode")
                catalogChanges.push_back(line.itemcode + " '" + change.oldText + "' -> '" + change.newText + "'");
    });
    EXPECT_EQ(catalogChanges, std::vector<std::string>{"EL-2 '' -> 'CAT-2'"});
    run(*rules);
    EXPECT_EQ(rows("icsuppitms", {"itemcode", "suppliersitemcode", "mostrecentprice"}),
              (std::vector<std::string>{"itemcode=EL-1 suppliersitemcode=CAT-1 mostrecentprice=12.5",
                                        "itemcode=EL-2 suppliersitemcode=CAT-2 mostrecentprice=4.5"}));
    for (const std::string& change : log->changes)
        EXPECT_EQ(change.find("suppliersitemcode"), std::string::npos) << change;

    // Unlinked again, both items are found by their catalog numbers at the manufacturer's vendor.
    data::addok = true;
    for (const char* upc : {"111111-00001", "111111-00002"}) {
        dm->katlex->setKey();
        dm->katlex->field("katlexcode").setString(upc);
        ASSERT_TRUE(dm->katlex->gotoKey());
        dm->katlex->edit();
        dm->katlex->field("itemcode").clear();
        dm->katlex->field("altcode1").setString(upc == std::string("111111-00001") ? "CAT-1" : "CAT-2");
        dm->katlex->post();
    }
    data::addok = false;
    links::NoFeedback feedback;
    links::ItemLinkRuns(*dm, feedback).autoreconcile();
    EXPECT_EQ(rows("KATLEX", {"katlexcode", "itemcode"}),
              (std::vector<std::string>{"katlexcode=111111-00001 itemcode=EL-1", "katlexcode=111111-00002 itemcode=EL-2"}));
}

// The host's rows commit before the private store's: when the store's commit then fails (another
// workstation holds it, the disk is full), the host rows stay changed, so their lines must stay too.
TEST_F(PushTest, AStoreCommitThatFailsAfterTheHostCommitKeepsTheHostChangesLines)
{
    selection({{"UPC", "111111-00001"}, {"ListPrice", "1"}});
    link("111111-00001", "EL-1");
    item({{"itemcode", "EL-1"}, {"mostrecentcost", "1"}});
    {
        // The trade price 12.50 differs from both the old cost and the old list price, so finding
        // it in the host shows that the host's commit went through.
        std::ofstream out(folder.path("System") + data::test::separator() + "TRADE.DAT", std::ios::binary);
        out << "UPDATE ISSUE 04-10\r\n" << tradeLine({{1, "111111"}, {7, "00001"}, {83, "001250"}}) << "\r\n";
    }
    // A reader of the private store that does not let go: the update run's rows in it cannot commit.
    auto* storeFile = dynamic_cast<db::DataFile*>(dm->ptrdata.storeOf(dm->ptrdata.dictionary().table("TRImport")).get());
    // The lock used below exists only for a store kept in a SQLite file; with another kind of
    // store the test is skipped.
    if (!storeFile)
        GTEST_SKIP() << "a reader holding the store's file is how a SQLite file refuses a commit";
    // A short wait of 50 milliseconds lets the blocked commit give up soon instead of holding up
    // the test.
    storeFile->connection().setBusyTimeout(50);
    sqlite3* reader = nullptr;
    const std::string store = folder.path("PVData") + data::test::separator() + "TRData" + data::test::separator();
    ASSERT_EQ(sqlite3_open((store + "trdata.sqlite").c_str(), &reader), SQLITE_OK);
    // BEGIN alone takes no lock. The SELECT takes the shared one, and the open transaction keeps
    // it, so a writer using a rollback journal cannot get the exclusive lock its commit needs.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM TRImport;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::unique_ptr<PricePush> rules = push(1, 0, 0, true);
    // The store's failure must reach the caller as an error even though the host's part of the
    // work has succeeded.
    EXPECT_THROW(run(*rules), Error);
    // The reader lets go before the results are read, so the checks below do not run against its
    // lock.
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    EXPECT_EQ(rows("itmmastr", {"mostrecentcost"}), std::vector<std::string>{"mostrecentcost=12.5"});
    // The line must be among the committed ones, not dropped with the failed store commit;
    // otherwise the host would hold a cost of 12.5 that no log line explains.
    EXPECT_EQ(log->committedLines,
              std::vector<std::string>{"EL-1  03/05/2004  New Price for Update Most Recent Cost $12.50"});
}

// Another workstation reading one host file keeps a batch's commit from it: the batch's rows in the
// other host file are not kept either, so nothing changed has no line, and the refused batch is
// committed once, not again on the way out.
TEST_F(PushTest, ABatchRefusedByOneHostFileKeepsNothingInAnyAndIsCommittedOnce)
{
    for (int i = 1; i <= 2; ++i) {
        const std::string n = std::to_string(i);
        selection({{"UPC", "111111-0000" + n}, {"ListPrice", "1" + n}, {"Col2Price", "2" + n}});
        link("111111-0000" + n, "EL-" + n);
        item({{"itemcode", "EL-" + n}, {"mostrecentcost", "1"}});
        supplierRow({{"itemcode", "EL-" + n}, {"supplier", "       123"}, {"mostrecentprice", "2"}});
    }
    vendorLink("111111", "       123");
    const std::vector<std::string> costsBefore = rows("itmmastr", {"itemcode", "mostrecentcost"});
    const std::vector<std::string> pricesBefore = rows("icsuppitms", {"itemcode", "mostrecentprice"});
    for (const char* heldTable : {"icsuppitms", "itmmastr"}) {
        SCOPED_TRACE(heldTable);
        auto* held = dynamic_cast<db::DataFile*>(dm->PTSDATA.storeOf(dm->PTSDATA.dictionary().table(heldTable)).get());
        if (!held)
            GTEST_SKIP() << "a reader holding a host file is how a SQLite file refuses a commit";
        held->connection().setBusyTimeout(50);
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(held->describe().c_str(), &reader), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, ("BEGIN; SELECT count(*) FROM " + std::string(heldTable)).c_str(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        log = std::make_unique<RecordedLog>();
        PushEnvironment setting = environment();
        setting.batchLength = std::chrono::milliseconds(0); // a commit after every item
        PricePush rules(*dm, setting);
        rules.choices = {1, 0, 3, "Update Most Recent Cost"};
        rules.openDatasets();
        try {
            run(rules);
            ADD_FAILURE() << "the run ended without an error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("in use by another program"), std::string::npos) << e.what();
        }
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        held->connection().setBusyTimeout(10000);

        EXPECT_EQ(rows("itmmastr", {"itemcode", "mostrecentcost"}), costsBefore);
        EXPECT_EQ(rows("icsuppitms", {"itemcode", "mostrecentprice"}), pricesBefore);
        EXPECT_TRUE(log->committedLines.empty());
        EXPECT_TRUE(log->changes.empty());
        EXPECT_EQ(log->commits, 1);
        EXPECT_EQ(rules.summary().counts.costsWritten, 0);
    }
}

} // namespace
} // namespace pond::pricepush::test
