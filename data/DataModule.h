#pragma once
// The data module: every database connection and dataset of the system, the rules that guard the
// link files, and the in-memory vendor list. One instance, DMKATLEX, lives from the main window's
// start-up to the end of the call; every window reaches the data through it.
//
// At every start it points the engine database names and the ODBC data sources at the company data
// folder the host handed in, provides the AP dictionary, creates every dataset, connects the three
// databases and takes the vendor list. Every step is taken whatever an earlier one met: a host
// database whose dictionary is missing or unlike the declarations fails only the opening of its
// datasets, so the catalog link and the link files work without it.
#include "data/VendorCopy.h"
#include "platform/db/Aliases.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pond::data {

extern std::string Tlocation; // copy of the host's company data folder, taken at start-up
extern bool AutoRec;          // true while an automatic reconciliation writes: the vendor code check is skipped
extern bool addok;            // true only while the system itself adds link rows: the insert guards let them in

struct DataModuleEnvironment {
    std::string dataLocation;    // the host's company data folder (Datalocation)
    std::string systemDirectory; // the host's system directory (SYSDir); its "ddf" folder holds the AP dictionary
    db::AliasStore* aliases = nullptr; // nullptr: the signed-on user's store
    // Registers one ODBC data source for an engine database name. Unset: the ODBC installer on
    // Windows, nothing elsewhere.
    std::function<void(std::string_view dataSource, std::string_view engineName)> registerDataSource;
};

class TDMKATLEX;

// For the length of a run that writes item codes into the link file: the item-code rule finds codes
// through the run's own look-up dataset on KATLEX, open for the whole run, instead of opening its
// own for every write; and a code the run has just looked up and not found is not looked up again
// by the write that follows. Outside such a run the rule opens its own look-up as before. Runs nest;
// the innermost one serves.
class ItemCodeLookup {
public:
    // `lookup` is a dataset on KATLEX that nothing else moves during the run; opened when closed (and
    // closed again at the end), then ordered by item code.
    ItemCodeLookup(TDMKATLEX& dm, db::Table& lookup);
    ~ItemCodeLookup();
    ItemCodeLookup(const ItemCodeLookup&) = delete;
    ItemCodeLookup& operator=(const ItemCodeLookup&) = delete;

    // True when a link row holds `code`, letter case ignored, as the file holds it now.
    bool taken(std::string_view code);

private:
    friend class TDMKATLEX;
    // The rule's question: a miss found by taken() just before counts once, for this code alone.
    bool takenForWrite(std::string_view code);

    TDMKATLEX& dm_;
    db::Table& lookup_;
    bool wasOpen_;
    db::FieldsUsed fieldsUsed_; // the code alone, found through the index
    ItemCodeLookup* outer_;
    std::string missed_;
    bool hasMissed_ = false;
};

struct TDataSource {
    db::Table* DataSet = nullptr;
};

class TDMKATLEX {
public:
    explicit TDMKATLEX(DataModuleEnvironment environment);
    ~TDMKATLEX();
    TDMKATLEX(const TDMKATLEX&) = delete;
    TDMKATLEX& operator=(const TDMKATLEX&) = delete;

    // The start-up sequence. Raises the first error of the private store or the vendor list once
    // every step is taken; a host PO/IV database that cannot be connected raises nothing here.
    void DataModuleCreate();

    db::Session PvSession;
    db::Database PTSDATA;    // host PO/IV: itmmastr, icsuppitms, icclass
    db::Database ptrdata;    // private store: TRImport, KATLEX, traven, trreject
    db::Database PACOFFDATA; // host AP: MASTER_APM_R9

    // Each exists from start-up on, whatever its database holds; opening one fails with the reason
    // when its dictionary cannot be read or declares the table otherwise.
    std::unique_ptr<db::Table> items, updateitems, venitm, supplieritems, icclass;
    std::unique_ptr<db::Table> TRImport, TRImportlu, katlex, katlexlu, katlexlu2, katlexvendors, katlexvendorslu;
    std::unique_ptr<db::Table> Vendors;
    std::unique_ptr<db::Table> trreject; // the suggested links the user rejected

    TDataSource dskatlex, dskatlexven;
    TDataSetProvider Dspven;
    TClientDataSet Cdsven{"Dspven", Dspven};

    // The link file rules, as the datasets' events. A code longer than the host's field is refused
    // as it is handed over, before the link file's field would cut it.
    static void katlexitemcodeText(std::string_view text);
    static void KatlexVendors1tsvendorText(std::string_view text);
    void katlex1BeforeInsert(db::Table& dataSet);
    void katlex1AfterPost(db::Table& dataSet);
    void katlex1BeforeDelete(db::Table& dataSet);
    void katlexitemcodeValidate(db::Field& field);
    void KatlexVendors1BeforeInsert(db::Table& dataSet);
    void KatlexVendors1AfterPost(db::Table& dataSet);
    void KatlexVendors1tsvendorChange(db::Field& field);
    void KatlexVendors1tsvendorValidate(db::Field& field);
    void trimportlu1BeforeInsert(db::Table& dataSet);

    // Whether the insert guard and the after-post rule of `linkFile` (katlex or katlexvendors) are
    // this module's own, not events a caller put in their place, and its fields `written` have no
    // events: then link rows added with those fields alone by a statement do what their posts would.
    bool linkRulesAreOwn(const db::Table& linkFile, const std::vector<const char*>& written) const;

    // "the data location": Tlocation ending in a path separator.
    std::string dataLocation() const;

private:
    friend class ItemCodeLookup;

    void createODBC();
    void Setapm();
    void registerEngineName(const std::string& name, const std::string& folder);
    void registerDataSource(std::string_view dataSource, std::string_view engineName);
    void createDatasets();
    void createInventoryDatasets();
    void createPrivateDatasets();
    void openVendors();

    DataModuleEnvironment environment_;
    ItemCodeLookup* itemCodeLookup_ = nullptr; // the run's, while one lives
};

// The one instance: null until CreateDMKATLEX.
extern TDMKATLEX* DMKATLEX;
// Creates DMKATLEX and runs its start-up sequence. The instance stays also when the sequence
// raises, so the application's error handler can show the error and the program goes on.
TDMKATLEX& CreateDMKATLEX(DataModuleEnvironment environment);
void FreeDMKATLEX();

} // namespace pond::data
