#include "TSSet.h"

#include "hostenv/CodeMasks.h"
#include "hostenv/HostKey.h"
#include "platform/core/Messages.h"
#include "platform/core/Secret.h"
#include "platform/core/ShortDate.h"
#include "platform/win/IniFile.h"
#include "platform/win/OsError.h"
#include "platform/win/StructuredGuard.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace pond::hostenv {

namespace {

const char* const kNotInstalled = "Timberline does not appear to be installed. Please check that it is.\r"
                                  "If this problem persists please contact support.";

// A fixed-size text field of a record: up to its first NUL, or all of it when it holds none.
template <size_t N>
std::string fieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

std::string boolText(int16_t value) { return value != 0 ? "true" : "false"; }

// "C:\..." or "\\server\share\...": a folder that does not depend on the current folder.
bool isFullFolderPath(const std::string& path)
{
    // "C:temp" fails the third test, since it is relative to the current folder of drive C. The
    // cast to unsigned char is needed because isalpha is undefined for negative values.
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        (path[2] == '\\' || path[2] == '/'))
        return true;
    return path.size() >= 3 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

int lengthOf(const std::string& text)
{
    int value = 0;
    // Text that does not parse counts as length 0, which the mask code treats as an unused
    // segment.
    return win::parseInteger(text, value) ? value : 0;
}

TSegmentDef segmentText(const Txc_section_def& d)
{
    // The positions matter: condense picks the length at index 2 and the punctuation at index 5. A
    // NUL punctuation becomes an empty string, not a string holding one NUL.
    return {fieldText(d.description),
            std::to_string(d.typeof_),
            std::to_string(d.length),
            boolText(d.right_justify),
            boolText(d.capitals),
            d.punctuation ? std::string(1, d.punctuation) : std::string(),
            std::to_string(d.unused_2)};
}

// L1, P1, L2, P2, ... from a code's segment definitions; `firstWhenZero` replaces a first length "0".
template <size_t Segments, size_t Entries>
void condense(const std::array<TSegmentDef, Segments>& segments, std::array<std::string, Entries>& entries,
              const char* firstWhenZero)
{
    // Even entries take lengths and odd ones punctuation, until segments or entries run out. With
    // eight entries n stops at 3, and entry 7 receives the fourth segment's punctuation, which
    // buildModSegmentation then replaces.
    for (size_t n = 0; n < Segments && 2 * n < Entries; ++n) {
        entries[2 * n] = segments[n][2];
        if (2 * n + 1 < Entries)
            entries[2 * n + 1] = segments[n][5];
    }
    if (firstWhenZero && entries[0] == "0")
        entries[0] = firstWhenZero;
}

// A code's lengths and punctuation taken apart again; punctuation[i] stands between lengths[i] and
// lengths[i + 1]. total() adds the lengths only, so punctuation is not counted.
struct Code {
    std::vector<int> lengths;
    std::vector<std::string> punctuation;
    int total() const
    {
        int sum = 0;
        for (int length : lengths)
            sum += length;
        return sum;
    }
};

template <size_t Entries>
Code decode(const std::array<std::string, Entries>& entries)
{
    Code code;
    for (size_t i = 0; i < Entries; i += 2)
        code.lengths.push_back(lengthOf(entries[i]));
    for (size_t i = 1; i < Entries; i += 2)
        code.punctuation.push_back(entries[i]);
    return code;
}

// The general-ledger list is L1 P1 L2 P2 L3 P3 L4 L5: no punctuation before the last segment.
Code decodeGeneralLedger(const std::array<std::string, 8>& e)
{
    // The generic decode would take entry 7 for punctuation, but here it is L5, so the positions
    // are spelled out.
    return {{lengthOf(e[0]), lengthOf(e[2]), lengthOf(e[4]), lengthOf(e[6]), lengthOf(e[7])}, {e[1], e[3], e[5]}};
}

// Expects the lengths from the last segment backwards and returns the first one in use: {0, 3}
// gives 3, and all zeros give 0.
int lastNonZero(std::initializer_list<int> lengthsFromLast)
{
    for (int length : lengthsFromLast)
        if (length != 0)
            return length;
    return 0;
}

} // namespace

