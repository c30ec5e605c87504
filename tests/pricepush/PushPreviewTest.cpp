// The preview of a push against the run itself: what the preview lists is what the run then writes,
// the flags it raises, and the run that leaves flagged lines out.
#include "PushFixture.h"
#include "pricepush/preview/PushPreview.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace pond::pricepush::test {
namespace {

class PreviewTest : public PushTest {
protected:
    // The host's price fields as "table|item|field" -> text, supplier rows of every vendor.
    std::map<std::string, std::string> hostState()
    {
        std::map<std::string, std::string> state;
        auto read = [&](const std::string& tableName, const std::vector<std::string>& fields, bool bySupplier) {
            db::Table table(dm->PTSDATA, tableName);
            table.open();
            for (; !table.eof(); table.next()) {
                std::string key = tableName + "|" + table.field("itemcode").asString();
                if (bySupplier)
                    key += "@" + table.field("supplier").asString();
                for (const std::string& name : fields)
                    state[key + "|" + name] = table.field(name).asString();
            }
        };
        read("itmmastr", {"itemcode", "mostrecentcost", "m1", "m2", "d1", "d2"}, false);
        read("icsuppitms", {"mostrecentprice", "suppliersitemcode"}, true);
        return state;
    }

    // What a run changed: "table|item|field=new", numbers read back as numbers.
    static std::multiset<std::string> difference(const std::map<std::string, std::string>& before,
                                                 const std::map<std::string, std::string>& after)
    {
        std::multiset<std::string> changed;
        for (const auto& [key, value] : after) {
            auto old = before.find(key);
            if ((old == before.end() && !value.empty()) || (old != before.end() && old->second != value)) {
                std::string shown = key.substr(0, key.find('@')); // the supplier is the linked vendor's
                if (key.find('@') != std::string::npos)
                    shown += key.substr(key.rfind('|'));
                changed.insert(shown + "=" + normalised(value));
            }
        }
        return changed;
    }

    // What the preview says the run will write, in the same form.
    static std::multiset<std::string> expected(const ChangeList& list)
    {
        std::multiset<std::string> writes;
        for (std::size_t row = 0; row < list.size(); ++row) {
            const std::string oldValue = list.text(row, PreviewColumn::Old), newValue = list.text(row, PreviewColumn::New);
            if (!list.writes(row) || normalised(oldValue) == normalised(newValue))
                continue;
            writes.insert(list.text(row, PreviewColumn::StoredTable) + "|" + list.text(row, PreviewColumn::Item) + "|" +
                          list.text(row, PreviewColumn::StoredField) + "=" + normalised(newValue));
        }
        return writes;
    }

    static std::string normalised(const std::string& text)
    {
        if (std::optional<double> number = priceValue(text, '.'))
            return generalNumber(*number, '.');
        return text;
    }

