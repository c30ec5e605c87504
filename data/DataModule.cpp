#include "data/DataModule.h"

#include "data/DataSources.h"
#include "data/Supplier.h"
#include "data/Tables.h"
#include "platform/core/Errors.h"
#include "platform/core/Paths.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace pond::data {

std::string Tlocation;
bool AutoRec = false;
bool addok = false;
TDMKATLEX* DMKATLEX = nullptr;

namespace {

// A link file rule of the data module as a dataset event. A type of its own, so that the module can
// tell its own rules from events put in their place (linkRulesAreOwn).
struct ModuleRule {
    TDMKATLEX* module;
    void (TDMKATLEX::*rule)(db::Table&);
    void operator()(db::Table& dataSet) const { (module->*rule)(dataSet); }
};

bool isRule(const std::function<void(db::Table&)>& event, const TDMKATLEX* module, void (TDMKATLEX::*rule)(db::Table&))
{
    const ModuleRule* held = event.target<ModuleRule>();
    return held && held->module == module && held->rule == rule;
}

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string withSeparator(const std::string& folder)
{
    return !folder.empty() && (folder.back() == '\\' || folder.back() == '/') ? folder : folder + kSeparator;
}

const char* const kDuplicateItemCode = "You cannot link the same TS item code to multiple items";
const char* const kUnknownVendor = "This vendor Does not exist in Timberline.";
const char* const kVendorMatched = "This Vendor is already matched against\nKATLEX Vendor ID ";
const char* const kVendorsNotOpen = "The vendor code cannot be checked: the host's vendor master could not be opened.\n";

// The characters a field of a host table holds, as the system declares it.
int hostWidth(const db::TableDef& table, const char* field)
{
    return table.fields.at(static_cast<size_t>(table.fieldIndex(field).value())).size;
}

// A code that links to a host row must fit the host's field whole: cut to it, it would name another
// row, or the push would create an item under the cut code. Blanks at its end do not count: the
// host's fixed-width keys ignore them, and cutting them loses nothing.
void refuseLongerThanHostField(std::string_view text, int width, const char* what)
{
    std::string_view code = text;
    while (!code.empty() && (code.back() == ' ' || code.back() == '\t'))
        code.remove_suffix(1);
    if (code.size() > static_cast<size_t>(width))
        throw Error("The " + std::string(what) + " \"" + std::string(code) + "\" has " + std::to_string(code.size()) +
                    " characters; the host's " + what + "s hold at most " + std::to_string(width) +
                    ". Nothing was changed.");
}

// A dataset that exists whatever its database's dictionary holds, so the rest of the system never
// meets a missing one: when the dictionary cannot be read or does not declare the table as the
// system does, only the opening of this dataset fails, with the reason. The table is as the
// dictionary declares it when it can be read (so the host's own required fields are known), and
// as the system declares it otherwise.
std::unique_ptr<db::Table> dataset(db::Database& database, const db::TableDef& declared)
{
    std::unique_ptr<db::Table> table;
    try {
        table = std::make_unique<db::Table>(database, declared.name);
    } catch (const Error&) {
        table = std::make_unique<db::Table>(database, declared);
    }
    table->beforeOpen = [&database, declared](db::Table&) { requireLayout(database.dictionary().table(declared.name), declared); };
    return table;
}

// Runs one step of the start-up; the first error is kept for the end, so every step is taken.
void attempt(std::optional<Error>& firstError, const std::function<void()>& step)
{
    try {
        step();
    } catch (const Error& error) {
        if (!firstError)
            firstError = error;
    }
}

bool allEmpty(db::Table& table, std::initializer_list<const char*> fields)
{
    for (const char* name : fields)
        if (!table.field(name).asString().empty())
            return false;
    return true;
}

void refreshOrOpen(db::Table& table) { table.active() ? table.refresh() : table.open(); }

// A look-up dataset a rule reads: opened (or read again) for the rule and closed after it unless a
// window had it open already, so no detail is left following its master's every move.
class OpenForRule {
public:
    explicit OpenForRule(db::Table& table) : table_(table), wasOpen_(table.active()) { refreshOrOpen(table_); }
    ~OpenForRule()
    {
        if (!wasOpen_)
            table_.close();
    }
    OpenForRule(const OpenForRule&) = delete;
    OpenForRule& operator=(const OpenForRule&) = delete;

private:
    db::Table& table_;
    bool wasOpen_;
};

std::unique_ptr<TDMKATLEX> instance;

} // namespace

