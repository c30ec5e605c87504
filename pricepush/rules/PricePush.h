#pragma once
// The push of catalog prices into PO/IV, without its window: the rules applied to one catalog price
// line (find the linked host item, create it when missing, write the chosen cost, write the vendor's
// most recent price) and the two runs over them, the normal one over the selection table and the
// update one over the trade file's working copy. Portable, so the benchmarks and the sanitizers
// reach it; the Send To PO/IV window gives it its choices, its update log and its gauge.
//
// Host rows are written in batches, each committed after at most `batchLength` of work, so other
// workstations wait for the host's tables about that long at most. The update log hears of every
// commit: a batch's lines are made durable before the batch commits, and a batch whose lines cannot
// be written is rolled back, so every change that stays has its line.
#include "data/DataModule.h"
#include "platform/core/ShortDate.h"
#include "pricepush/rules/ChoiceTexts.h"
#include "pricepush/rules/PriceChanges.h"
#include "pricepush/rules/RunSummary.h"
#include "pricepush/trade/TItmRec.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pond::pricepush {

// The three choices of the window, as the indexes of its radio groups.
struct PushChoices {
    int UpdateRG = 0;  // the cost field: 0 none, 1 mostrecentcost, 2 m1, 3 m2, 4 d1, 5 d2
    int ItemPrice = 0; // the price for the cost: 0 list, 1 to 3 column 1 to 3
    int RGVendor = 0;  // the price for the vendor: 0 none, 1 list, 2 to 4 column 1 to 3
    std::string costMethodText; // the text of the chosen UpdateRG item, written into cost lines
    // A price moving further than this many per cent of the old one, up or down, is flagged.
    double flagPercent = 25;
    // The run leaves out every price line with a flagged change, and counts it.
    bool leaveOutFlagged = false;
};

// The flags that make a run with `leaveOutFlagged` leave a line out: all but a missing item link,
// whose line changes nothing anyway.
inline constexpr std::uint16_t kLeaveOutFlags = kAllFlags & ~NoItemLink;

// A host row the push writes, by the key that finds it again: an item master row by its item code,
// a supplier row by its item code and supplier.
struct HostRow {
    std::string table;    // "itmmastr" or "icsuppitms"
    std::string itemcode;
    std::string supplier; // icsuppitms only
};

// Where a run writes its log lines, hears of every host field it changes and every host row it
// creates, and hears of its commits. A change is reported right after the post that made it, before
// its log line, and belongs to the batch that is open then, as the line does.
class ChangeLog {
public:
    virtual ~ChangeLog() = default;
    virtual void AddLogfile(const std::string& line) = 0;
    // A field of an existing or a created row now holds `newValue` where it held `oldValue`.
    virtual void fieldChanged(const HostRow& row, const std::string& field, const db::Value& oldValue,
                              const db::Value& newValue)
    {
        (void)row, (void)field, (void)oldValue, (void)newValue;
    }
    virtual void rowCreated(const HostRow& row) { (void)row; }
    // A row created holding `values` (its fields that are not empty), so that an undo can tell
    // whether it still holds what the run wrote.
    virtual void rowCreatedHolding(const HostRow& row, const std::vector<std::pair<std::string, db::Value>>& values)
    {
        (void)values;
        rowCreated(row);
    }
    // Before prepareCommit: the open batch's changes are the `batch`th batch of the run journal
    // `journal`, whose marks decide the batch's fate when a kill left this log without one.
    virtual void batchJournalled(const std::string& journal, std::int64_t batch) { (void)journal, (void)batch; }
    // Before a batch of host rows commits: makes the batch's lines durable, or raises.
    virtual void prepareCommit() = 0;
    virtual void committed() = 0;
    virtual void rolledBack() = 0;
};

struct PushEnvironment {
    std::string systemFolder;                  // where the trade file and its working copy lie
    std::function<Date()> today;               // the date written into datestamp and the lines
    std::function<std::string(double)> currency; // an amount as the lines show it
    char decimalSeparator = '.';               // of the price texts
    // The update log, created at the first line; `existingLog` answers without creating it.
    std::function<ChangeLog&()> log;
    std::function<ChangeLog*()> existingLog;
    // The gauge: shown with its range, advanced by one per catalog item, hidden at the end.
    std::function<void(std::int64_t range)> startProgress = [](std::int64_t) {};
    std::function<void()> step = [] {};
    std::function<void()> endProgress = [] {};
    // Asked between two catalog items: true ends the run there, keeping what was done before.
    std::function<bool()> stopRequested = [] { return false; };
    std::chrono::milliseconds batchLength{500};
};