    // The selection rows of the push's edge cases, with their links, host items and supplier rows.
    void edgeCases()
    {
        itemClass("AAA");
        vendorLink("111111", "       123");
        vendorLink("333333", ""); // a manufacturer linked to no vendor
        // linked, an existing item and supplier row, the catalog number already the supplier's
        selection({{"UPC", "111111-00001"}, {"ListPrice", "12.5"}, {"Col1Price", "11"}, {"Col2Price", "10.25"},
                   {"Col3Price", "9"}, {"CatNum", "CAT-1"}, {"UOM", "E"}});
        link("111111-00001", "EL-1");
        item({{"itemcode", "EL-1"}, {"mostrecentcost", "10"}, {"m1", "5"}, {"d2", "1"}, {"defaultpouom", "EACH"}});
        supplierRow({{"itemcode", "EL-1"}, {"supplier", "       123"}, {"suppliersitemcode", "CAT-1"},
                     {"mostrecentprice", "8"}});
        supplierRow({{"itemcode", "EL-1"}, {"supplier", "OTHER"}, {"mostrecentprice", "3"}});
        // no link; a link to an empty code
        selection({{"UPC", "111111-00002"}, {"ListPrice", "2"}});
        selection({{"UPC", "111111-00003"}, {"ListPrice", "3"}});
        link("111111-00003", "");
        // a link stored in lower case to an item to create, with a long catalog number
        selection({{"UPC", "AB1234-00007"}, {"Desc", "BOX 4IN"}, {"UOM", "C"}, {"ListPrice", "3.5"},
                   {"Col2Price", "3.25"}, {"CatNum", "B-4-1234567890AB"}});
        link("ab1234-00007", "NEW-1");
        vendorLink("AB1234", "ABC");
        // prices that are no numbers, on an existing item with a supplier row whose number differs
        selection({{"UPC", "111111-00004"}, {"Col1Price", "4"}, {"CatNum", "CAT-4"}});
        link("111111-00004", "EL-4");
        item({{"itemcode", "EL-4"}, {"mostrecentcost", "7"}, {"defaultpouom", "HUNDRED"}});
        supplierRow({{"itemcode", "EL-4"}, {"supplier", "       123"}, {"suppliersitemcode", "OLD-4"},
                     {"mostrecentprice", "6"}});
        // an existing item without a supplier row
        selection({{"UPC", "111111-00005"}, {"ListPrice", "20"}, {"Col3Price", "30"}, {"CatNum", "CAT-5"}});
        link("111111-00005", "EL-5");
        item({{"itemcode", "EL-5"}, {"m2", "40"}});
        // a manufacturer with a link to no vendor
        selection({{"UPC", "333333-00001"}, {"ListPrice", "1.5"}, {"CatNum", "X"}});
        link("333333-00001", "EL-6");
        item({{"itemcode", "EL-6"}, {"mostrecentcost", "1.5"}});
    }
};

TEST_F(PreviewTest, ThePreviewListsExactlyWhatTheRunThenWrites)
{
    edgeCases();
    struct Case {
        int updateRG, itemPrice, vendorPrice;
    };
    // Each cost field and each vendor price column, with each item price once.
    const Case cases[] = {{1, 0, 3}, {2, 1, 1}, {3, 2, 2}, {4, 3, 4}, {5, 0, 0}, {0, 0, 1}, {1, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.updateRG << "/" << c.itemPrice << "/" << c.vendorPrice);
        const std::map<std::string, std::string> before = hostState();
        auto rules = push(c.updateRG, c.itemPrice, c.vendorPrice);
        log.reset();
        const ChangeList list = previewPush(*rules);
        // Nothing was written or logged by the preview.
        EXPECT_EQ(hostState(), before);
        EXPECT_EQ(log, nullptr);
        EXPECT_EQ(list.lines(), 7u);
        // The counts the question before the run gives, by the same look-ups.
        const RunCounts planned = rules->plan();
        EXPECT_EQ(log, nullptr);

        auto ran = push(c.updateRG, c.itemPrice, c.vendorPrice);
        run(*ran);
        EXPECT_EQ(difference(before, hostState()), expected(list));
        EXPECT_EQ(ran->summary().counts, planned) << summaryText(ran->summary());
    }
}

TEST_F(PreviewTest, RowsAndFlagsOfTheEdgeCases)
{
    edgeCases();
    auto rules = push(1, 0, 3);
    const ChangeList list = previewPush(*rules);
    // The stored names of the table and the field, for short.
    using C = PreviewColumn;
    const C columns[] = {C::Item, C::Catalog, C::StoredTable, C::StoredField, C::Old, C::New, C::Percent, C::Flags};
    std::vector<std::string> shown;
    for (std::uint32_t row : list.select(0)) {
        std::string line;
        for (C column : columns)
            line += (line.empty() && column == C::Item ? "" : ",") + list.text(row, column);
        shown.push_back(line);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "EL-1,111111-00001,itmmastr,mostrecentcost,10,12.5,+25.0,",
                         "EL-1,111111-00001,icsuppitms,mostrecentprice,8,10.25,+28.1,change beyond threshold",
                         ",111111-00002,,,,,,no item link",
                         ",111111-00003,,,,,,no item link",
                         "EL-4,111111-00004,itmmastr,mostrecentcost,7,7,,price not a number",
                         "EL-4,111111-00004,icsuppitms,mostrecentprice,6,6,,price not a number",
                         "EL-4,111111-00004,icsuppitms,suppliersitemcode,OLD-4,CAT-4,,",
                         "EL-5,111111-00005,itmmastr,mostrecentcost,,20,,",
                         "EL-5,111111-00005,icsuppitms,mostrecentprice,,,,price not a number; supplier row created",
                         "EL-5,111111-00005,icsuppitms,suppliersitemcode,,CAT-5,,supplier row created",
                         "EL-6,333333-00001,icsuppitms,mostrecentprice,,,,no vendor link",
                         "NEW-1,AB1234-00007,itmmastr,itemcode,,NEW-1,,item created",
                         "NEW-1,AB1234-00007,itmmastr,mostrecentcost,,3.5,,",
                         "NEW-1,AB1234-00007,icsuppitms,mostrecentprice,,3.25,,supplier row created",
                         "NEW-1,AB1234-00007,icsuppitms,suppliersitemcode,,B-4-1234567890A,,supplier row created",
                     }));
    // EL-6's cost would stay as it is: no change, listed only among the unchanged.
    const std::vector<std::uint32_t> unchanged = list.select(0, true);
    ASSERT_EQ(unchanged.size(), 1u);
    EXPECT_EQ(list.text(unchanged[0], PreviewColumn::Item) + " " + list.text(unchanged[0], PreviewColumn::Old) + " " +
                  list.text(unchanged[0], PreviewColumn::New),
              "EL-6 1.5 1.5");
    EXPECT_EQ(list.changeRows(), shown.size());
    EXPECT_EQ(list.unchangedRows(), 1u);
    // The totals: changes, the item and the supplier rows created, the flagged rows among the changes.
    const PreviewTotals totals = list.totals();
    EXPECT_EQ(std::vector<std::size_t>({totals.changes, totals.itemsCreated, totals.supplierRowsCreated, totals.flagged}),
              std::vector<std::size_t>({15, 1, 2, 11}));
}