namespace {
// One flag for the whole process, shared by all TTSSet objects, so the notice appears once even
// when both LoadSysDir and Load run into the missing installation.
bool& hostNotInstalledShown()
{
    static bool shown = false;
    return shown;
}
} // namespace

void showHostNotInstalled()
{
    if (hostNotInstalledShown())
        return;
    hostNotInstalledShown() = true;
    messages().warning(kNotInstalled);
}

void resetHostNotInstalledNotice() { hostNotInstalledShown() = false; }

TTSSet::TTSSet() = default;

TTSSet::~TTSSet()
{
    wipe(password_);
}

void TTSSet::setPassword(const std::string& value) { replaceSecret(password_, value); }

bool TTSSet::Load()
{
    bool result = true;
    try {
        if (LoadTsSession_ && !BeginSession()) {
            messages().warning("TS Vendor.Session Failed To load");
            result = false;
        }
        LoadSysDir();
        SetTSVersion();
        SharedDirectory_ = getshareddir();
        // Loading by a bare or relative name would search the current folder and PATH and hand
        // whatever library it found there the user's password.
        if (isFullFolderPath(SharedDirectory_))
            my_handle = win::Library::load(addBackslash(SharedDirectory_) + "tsxCore.dll");
        else
            showHostNotInstalled();
        result = OpenTSXCore(PathToData_, id_, password_);
        GetTsSegmentation();
        TSfileLocation();
        ALTFileloc();
        UpdateCtrlValues();
        SetTSShortdateFormat();
    } catch (const EHostLibraryFault& e) {
        messages().error(std::string(e.what()) + ".");
        result = false;
    } catch (...) {
        result = false;
    }
    my_handle.unload();
    return result;
}

std::string TTSSet::getshareddir()
{
    SharedDirectory_ = hostSharedDirectory();
    return SharedDirectory_;
}

void TTSSet::LoadSysDir()
{
    SystemDir_ = hostSystemDirectory();
    if (SystemDir_.empty())
        showHostNotInstalled();
    ReportsLocation_ = addBackslash(SystemDir_) + "Report\\";
}

void TTSSet::SetTSVersion() { TSVersion_ = "9"; }

void TTSSet::SetTSShortdateFormat()
{
    win::IniFile settings(addBackslash(SystemDir_) + "TS.INI");
    int style = 1;
    // "Preferences Storage" decides where the date style is kept: 1 means TS.INI in the system
    // folder, other values mean TSWIN.INI in the data folder.
    if (settings.readInteger("General", "Preferences Storage", 1) == 1)
        style = settings.readInteger("General", "Date Style", 1);
    else
        style = win::IniFile(addBackslash(PathToData_) + "TSWIN.INI").readInteger("General", "Date Style", 1);

    TSShortdateFormat_ = hostDateStyleFormat(style);
    setShortDateFormat(TSShortdateFormat_);
}

// Function must match the signature of the named export exactly, as nothing checks it at run time.
// The pointer is good only while my_handle stays loaded.
template <class Function>
Function* TTSSet::coreFunction(const char* exportName) const
{
    if (!my_handle)
        throw EDLLLOadError("Unable To load tsxcore.dll");
    Function* function = my_handle.find<Function>(exportName);
    // Raised directly after the failed lookup, before another system call can overwrite the last
    // error code.
    if (!function)
        win::raiseLastOsError();
    return function;
}

template <class Function, class... Arguments>
int32_t TTSSet::callCore(const char* exportName, Arguments... arguments) const
{
    Function* function = coreFunction<Function>(exportName);
    int32_t result = 0;
    // A fault inside the library, such as an access violation, is turned into a C++ exception that
    // names the export, and Load reports it. The lookup above stays outside this guard and throws
    // its own errors.
    if (auto fault = win::catchFaults([&] { result = function(arguments...); }))
        throw EHostLibraryFault("The host core library failed in " + std::string(exportName) + ": " +
                                win::describe(*fault));
    return result;
}

bool TTSSet::OpenTSXCore(const std::string& dataFolder, const std::string& userId, const std::string& password)
{
    // The library signals success with 0. The three c_str pointers stay valid for the whole call
    // because the strings belong to the caller.
    return callCore<TsxInitialize>(kTsxInitialize, dataFolder.c_str(), userId.c_str(), password.c_str()) == 0;
}