TDMKATLEX::TDMKATLEX(DataModuleEnvironment environment)
    : PvSession(environment.aliases ? *environment.aliases : db::userAliasStore()),
      PTSDATA(PvSession, "PACDATA"),
      ptrdata(PvSession, "PKatlexData"),
      PACOFFDATA(PvSession, "PACOFFDATA"),
      environment_(std::move(environment))
{
    Dspven.DataSet = nullptr;
}

TDMKATLEX::~TDMKATLEX()
{
    // Details before their masters, datasets before their databases.
    Cdsven.close();
    supplieritems.reset();
    TRImportlu.reset();
}

std::string TDMKATLEX::dataLocation() const { return withSeparator(Tlocation); }

void TDMKATLEX::DataModuleCreate()
{
    Tlocation = environment_.dataLocation;
    createODBC();
    PACOFFDATA.disconnect();
    Setapm();
    createDatasets();
    std::optional<Error> firstError;
    attempt(firstError, [this] {
        ptrdata.connect();
        // A private store on a database server is laid down there when it is not yet, as the first
        // start lays down the files of one in the company folder.
        if (ptrdata.location().engine == db::StoreLocation::Engine::Odbc)
            for (const db::TableDef& table : privateTables())
                ptrdata.createTable(table.name);
    });
    // The host's databases fail only the datasets that cannot be opened: the catalog link and
    // the link files go on without them.
    try {
        PTSDATA.connect();
    } catch (const Error&) {
    }
    attempt(firstError, [this] { openVendors(); });
    if (firstError)
        throw *firstError;
}

void TDMKATLEX::registerEngineName(const std::string& name, const std::string& folder)
{
    PvSession.setAlias(name, {"DDF_PATH=" + folder, "PATH=" + folder, "BOUND=False", "INTEGRITY=True", "Create_DDF=False"});
}

void TDMKATLEX::registerDataSource(std::string_view dataSource, std::string_view engineName)
{
    if (environment_.registerDataSource) {
        environment_.registerDataSource(dataSource, engineName);
        return;
    }
#ifdef _WIN32
    data::registerDataSource(dataSource, engineName);
#endif
}

void TDMKATLEX::createODBC()
{
    registerEngineName("PACData", dataLocation() + "RODEData");
    registerDataSource("PTSData", "PACData");
    registerEngineName("PKatlexData", dataLocation() + "PVData" + kSeparator + "TRData" + kSeparator);
    registerDataSource("Ptrdata", "PKatlexData");
}

void TDMKATLEX::Setapm()
{
    std::string source = withSeparator(environment_.systemDirectory) + "ddf" + kSeparator;
    for (const char* name : {"file.ddf", "field.ddf", "index.ddf"}) {
        std::error_code ignored;
        std::filesystem::path target = ansiPath(dataLocation() + name);
        // Copied only when missing, so the host's own dictionary is never overwritten; a copy that
        // fails shows up when the vendor master cannot be opened.
        if (!std::filesystem::exists(target, ignored))
            std::filesystem::copy_file(ansiPath(source + name), target, ignored);
    }
    registerEngineName("PACOffData", dataLocation());
    registerDataSource("PACOffData", "PACOffData");
}

void TDMKATLEX::createDatasets()
{
    createInventoryDatasets();
    createPrivateDatasets();
    Vendors = dataset(PACOFFDATA, vendorMasterTable());
    Dspven.DataSet = Vendors.get();
}

void TDMKATLEX::createInventoryDatasets()
{
    items = dataset(PTSDATA, itmmastrTable());
    updateitems = dataset(PTSDATA, itmmastrTable());
    updateitems->setIndexFieldNames("itemcode");
    venitm = dataset(PTSDATA, icsuppitmsTable());
    supplieritems = dataset(PTSDATA, icsuppitmsTable());
    supplieritems->setIndexName("icsuppitms3");
    icclass = dataset(PTSDATA, icclassTable());
}