// The list and the CSV name the tables and fields as a user reads them; the CSV keeps the stored
// names in columns of their own.
TEST(PreviewNames, PlainNamesBesideTheStoredOnes)
{
    const std::pair<const char*, const char*> fields[] = {
        {"itemcode", "Item code"},          {"mostrecentcost", "Most recent cost"},
        {"m1", "User field 3"},             {"d2", "User field 6"},
        {"mostrecentprice", "Vendor's most recent price"}, {"suppliersitemcode", "Supplier's item code"},
        {"other", "other"}};
    for (const auto& [stored, plain] : fields)
        EXPECT_EQ(plainFieldName(stored), plain);
    EXPECT_EQ(plainTableName(ChangeTable::Items), "Item master");
    EXPECT_EQ(plainTableName(ChangeTable::Suppliers), "Supplier items");

    ChangeList list;
    LineChanges line;
    line.catalogCode = "111111-00001";
    line.itemcode = "EL-1";
    FieldChange change;
    change.table = ChangeTable::Suppliers;
    change.field = "suppliersitemcode";
    change.isText = true;
    change.oldText = "OLD";
    change.newText = "NEW";
    line.changes.push_back(change);
    list.add(line);
    std::ostringstream csv;
    list.writeCsv(list.select(0), csv);
    EXPECT_EQ(csv.str(), "Item code,Catalog code,Table,Field,Old value,New value,Change %,Flags,Stored table,Stored field\r\n"
                         "EL-1,111111-00001,Supplier items,Supplier's item code,OLD,NEW,,,icsuppitms,suppliersitemcode\r\n");
}