// What a preview showed of one catalog line: the old values the run's writes to it must still find.
struct ShownLine {
    bool linked = false, createItem = false;
    std::string itemcode;
    LineChanges::VendorStep vendor = LineChanges::VendorStep::None;
    std::optional<double> cost, vendorPrice; // the old values shown
    // The supplier's item code shown; none when the preview showed it already the catalog's.
    std::optional<std::string> supplierCode;
    static ShownLine of(const LineChanges& line);
};
// The catalog lines a user kept in a preview, by their key (PricePush::lineKey).
using KeptLines = std::unordered_map<std::string, ShownLine>;

class PricePush {
public:
    PricePush(data::TDMKATLEX& dm, PushEnvironment environment);
    ~PricePush();

    bool UpdateMode = false;
    PushChoices choices;
    // Set: the run pushes only these catalog lines, and writes a field only where it still holds the
    // value the preview showed; one that moved meanwhile is left as it is and named in the note.
    std::optional<KeptLines> keptLines;
    // What identifies a catalog line between a preview and the run: its UPC, or in update mode the
    // whole trade line.
    std::string lineKey(const TItmRec& record) const;
    // The fields the last run left because they had changed since the preview: "item: field".
    const std::vector<std::string>& changedSincePreview() const { return changedSincePreview_; }
    // Hears the run's summary once the run has ended by completing or by Stop, before the
    // completion note; an error ends the run without it.
    std::function<void(const RunSummary&)> summarised = [](const RunSummary&) {};

    // Opens the datasets the rules use.
    void openDatasets();
    // The run of the current mode; shows the completion note, or the missing-file note in update
    // mode. Raises the error that ended it; the batches committed before stay.
    void GetDataFile();

    // What the rules would change for one price line, decided by look-ups alone: the datasets are
    // left on the rows found, as the rules leave them, and nothing is written or logged.
    void decide(const TItmRec& record, LineChanges& line);
    // Writes and logs what `decide` decided for the same record, the datasets still where it left them.
    void apply(const TItmRec& record, const LineChanges& line);

    // Every price line of the current mode with its decision, writing nothing: the selection table,
    // or in update mode the trade file (or, without one, its working copy) as the run would read it.
    // Runs in one reading transaction per database. Raises when the update run would find no file.
    void previewEach(const std::function<void(const TItmRec&, const LineChanges&)>& each);
    // About how many lines previewEach will visit: the selection table's rows, or 0 in update mode.
    std::int64_t linesToPreview();
    // What a run of the current mode and choices would do, counted from the decisions the run
    // applies (previewEach, so by look-ups alone): the counts a completed run then sums up.
    RunCounts plan();

    // The rules of one price line under their old names. The runs and the preview take a line in the
    // two steps above; FindACitem (the item created when missing), UpdateItem (its cost and vendor
    // price) and UpdateVendorITem (the vendor price alone) are thin seams over those steps, for
    // callers of the old names, with the datasets where retrievtitemcode left them.
    bool retrievtitemcode(TItmRec record);
    void FindACitem(TItmRec record);
    void UpdateItem(TItmRec record);
    void UpdateItemcost(TItmRec record, int method, double cost);
    bool VendorFound(const std::string& manufacturer);
    void UpdateVendorITem(TItmRec record, int priceIndex);

    // The price line of the selection row TRImport stands on.
    TItmRec recordOfSelectionRow();