bool TTSSet::BeginSession()
{
    com_.enter();
    session_.create(L"tsvendor.session");
    session_.callWithText("BeginSession", AccessCode_);
    return true;
}

// Segment 0 describes the code as a whole, and capitals and custom name are read from it; real
// segments count from 1. The structure is zeroed first, so what the library leaves unfilled reads
// as empty text or 0.
Txc_section_def TTSSet::sectionDefinition(int16_t codeKind, int16_t segment)
{
    Txc_section_def definition;
    std::memset(&definition, 0, sizeof definition);
    callCore<TsxGetSectionDef>(kTsxGetSectionDef, codeKind, segment, &definition);
    return definition;
}

void TTSSet::GetTsSegmentation()
{
    // Pairs a code kind with the member that receives its capitals flag, so another code needs
    // only a table row.
    struct CapsOfKind { int16_t kind; bool TCapitals::*flag; };
    const CapsOfKind caps[] = {{6, &TCapitals::VendorCaps}, {16, &TCapitals::JobCaps},  {15, &TCapitals::ExtraCaps},
                               {18, &TCapitals::JCCcaps},   {12, &TCapitals::JCatCaps}, {69, &TCapitals::EQUCaps},
                               {187, &TCapitals::EQCCaps}};
    for (const CapsOfKind& c : caps)
        CodesAreCapitals_.*(c.flag) = sectionDefinition(c.kind, 0).capitals != 0;

    auto readSegments = [this](int16_t kind, auto& segments) {
        for (size_t i = 0; i < segments.size(); ++i)
            segments[i] = segmentText(sectionDefinition(kind, static_cast<int16_t>(i + 1)));
    };
    readSegments(9, Segmentation_.GLFormat);
    readSegments(16, Segmentation_.JobFormat);
    readSegments(18, Segmentation_.CCFormat);
    readSegments(69, Segmentation_.EqIdFormat);
    readSegments(187, Segmentation_.ECCFormat);

    buildModSegmentation();
}

void TTSSet::buildModSegmentation()
{
    condense(Segmentation_.GLFormat, ModSegmentation_.GLFormatA101, nullptr);
    // The general-ledger list keeps no punctuation after its fourth segment: L4 is followed by L5.
    ModSegmentation_.GLFormatA101[7] = Segmentation_.GLFormat[4][2];
    // A zero first length becomes the full width of the code, the same 10 or 12 that
    // UpdateCtrlValues passes for the masks. It matters for the totals, as segmentedCodeMask
    // ignores the first length: a job code with no lengths at all still totals 10.
    condense(Segmentation_.JobFormat, ModSegmentation_.jobcodeA101, "10");
    condense(Segmentation_.CCFormat, ModSegmentation_.jobcostcodeA101, "12");
    condense(Segmentation_.EqIdFormat, ModSegmentation_.equipcodeA101, "10");
    condense(Segmentation_.ECCFormat, ModSegmentation_.equipcostcodeA101, "12");
}

std::string TTSSet::TSCustomName(int16_t codeKind) { return fieldText(sectionDefinition(codeKind, 0).description); }