// Half the lines would write the values their fields hold already: they are no change. The preview
// lists only the others, the question's counts and the run's leave them out, the run writes and logs
// none of their fields (the datestamp included), and the completion note counts every linked item.
TEST_F(PreviewTest, LinesWhoseNewValuesEqualTheOldAreNoChange)
{
    vendorLink("111111", "       123");
    struct Line {
        const char* code;
        const char* oldCost;
        const char* oldPrice;
        const char* oldNumber;
    };
    // Each line's catalog prices: list 5, column 1 4; catalog number CAT.
    const Line lines[] = {{"SAME-1", "5", "4", "CAT"}, {"MOVE-2", "6", "4", "CAT"},
                          {"SAME-3", "5", "4", "CAT"}, {"MOVE-4", "5", "3", "OLD"}};
    int number = 0;
    for (const Line& line : lines) {
        char upc[16];
        std::snprintf(upc, sizeof upc, "111111-%05d", ++number);
        selection({{"UPC", upc}, {"ListPrice", "5"}, {"Col1Price", "4"}, {"CatNum", "CAT"}});
        link(upc, line.code);
        item({{"itemcode", line.code}, {"mostrecentcost", line.oldCost}, {"datestamp", "02/03/2001"}});
        supplierRow({{"itemcode", line.code}, {"supplier", "       123"}, {"mostrecentprice", line.oldPrice},
                     {"suppliersitemcode", line.oldNumber}});
    }
    auto rules = push(1, 0, 2); // the cost from the list price, the vendor's from column 1

    const ChangeList list = previewPush(*rules);
    std::vector<std::string> listed, unchanged;
    for (std::uint32_t row : list.select(0))
        listed.push_back(list.text(row, PreviewColumn::Item) + " " + list.text(row, PreviewColumn::StoredField));
    for (std::uint32_t row : list.select(0, true))
        unchanged.push_back(list.text(row, PreviewColumn::Item) + " " + list.text(row, PreviewColumn::StoredField));
    EXPECT_EQ(listed, (std::vector<std::string>{"MOVE-2 mostrecentcost", "MOVE-4 mostrecentprice",
                                                "MOVE-4 suppliersitemcode"}));
    EXPECT_EQ(unchanged, (std::vector<std::string>{"SAME-1 mostrecentcost", "SAME-1 mostrecentprice",
                                                   "MOVE-2 mostrecentprice", "SAME-3 mostrecentcost",
                                                   "SAME-3 mostrecentprice", "MOVE-4 mostrecentcost"}));

    const RunCounts planned = rules->plan();
    EXPECT_EQ(plannedChangesText(planned),
              "1 cost and 1 vendor price will change, 0 items and 0 supplier rows will be created.");
    EXPECT_EQ(run(*rules), std::vector<std::string>{"Update Complete. There were 4 records updated."});
    EXPECT_EQ(rules->summary().counts, planned);
    EXPECT_EQ(rules->summary().counts.unchanged, 2);
    EXPECT_NE(summaryText(rules->summary()).find("\r\nItems unchanged: 2\r\n"), std::string::npos);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->changes, (std::vector<std::string>{"itmmastr MOVE-2 mostrecentcost 6 -> 5",
                                                      "itmmastr MOVE-2 datestamp 2001-02-03 -> 2004-03-05",
                                                      "icsuppitms MOVE-4/       123 mostrecentprice 3 -> 4",
                                                      "icsuppitms MOVE-4/       123 suppliersitemcode OLD -> CAT"}));
    EXPECT_EQ(log->committedLines, (std::vector<std::string>{"MOVE-2  03/05/2004  New Price for Update Most Recent Cost $5.00",
                                                             "MOVE-4  03/05/2004  New Price $4.00"}));
    EXPECT_EQ(rows("itmmastr", {"itemcode", "datestamp"}),
              (std::vector<std::string>{"itemcode=MOVE-2 datestamp=03/05/2004", "itemcode=MOVE-4 datestamp=02/03/2001",
                                        "itemcode=SAME-1 datestamp=02/03/2001", "itemcode=SAME-3 datestamp=02/03/2001"}));

    // One of each reads in the singular.
    RunCounts one;
    one.costsWritten = one.vendorPricesWritten = one.itemsCreated = one.supplierRowsCreated = 1;
    EXPECT_EQ(plannedChangesText(one), "1 cost and 1 vendor price will change, 1 item and 1 supplier row will be created.");
}