void TDMKATLEX::createPrivateDatasets()
{
    TRImport = dataset(ptrdata, trimportTable());
    TRImport->setIndexFieldNames("UPC");

    katlex = dataset(ptrdata, katlexTable());
    katlex->setIndexFieldNames("katlexcode");
    katlex->beforeInsert = ModuleRule{this, &TDMKATLEX::katlex1BeforeInsert};
    katlex->afterPost = ModuleRule{this, &TDMKATLEX::katlex1AfterPost};
    katlex->beforeDelete = [this](db::Table& t) { katlex1BeforeDelete(t); };
    katlex->field("itemcode").onValidate = [this](db::Field& f) { katlexitemcodeValidate(f); };
    katlex->field("itemcode").onText = [](db::Field&, std::string_view text) { katlexitemcodeText(text); };
    dskatlex.DataSet = katlex.get();

    TRImportlu = dataset(ptrdata, trimportTable());
    TRImportlu->setIndexName("trimport_1");
    TRImportlu->setMaster(katlex.get(), "katlexcode");
    TRImportlu->beforeInsert = [this](db::Table& t) { trimportlu1BeforeInsert(t); };

    katlexlu = dataset(ptrdata, katlexTable());
    katlexlu2 = dataset(ptrdata, katlexTable());
    katlexlu2->setIndexFieldNames("itemcode");

    katlexvendors = dataset(ptrdata, travenTable());
    katlexvendors->beforeInsert = ModuleRule{this, &TDMKATLEX::KatlexVendors1BeforeInsert};
    katlexvendors->afterPost = ModuleRule{this, &TDMKATLEX::KatlexVendors1AfterPost};
    katlexvendors->field("TSvendor").onChange = [this](db::Field& f) { KatlexVendors1tsvendorChange(f); };
    katlexvendors->field("TSvendor").onValidate = [this](db::Field& f) { KatlexVendors1tsvendorValidate(f); };
    katlexvendors->field("TSvendor").onText = [](db::Field&, std::string_view text) { KatlexVendors1tsvendorText(text); };

    katlexvendorslu = dataset(ptrdata, travenTable());
    katlexvendorslu->setIndexFieldNames("TSvendor");
    dskatlexven.DataSet = katlexvendorslu.get();
    supplieritems->setMaster(katlexvendorslu.get(), "TSvendor");

    trreject = dataset(ptrdata, trrejectTable());
}

void TDMKATLEX::openVendors()
{
    Vendors->open();
    Cdsven.open();
}

// ---------------------------------------------------------------- link file rules

bool TDMKATLEX::linkRulesAreOwn(const db::Table& linkFile, const std::vector<const char*>& written) const
{
    const bool own = &linkFile == katlex.get()
                         ? isRule(linkFile.beforeInsert, this, &TDMKATLEX::katlex1BeforeInsert) &&
                               isRule(linkFile.afterPost, this, &TDMKATLEX::katlex1AfterPost)
                     : &linkFile == katlexvendors.get()
                         ? isRule(linkFile.beforeInsert, this, &TDMKATLEX::KatlexVendors1BeforeInsert) &&
                               isRule(linkFile.afterPost, this, &TDMKATLEX::KatlexVendors1AfterPost)
                         : false;
    if (!own)
        return false;
    for (const auto& field : linkFile.fields())
        for (const char* name : written)
            if (field->name() == name && (field->onText || field->onValidate || field->onChange))
                return false;
    return true;
}

void TDMKATLEX::katlex1BeforeInsert(db::Table&)
{
    if (!addok)
        throw SilentAbort();
}

void TDMKATLEX::KatlexVendors1BeforeInsert(db::Table&)
{
    if (!addok)
        throw SilentAbort();
}

void TDMKATLEX::trimportlu1BeforeInsert(db::Table&)
{
    if (!addok)
        throw SilentAbort();
}

void TDMKATLEX::katlex1AfterPost(db::Table& dataSet)
{
    if (allEmpty(dataSet, {"itemcode", "katlexcode", "altcode1", "altcode2", "altcode3"}))
        dataSet.deleteRow();
}

void TDMKATLEX::KatlexVendors1AfterPost(db::Table& dataSet)
{
    if (allEmpty(dataSet, {"TSvendor", "katlexven", "altven1", "altven2", "altven3"}))
        dataSet.deleteRow();
}

void TDMKATLEX::katlex1BeforeDelete(db::Table&)
{
    // The catalog rows of the link go with it: TRImportlu shows exactly those.
    OpenForRule open(*TRImportlu);
    TRImportlu->first();
    while (!TRImportlu->isEmpty())
        TRImportlu->deleteRow();
}