void TTSSet::UpdateCtrlValues()
{
    const Code job = decode(ModSegmentation_.jobcodeA101);
    const Code costCode = decode(ModSegmentation_.jobcostcodeA101);
    const Code equipment = decode(ModSegmentation_.equipcodeA101);
    const Code equipmentCostCode = decode(ModSegmentation_.equipcostcodeA101);

    JobFormat_ = segmentedCodeMask(job.lengths, job.punctuation, 10, std::string(10, 'A'));
    JCCGroupLength_ = lastNonZero({job.lengths[2], job.lengths[1]});
    // All later segments plus at least one character of the first: lengths 4, 3, 0 give 3 + 0 + 1
    // = 4. Punctuation is not counted.
    MinJobLength_ = job.lengths[1] + job.lengths[2] + 1;

    JobCCLastSegLth_ = lastNonZero({costCode.lengths[3], costCode.lengths[2], costCode.lengths[1]});

    JobCCFormat_ = segmentedCodeMask(costCode.lengths, costCode.punctuation, 12, std::string(15, 'A'));
    MinJCCLength_ = costCode.lengths[1] + costCode.lengths[2] + costCode.lengths[3] + 1;

    // The fallback goes through captionCase as well, so an unnamed cost code is shown as "Cost
    // code".
    auto caption = [this](int16_t kind, const char* fallback) {
        std::string name = TSCustomName(kind);
        return captionCase(name.empty() ? fallback : name);
    };
    JobCn_ = caption(16, "Job");
    Extracn_ = caption(15, "extra");
    JCCcn_ = caption(18, "Cost Code");
    JCatcn_ = caption(12, "category");
    CODesc_ = TSCustomName(21);
    Equipcn_ = caption(69, "equipment");
    setEquipCCcn(caption(187, "Eq Cost Code"));
    // Unlike the captions above, checklist names keep the case in which the host stores them.
    auto checklist = [this](int16_t kind, const char* fallback) {
        std::string name = TSCustomName(kind);
        return name.empty() ? std::string(fallback) : name;
    };
    JCMiscCB1_ = checklist(103, "JC Misc Checklst 1");
    JCMiscCB2_ = checklist(104, "JC Misc Checklst 2");
    JCMiscCB3_ = checklist(105, "JC Misc Checklst 3");
    JCMiscCB4_ = checklist(106, "JC Misc Checklst 4");

    EquipFormat_ = segmentedCodeMask(equipment.lengths, equipment.punctuation, 10, std::string(10, 'A'));
    EquipCCFormat_ = segmentedCodeMask(equipmentCostCode.lengths, equipmentCostCode.punctuation, 12,
                                       std::string(12, 'A'));

    const Code generalLedger = decodeGeneralLedger(ModSegmentation_.GLFormatA101);
    try {
        // All three masks are built before the first is assigned, so an exception in building them
        // leaves the earlier set complete.
        GeneralLedgerMasks gl = generalLedgerMasks(generalLedger.lengths, generalLedger.punctuation);
        GLAccountFormat_ = gl.account;
        GLBaseFormat_ = gl.base;
        GLPrefixFormat_ = gl.prefix;
    } catch (const std::exception&) {
        // The general-ledger masks are optional: the rest of the host settings stand without them.
    }

    intCodeLenFJC_ = job.total();
    intCodeLenFJCC_ = costCode.total();
    intCodeLenFEIF_ = equipment.total();
    intCodeLenFECC_ = equipmentCostCode.total();
    intCodeLenFGL_ = generalLedger.total();
    // L4 and L5 together: 4 and 2 give 6.
    intcodelenbaseFGL_ = generalLedger.lengths[3] + generalLedger.lengths[4];
}

std::string TTSSet::TSfileLocationNoAsk(const std::string& fileKind)
{
    Txc_file_def definition;
    std::memset(&definition, 0, sizeof definition);
    callCore<TsxGetFileDef>(kTsxGetFileDef, fileKind.c_str(), &definition);
    std::string path = fieldText(definition.data_path);
    // "default" is a marker, not a path; location() compares against this exact word, so both must
    // change together.
    return path.empty() ? "default" : path;
}

std::string TTSSet::location(const std::string& askedKind, const std::string& storedKind)
{
    // The first kind decides whether the host has its own folder, the second fetches it. Without
    // one the data folder is used, so PathToData_ has to be set beforehand.
    if (TSfileLocationNoAsk(askedKind) == "default")
        return PathToData_;
    return TSfileLocationNoAsk(storedKind);
}

void TTSSet::TSfileLocation()
{
    FileLocation_.MacroLoc = location("MAC", "Mac");
    FileLocation_.ReportLoc = location("RPT", "RPT");
    FileLocation_.PrintOutsLoc = location("PRN", "PRN");
    FileLocation_.ImportsLoc = location("TXT", "TXT");
}

void TTSSet::ALTFileloc()
{
    nfl_.APM = location("APM", "APM");
    nfl_.JCM = location("JCM", "JCM");
    nfl_.GLM = location("GLM", "GLM");
    nfl_.EQM = location("EQM", "EQM");
    nfl_.EQS = location("EQS", "EQS");
    nfl_.BLS = location("BLS", "BLS");
    nfl_.TXM = location("TXM", "TXM");
}

} // namespace pond::hostenv