TEST_F(PreviewTest, UnitMismatchAndThresholdFlags)
{
    struct Case {
        const char* hostUnit;
        const char* catalogUnit;
        const char* oldCost;
        const char* newCost;
        double threshold;
        std::uint16_t flags; // of the cost row and the vendor price row alike
    };
    const Case cases[] = {
        {"EACH", "E", "10", "12", 25, 0},
        {"EACH", "C", "10", "12", 25, UnitMismatch}, // the hundredfold error
        {"HUNDRED", "C", "10", "12", 25, 0},
        {"hundred ", "C", "10", "12", 25, 0},
        {"THOUSAND", "E", "10", "12", 25, UnitMismatch},
        {"BOX", "C", "10", "12", 25, 0}, // units the catalog's do not stand for are not compared
        {"EACH", "X", "10", "12", 25, 0},
        {"", "E", "10", "12", 25, 0},
        {"EACH", "E", "10", "12.5", 25, 0}, // exactly the threshold
        {"EACH", "E", "10", "12.51", 25, BeyondThreshold},
        {"EACH", "E", "10", "7.4", 25, BeyondThreshold},
        {"EACH", "E", "10", "1000", 25, BeyondThreshold},
        {"EACH", "E", "-10", "-13", 25, BeyondThreshold | NegativePrice},
        {"EACH", "E", "0", "5", 25, 0}, // no per cent of nothing
        {"EACH", "E", "", "5", 25, 0},
        {"EACH", "E", "10", "11.5", 10, BeyondThreshold},
        {"EACH", "C", "10", "30", 25, UnitMismatch | BeyondThreshold},
    };
    vendorLink("111111", "       123");
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hostUnit << "/" << c.catalogUnit << " " << c.oldCost << "->" << c.newCost);
        char upc[16], itemcode[16];
        std::snprintf(upc, sizeof upc, "111111-%05d", ++number);
        std::snprintf(itemcode, sizeof itemcode, "EL-%d", number);
        selection({{"UPC", upc}, {"ListPrice", c.newCost}, {"UOM", c.catalogUnit}});
        link(upc, itemcode);
        item({{"itemcode", itemcode}, {"mostrecentcost", c.oldCost}, {"defaultpouom", c.hostUnit}});
        supplierRow({{"itemcode", itemcode}, {"supplier", "       123"}, {"mostrecentprice", c.oldCost}});
        auto rules = push(1, 0, 1);
        rules->choices.flagPercent = c.threshold;
        const ChangeList list = previewPush(*rules);
        std::vector<std::uint16_t> flags;
        for (std::size_t row = 0; row < list.size(); ++row)
            if (list.text(row, PreviewColumn::Catalog) == upc && list.text(row, PreviewColumn::StoredField) != "suppliersitemcode")
                flags.push_back(list.flags(row));
        // The cost and the vendor's price alike.
        EXPECT_EQ(flags, (std::vector<std::uint16_t>{c.flags, c.flags}));
    }
}