    // What the last run did.
    std::int64_t recordsUpdated() const { return counter_; }
    std::int64_t pricesNotConverted() const { return notConverted_; }
    // The last run's summary: the counts of its committed batches, how it ended, the time it took.
    const RunSummary& summary() const { return summary_; }
    // Whether an update run finds a trade file or a working copy to read.
    bool updateFileFound() const;

private:
    class Batches;
    struct Fields;
    // The fields the rules read and write, looked up once.
    Fields& fields();
    // Names to each dataset the fields the run's decisions read, for as long as the scopes live:
    // look-ups and walks then copy only those (any other field is read when asked for).
    std::vector<std::unique_ptr<db::FieldsUsed>> useRunFields();
    // Sets a dataset's order only when it is another one: the name is parsed once per run.
    void orderBy(db::Table& table, std::string_view fieldNames, std::string& known);
    void decideItem(const TItmRec& record, LineChanges& line);
    void decideCost(const TItmRec& record, LineChanges& line);
    void decideVendor(const TItmRec& record, int priceIndex, LineChanges& line);
    // Takes back every write of `line` whose field no longer holds what `shown` showed.
    void holdMovedFields(LineChanges& line, const ShownLine& shown);
    void applyItem(const TItmRec& record, const LineChanges& line);
    void applyCost(const TItmRec& record, const LineChanges& line);
    void applyVendor(const TItmRec& record, const LineChanges& line);
    // Whether the run writes a decided line: not without an item link, nor one left out as flagged.
    enum class LineFate { withoutLink, leftOut, pushed };
    LineFate fateOf(const LineChanges& line) const;
    // The unit and threshold flags of a price change on an existing item.
    std::uint16_t priceFlags(const TItmRec& record, const LineChanges& line, const FieldChange& change) const;
    void normalRun();
    void updateRun();
    // Pushes every record `next` hands out, the gauge running over `range`, in batches; `taken` hears
    // each record the run does not leave out for its flags, before its writes.
    void pushEach(std::int64_t range, const std::function<bool(TItmRec&)>& next,
                  const std::function<void(const TItmRec&)>& taken = {});
    void forgetRowsRead() noexcept;
    // Cancels the edit left open in every dataset the run writes or positions.
    void cancelPendingEdits() noexcept;
    void showCompletion(bool stopped);
    void takeTime();
    void countNotConverted();
    void countMakerWithoutVendorLink(const std::string& manufacturer);
    // The price text the index picks (0 list, 1 to 3 columns), as a number in currency units.
    std::optional<double> chosenPrice(const TItmRec& record, int index) const;
    std::string today() const;
    mutable std::optional<std::string> todayText_; // today()'s last answer, for the day and format below
    mutable Date todayShown_;
    mutable std::string todayFormat_;
    void logLine(const std::string& line);
    // Tells the change log of a change; a change that cannot be recorded must not stay, so a failure
    // here rolls the batch back as a failed log line does.
    void recordChange(const std::function<void(ChangeLog&)>& tell);

    data::TDMKATLEX& dm_;
    PushEnvironment environment_;
    std::unique_ptr<Fields> fields_;
    std::string linkOrder_, itemOrder_, makerOrder_, vendorOrder_;
    std::string foundMaker_; // the manufacturer katlexvendors was last positioned on by VendorFound
    std::int64_t counter_ = 0;
    std::int64_t notConverted_ = 0;
    RunCounts batchCounts_; // of the batch not yet committed; added to summary_ when it commits
    RunSummary summary_;
    std::chrono::steady_clock::time_point runStarted_;
    std::set<std::string> makersWithoutVendorLink_;
    bool logFailed_ = false;
    std::vector<std::string> changedSincePreview_;
};

// --- the texts of a price line

// "E" each, "C" hundred, "M" thousand, exactly; anything else no unit.
std::string hostUnit(std::string_view catalogUnit);
// A float as the general number format writes it: up to 15 significant digits, the separator given.
std::string generalNumber(double value, char decimalSeparator);
// The number a price text holds, blanks around it allowed; nothing when it holds none.
std::optional<double> priceValue(std::string_view text, char decimalSeparator);

// The first row in `table`'s current order whose `fieldName` equals `value` without regard to case
// and to trailing blanks (as the host's fixed-width keys compare), as Table::locate finds it; `fieldName` must be the order's first segment, or its second when the
// table follows a master. A value of plain ASCII is found by a few seeks along the index instead of
// a scan: its case variants are tried in the index's order.
bool locateIgnoringCase(db::Table& table, std::string_view fieldName, const std::string& value);
bool locateIgnoringCase(db::Table& table, db::Field& field, const std::string& value);

} // namespace pond::pricepush