void TDMKATLEX::katlexitemcodeText(std::string_view text)
{
    refuseLongerThanHostField(text, hostWidth(itmmastrTable(), "itemcode"), "item code");
}

void TDMKATLEX::KatlexVendors1tsvendorText(std::string_view text)
{
    refuseLongerThanHostField(text, hostWidth(icsuppitmsTable(), "supplier"), "vendor code");
}

void TDMKATLEX::katlexitemcodeValidate(db::Field& field)
{
    std::string code = field.asString();
    // A code typed with blanks around it names the host item without them; stored with them, the
    // push would miss the item and create another.
    if (const std::string_view bare = trimmed(code); bare.size() != code.size()) {
        field.setString(bare); // validated again, without them
        return;
    }
    if (code.empty())
        return;
    bool taken = false;
    if (itemCodeLookup_) {
        taken = itemCodeLookup_->takenForWrite(code);
    } else {
        OpenForRule open(*katlexlu2);
        taken = katlexlu2->locate("itemcode", code);
    }
    if (taken)
        throw Error(kDuplicateItemCode);
}

void TDMKATLEX::KatlexVendors1tsvendorChange(db::Field& field)
{
    std::string code = field.asString();
    std::string formatted = Formatsupplier(code);
    if (!code.empty() && code != formatted)
        field.setString(formatted);
}

void TDMKATLEX::KatlexVendors1tsvendorValidate(db::Field& field)
{
    if (AutoRec)
        return;
    std::string code = field.asString();
    if (code.empty())
        return;
    std::string formatted = Formatsupplier(code);
    try {
        refreshOrOpen(*Vendors);
    } catch (const Error& error) {
        throw Error(std::string(kVendorsNotOpen) + error.what());
    }
    OpenForRule open(*katlexvendorslu);
    // The host finds a vendor whatever the letter case: the link keeps the host's own code, and a
    // vendor linked already in any case is refused.
    if (!Vendors->locate("VENDOR", formatted))
        throw Error(kUnknownVendor);
    std::string hostCode = Vendors->field("VENDOR").asString();
    if (katlexvendorslu->locate("TSvendor", hostCode))
        throw Error(kVendorMatched + katlexvendorslu->field("katlexven").asString());
    if (code != hostCode)
        field.setString(hostCode); // validated again, now with the host's code
}

ItemCodeLookup::ItemCodeLookup(TDMKATLEX& dm, db::Table& lookup)
    : dm_(dm), lookup_(lookup), wasOpen_(lookup.active()), fieldsUsed_(lookup, {&lookup.field("itemcode")}),
      outer_(dm.itemCodeLookup_)
{
    if (!wasOpen_)
        lookup_.open();
    lookup_.setIndexFieldNames("itemcode");
    dm_.itemCodeLookup_ = this;
}

ItemCodeLookup::~ItemCodeLookup()
{
    dm_.itemCodeLookup_ = outer_;
    if (!wasOpen_) {
        try {
            lookup_.close();
        } catch (...) {
        }
    }
}

bool ItemCodeLookup::taken(std::string_view code)
{
    hasMissed_ = false;
    lookup_.setKey();
    lookup_.field("itemcode").setString(code);
    const bool found = lookup_.gotoKey();
    if (!found) {
        missed_ = std::string(code);
        hasMissed_ = true;
    }
    return found;
}

bool ItemCodeLookup::takenForWrite(std::string_view code)
{
    // Nothing is written between the run's look-up and the write it decides, so its miss holds; any
    // other code (one the rule cut its blanks from, say) is looked up.
    if (hasMissed_ && code == missed_) {
        hasMissed_ = false;
        return false;
    }
    // The rule's own look-up leaves no miss behind: the write it lets through makes the code taken.
    const bool found = taken(code);
    hasMissed_ = false;
    return found;
}

TDMKATLEX& CreateDMKATLEX(DataModuleEnvironment environment)
{
    FreeDMKATLEX();
    instance = std::make_unique<TDMKATLEX>(std::move(environment));
    DMKATLEX = instance.get();
    DMKATLEX->DataModuleCreate();
    return *DMKATLEX;
}

void FreeDMKATLEX()
{
    DMKATLEX = nullptr;
    instance.reset();
    Tlocation.clear();
}

} // namespace pond::data