TEST_F(PreviewTest, LeavingOutFlaggedChangesSkipsTheirWholeLineAndCountsIt)
{
    edgeCases();
    const std::map<std::string, std::string> before = hostState();
    auto rules = push(1, 0, 3);
    rules->choices.leaveOutFlagged = true;
    rules->choices.flagPercent = 50; // EL-1's vendor price moves by 28.1 per cent
    std::multiset<std::string> unflagged;
    {
        // What the preview shows without flags is what this run writes.
        ChangeList clean;
        auto again = push(1, 0, 3);
        again->choices.flagPercent = 50;
        again->previewEach([&](const TItmRec&, const LineChanges& line) {
            if (!(line.flags() & kLeaveOutFlags))
                clean.add(line);
        });
        unflagged = expected(clean);
    }
    EXPECT_EQ(run(*rules), std::vector<std::string>{"Update Complete. There were 1 records updated.\n"
                                                    "4 items with flagged changes were left out."});
    EXPECT_EQ(rules->summary().counts.leftOutFlagged, 4);
    EXPECT_EQ(difference(before, hostState()), unflagged);
    EXPECT_EQ(unflagged, (std::multiset<std::string>{"icsuppitms|EL-1|mostrecentprice=10.25",
                                                     "itmmastr|EL-1|mostrecentcost=12.5"}));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->committedLines.size(), 2u);

    // With the option off the same choices change every line as before.
    rules->choices.leaveOutFlagged = false;
    EXPECT_EQ(run(*rules), std::vector<std::string>{"Update Complete. There were 5 records updated.\n"
                                                    "3 prices were not numbers and were left as they were."});
    EXPECT_EQ(rules->summary().counts.leftOutFlagged, 0);
}

// Another writer's change to one host field, between a preview and the run.
void changeHostField(db::Database& host, const std::string& tableName, const std::string& itemcode,
                     const std::string& supplier, const std::string& field, const std::string& value)
{
    db::Table table(host, tableName);
    table.open();
    for (; !table.eof(); table.next()) {
        if (table.field("itemcode").asString() != itemcode ||
            (!supplier.empty() && table.field("supplier").asString() != supplier))
            continue;
        table.edit();
        table.field(field).setString(value);
        table.post();
        return;
    }
    FAIL() << "no row " << itemcode;
}

TEST_F(PreviewTest, ARunOfTheLinesKeptWritesOnlyThemAndLeavesFieldsThatMovedSinceThePreview)
{
    edgeCases();
    const std::map<std::string, std::string> before = hostState();
    // The user leaves two lines out: EL-4's and the item to create.
    const std::set<std::string> leftOut = {"111111-00004", "AB1234-00007"};
    KeptLines kept;
    ChangeList keptList;
    auto preview = push(1, 0, 3);
    preview->previewEach([&](const TItmRec& record, const LineChanges& line) {
        if (leftOut.count(preview->lineKey(record)))
            return;
        kept.emplace(preview->lineKey(record), ShownLine::of(line));
        keptList.add(line);
    });
    ASSERT_EQ(kept.size(), 5u);

    auto rules = push(1, 0, 3);
    rules->keptLines = kept;
    run(*rules);
    EXPECT_EQ(difference(before, hostState()), expected(keptList));
    ASSERT_NE(log, nullptr);
    for (const std::string& line : log->committedLines)
        EXPECT_TRUE(line.find("EL-4") == std::string::npos && line.find("NEW-1") == std::string::npos) << line;
    for (const std::string& change : log->changes)
        EXPECT_TRUE(change.find("EL-4") == std::string::npos && change.find("NEW-1") == std::string::npos) << change;
    EXPECT_FALSE(log->changes.empty());
    EXPECT_EQ(rules->summary().counts.itemsVisited, 5);
    EXPECT_EQ(rules->summary().counts.itemsCreated, 0);
}

