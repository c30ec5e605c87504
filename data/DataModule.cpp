#include "data/DataModule.h"

#include "data/DataSources.h"
#include "data/Supplier.h"
#include "data/Tables.h"
#include "platform/core/Errors.h"
#include "platform/core/Paths.h"

#include <filesystem>
#include <system_error>

namespace pond::data {

std::string Tlocation;
bool AutoRec = false;
bool addok = false;
TDMKATLEX* DMKATLEX = nullptr;

namespace {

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

std::unique_ptr<db::Table> dataset(db::Database& database, const db::TableDef& declared)
{
    auto table = std::make_unique<db::Table>(database, declared.name);
    db::TableDef found{declared.name, {}, {}, {}};
    for (const auto& field : table->fields())
        found.fields.push_back(field->def());
    requireLayout(found, declared);
    return table;
}

bool allEmpty(db::Table& table, std::initializer_list<const char*> fields)
{
    for (const char* name : fields)
        if (!table.field(name).asString().empty())
            return false;
    return true;
}

void refreshOrOpen(db::Table& table) { table.active() ? table.refresh() : table.open(); }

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
    connectInventory();
    connectPrivateStore();
    openVendors();
    Cdsven.open();
}

void TDMKATLEX::registerEngineName(const std::string& name, const std::string& folder)
{
    if (PvSession.isAlias(name))
        PvSession.deleteAlias(name);
    PvSession.addAlias(name, {"DDF_PATH=" + folder, "PATH=" + folder, "BOUND=False", "INTEGRITY=True", "Create_DDF=False"});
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

void TDMKATLEX::connectInventory()
{
    PTSDATA.connect();
    items = dataset(PTSDATA, itmmastrTable());
    updateitems = dataset(PTSDATA, itmmastrTable());
    updateitems->setIndexFieldNames("itemcode");
    venitm = dataset(PTSDATA, icsuppitmsTable());
    supplieritems = dataset(PTSDATA, icsuppitmsTable());
    supplieritems->setIndexName("icsuppitms3");
    icclass = dataset(PTSDATA, icclassTable());
}

void TDMKATLEX::connectPrivateStore()
{
    ptrdata.connect();
    TRImport = dataset(ptrdata, trimportTable());
    TRImport->setIndexFieldNames("UPC");

    katlex = dataset(ptrdata, katlexTable());
    katlex->setIndexFieldNames("katlexcode");
    katlex->beforeInsert = [this](db::Table& t) { katlex1BeforeInsert(t); };
    katlex->afterPost = [this](db::Table& t) { katlex1AfterPost(t); };
    katlex->beforeDelete = [this](db::Table& t) { katlex1BeforeDelete(t); };
    katlex->field("itemcode").onValidate = [this](db::Field& f) { katlexitemcodeValidate(f); };
    dskatlex.DataSet = katlex.get();

    TRImportlu = dataset(ptrdata, trimportTable());
    TRImportlu->setIndexName("trimport_1");
    TRImportlu->setMaster(katlex.get(), "katlexcode");
    TRImportlu->beforeInsert = [this](db::Table& t) { trimportlu1BeforeInsert(t); };

    katlexlu = dataset(ptrdata, katlexTable());
    katlexlu2 = dataset(ptrdata, katlexTable());
    katlexlu2->setIndexFieldNames("itemcode");

    katlexvendors = dataset(ptrdata, travenTable());
    katlexvendors->beforeInsert = [this](db::Table& t) { KatlexVendors1BeforeInsert(t); };
    katlexvendors->afterPost = [this](db::Table& t) { KatlexVendors1AfterPost(t); };
    katlexvendors->field("TSvendor").onChange = [this](db::Field& f) { KatlexVendors1tsvendorChange(f); };
    katlexvendors->field("TSvendor").onValidate = [this](db::Field& f) { KatlexVendors1tsvendorValidate(f); };

    katlexvendorslu = dataset(ptrdata, travenTable());
    katlexvendorslu->setIndexFieldNames("TSvendor");
    dskatlexven.DataSet = katlexvendorslu.get();
    if (supplieritems)
        supplieritems->setMaster(katlexvendorslu.get(), "TSvendor");
}

void TDMKATLEX::openVendors()
{
    Vendors = dataset(PACOFFDATA, vendorMasterTable());
    Vendors->open();
    Dspven.DataSet = Vendors.get();
}

// ---------------------------------------------------------------- link file rules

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
    TRImportlu->open();
    TRImportlu->first();
    while (!TRImportlu->isEmpty())
        TRImportlu->deleteRow();
}

void TDMKATLEX::katlexitemcodeValidate(db::Field& field)
{
    std::string code = field.asString();
    if (trimmed(code).empty())
        return;
    katlexlu2->open();
    bool taken = false;
    try {
        taken = katlexlu2->locate("itemcode", code);
    } catch (...) {
        katlexlu2->close();
        throw;
    }
    katlexlu2->close();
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
    refreshOrOpen(*Vendors);
    refreshOrOpen(*katlexvendorslu);
    if (!Vendors->locate("VENDOR", formatted))
        throw Error(kUnknownVendor);
    katlexvendorslu->setIndexFieldNames("TSvendor");
    katlexvendorslu->setKey();
    katlexvendorslu->field("TSvendor").setString(formatted);
    if (katlexvendorslu->gotoKey())
        throw Error(kVendorMatched + katlexvendorslu->field("katlexven").asString());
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