TEST_F(PreviewTest, AFieldAnotherWriterChangedSinceThePreviewIsLeftAndNamed)
{
    edgeCases();
    KeptLines kept;
    auto preview = push(1, 0, 4);
    preview->previewEach(
        [&](const TItmRec& record, const LineChanges& line) { kept.emplace(preview->lineKey(record), ShownLine::of(line)); });
    // Meanwhile: EL-1's cost and EL-4's supplier code change, and EL-5 gets the supplier row the
    // preview would have created, and the item NEW-1 the preview would have created is there.
    item({{"itemcode", "NEW-1"}, {"mostrecentcost", "5"}});
    changeHostField(dm->PTSDATA, "itmmastr", "EL-1", "", "mostrecentcost", "99");
    changeHostField(dm->PTSDATA, "icsuppitms", "EL-4", "       123", "suppliersitemcode", "MINE-4");
    supplierRow({{"itemcode", "EL-5"}, {"supplier", "       123"}, {"mostrecentprice", "77"}});
    const std::map<std::string, std::string> before = hostState();

    auto rules = push(1, 0, 4);
    rules->keptLines = kept;
    const std::vector<std::string> notes = run(*rules);
    const std::map<std::string, std::string> after = hostState();
    EXPECT_EQ(after.at("itmmastr|EL-1|mostrecentcost"), "99");
    EXPECT_EQ(after.at("icsuppitms|EL-4@       123|suppliersitemcode"), "MINE-4");
    EXPECT_EQ(after.at("icsuppitms|EL-5@       123|mostrecentprice"), "77");
    // The fields that stood as the preview showed them are written.
    EXPECT_EQ(normalised(after.at("icsuppitms|EL-1@       123|mostrecentprice")), "9");
    EXPECT_EQ(normalised(after.at("itmmastr|EL-5|mostrecentcost")), "20");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("4 fields changed since the preview and were left as they were: EL-1: Most recent cost, "
                            "EL-4: Supplier's item code, EL-5: Vendor's most recent price, NEW-1: the item"),
              std::string::npos)
        << notes[0];
    EXPECT_EQ(rules->changedSincePreview().size(), 4u);
    EXPECT_EQ(normalised(after.at("itmmastr|NEW-1|mostrecentcost")), "5");
    for (const std::string& change : log->changes)
        EXPECT_TRUE(change.find("EL-1 mostrecentcost") == std::string::npos &&
                    change.find("suppliersitemcode") == std::string::npos && change.find("EL-5/") == std::string::npos)
            << change;

    // A run of every line again, without a preview, writes them.
    auto plain = push(1, 0, 4);
    run(*plain);
    EXPECT_EQ(normalised(hostState().at("itmmastr|EL-1|mostrecentcost")), "12.5");
    EXPECT_TRUE(plain->changedSincePreview().empty());
}

TEST_F(PreviewTest, AnUpdateModePreviewReadsTheTradeFileAndWritesNoWorkingCopy)
{
    link("111111-00001", "EL-1");
    item({{"itemcode", "EL-1"}, {"mostrecentcost", "1"}});
    const std::string system = folder.path("System") + data::test::separator();
    std::string line(120, ' ');
    line.replace(0, 6, "111111");
    line.replace(6, 5, "00001");
    line.replace(82, 6, "001250");
    {
        std::ofstream out(system + "TRADE.DAT", std::ios::binary);
        out << "UPDATE ISSUE 04-10\r\n" << line << "\r\n";
    }
    auto rules = push(1, 0, 0, true);
    std::ostringstream csv;
    EXPECT_EQ(writePreviewCsv(*rules, csv), 1);
    EXPECT_EQ(csv.str(), "Item code,Catalog code,Table,Field,Old value,New value,Change %,Flags,Stored table,Stored field\r\n"
                         "EL-1,111111-00001,Item master,Most recent cost,1,12.5,+1150.0,change beyond threshold,itmmastr,"
                         "mostrecentcost\r\n");
    EXPECT_FALSE(std::filesystem::exists(system + "PDTRADE.DAT"));
    std::filesystem::remove(system + "TRADE.DAT");
    EXPECT_THROW(writePreviewCsv(*rules, csv), Error);
}

// In update mode a kept line is known by its trade line: the run reads the working copy it makes of
// the trade file, and pushes only the lines kept from the preview of the trade file itself.
TEST_F(PreviewTest, AnUpdateRunOfTheLinesKeptKnowsThemByTheirTradeLines)
{
    for (const char* n : {"1", "2"}) {
        link(std::string("111111-0000") + n, std::string("EL-") + n);
        item({{"itemcode", std::string("EL-") + n}, {"mostrecentcost", "1"}});
        selection({{"UPC", std::string("111111-0000") + n}, {"ListPrice", "1"}});
    }
    const std::string system = folder.path("System") + data::test::separator();
    auto tradeLine = [](const char* item, const char* price) {
        std::string line(120, ' ');
        line.replace(0, 6, "111111");
        line.replace(6, 5, item);
        line.replace(82, 6, price);
        return line;
    };
    {
        std::ofstream out(system + "TRADE.DAT", std::ios::binary);
        out << "UPDATE ISSUE 04-10\r\n" << tradeLine("00001", "001250") << "\r\n" << tradeLine("00002", "002500") << "\r\n";
    }
    KeptLines kept;
    auto preview = push(1, 0, 0, true);
    preview->previewEach([&](const TItmRec& record, const LineChanges& line) {
        if (line.itemcode == "EL-2")
            kept.emplace(preview->lineKey(record), ShownLine::of(line));
    });
    ASSERT_EQ(kept.size(), 1u);
    auto rules = push(1, 0, 0, true);
    rules->keptLines = kept;
    run(*rules);
    const std::map<std::string, std::string> after = hostState();
    EXPECT_EQ(normalised(after.at("itmmastr|EL-1|mostrecentcost")), "1");
    EXPECT_EQ(normalised(after.at("itmmastr|EL-2|mostrecentcost")), "25");
    EXPECT_EQ(rules->summary().counts.itemsVisited, 1);
    // The catalog takes the kept line's prices only.
    EXPECT_EQ(rows("TRImport", {"UPC", "ListPrice"}),
              (std::vector<std::string>{"UPC=111111-00001 ListPrice=1", "UPC=111111-00002 ListPrice=25"}));
}

TEST_F(PreviewTest, SortFilterAndCsv)
{
    edgeCases();
    auto rules = push(1, 0, 3);
    const ChangeList list = previewPush(*rules);

    std::vector<std::uint32_t> order = list.select(NotConverting | NoVendorLink);
    ASSERT_EQ(order.size(), 4u);
    list.sort(order, PreviewColumn::Flags, true);
    EXPECT_EQ(list.text(order[0], PreviewColumn::Flags), "no vendor link");

    order = list.select(0);
    list.sort(order, PreviewColumn::Percent, false);
    EXPECT_EQ(list.text(order[0], PreviewColumn::Percent), "+28.1");
    EXPECT_EQ(list.text(order[1], PreviewColumn::Percent), "+25.0");
    EXPECT_EQ(list.text(order[2], PreviewColumn::Percent), ""); // rows without a per cent go last
    list.sort(order, PreviewColumn::Percent, true);
    EXPECT_EQ(list.text(order[0], PreviewColumn::Percent), "+25.0");
    list.sort(order, PreviewColumn::Item, false);
    EXPECT_EQ(list.text(order[0], PreviewColumn::Item), "NEW-1");
    list.sort(order, PreviewColumn::New, true);
    EXPECT_EQ(list.text(order[0], PreviewColumn::New), "3.25");

    // The streamed CSV is the list's CSV in the run's order.
    std::ostringstream whole, streamed;
    list.writeCsv(list.select(0), whole);
    writePreviewCsv(*push(1, 0, 3), streamed);
    EXPECT_EQ(streamed.str(), whole.str());

    // A field with a comma is quoted.
    ChangeList commas;
    LineChanges line;
    line.catalogCode = "111111-00009";
    line.itemcode = "A,B";
    line.changes.push_back({});
    commas.add(line);
    std::ostringstream quoted;
    commas.writeCsvRows(commas.select(0), quoted);
    EXPECT_EQ(quoted.str(), "\"A,B\",111111-00009,,,,,,,,\r\n");
}

} // namespace
} // namespace pond::pricepush::test
