#pragma once
// TTSSet: what the system knows about the host accounting installation. `Load` reads the host's
// registry key and settings files, loads the host core library for the length of the call, and takes
// the code definitions, captions, file locations and date style from them. Other windows only read
// the properties afterwards.
#include "hostenv/TsxCore.h"
#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/win/Automation.h"
#include "platform/win/Library.h"

#include <array>
#include <string>

namespace pond::hostenv {

// Raised when the host core library is not loaded.
class EDLLLOadError : public Error {
public:
    using Error::Error;
};

// Raised when a call into the host core library faulted (an access violation inside it); `Load`
// shows it and goes on without the library.
class EHostLibraryFault : public Error {
public:
    using Error::Error;
};

struct TCapitals {
    bool JobCaps = false;
    bool ExtraCaps = false;
    bool JCCcaps = false;
    bool JCatCaps = false;
    bool VendorCaps = false;
    bool EQUCaps = false;
    bool EQCCaps = false;
};

// One segment definition as text: description, typeof, length, right_justify, capitals,
// punctuation, unused_2.
using TSegmentDef = std::array<std::string, 7>;

struct Tsegmentation {
    std::array<TSegmentDef, 5> GLFormat;   // kind 9
    std::array<TSegmentDef, 3> JobFormat;  // kind 16
    std::array<TSegmentDef, 4> CCFormat;   // kind 18
    std::array<TSegmentDef, 3> EqIdFormat; // kind 69
    std::array<TSegmentDef, 4> ECCFormat;  // kind 187
};

// Segment lengths and the punctuation between them: L1, P1, L2, P2, ...
struct TModSegmentation {
    std::array<std::string, 8> GLFormatA101; // L1 P1 L2 P2 L3 P3 L4 L5
    std::array<std::string, 5> jobcodeA101;
    std::array<std::string, 7> jobcostcodeA101;
    std::array<std::string, 5> equipcodeA101;
    std::array<std::string, 7> equipcostcodeA101;
};

struct TFileLocation {
    std::string MacroLoc;
    std::string AttachmentLoc;
    std::string ReportLoc;
    std::string PrintOutsLoc;
    std::string ImportsLoc;
};

struct TNFLocation {
    std::string APM, BLS, EQM, EQS, GLM, JCM, TXM;
};

struct TCompanyrecord {
    std::string CompanyName, Address, Address2, companyCity, companyState, companyZip, companyPhone,
        companyAccMethod, companyBatch, companySecurity;
};

// "Timberline does not appear to be installed..." is shown once per start of the add-on, however
// many parts of it look for the installation; the start resets it.
void showHostNotInstalled();
void resetHostNotInstalledNotice();

// The host settings' path joining rule (platform/core/Paths.h).
using pond::addBackslash;

class TTSSet {
public:
    TTSSet();
    ~TTSSet();
    TTSSet(const TTSSet&) = delete;
    TTSSet& operator=(const TTSSet&) = delete;

    // Reads the whole host environment. Never raises: any failure makes the result false. The core
    // library is loaded only by its full path in the host's shared directory; without one (the host
    // is not installed) it is not loaded at all and the not-installed message is shown.
    bool Load();

    std::string getshareddir();
    void LoadSysDir();
    void SetTSVersion();
    void SetTSShortdateFormat();
    bool OpenTSXCore(const std::string& dataFolder, const std::string& userId, const std::string& password);
    bool BeginSession();

    void GetTsSegmentation();
    void UpdateCtrlValues();
    std::string TSCustomName(int16_t codeKind);
    TCapitals GetCapitals() const { return CodesAreCapitals_; }

    std::string TSfileLocationNoAsk(const std::string& fileKind);
    void TSfileLocation();
    void ALTFileloc();
    TCompanyrecord getcompanydetails() const { return CompanyDetails_; }

    // Stored settings.
    const std::string& AccessCode() const { return AccessCode_; }
    void setAccessCode(const std::string& value) { AccessCode_ = value; }
    const std::string& PathToData() const { return PathToData_; }
    void setPathToData(const std::string& value) { PathToData_ = value; }
    bool LoadTsSession() const { return LoadTsSession_; }
    void setLoadTsSession(bool value) { LoadTsSession_ = value; }
    const std::string& SystemDir() const { return SystemDir_; }
    void setSystemDir(const std::string& value) { SystemDir_ = value; }
    const std::string& ReportsLocation() const { return ReportsLocation_; }
    const std::string& TSVersion() const { return TSVersion_; }

    // Credentials of the signed-on host user. The password stays in memory and is wiped on destruction.
    const std::string& id() const { return id_; }
    void setId(const std::string& value) { id_ = value; }
    void setPassword(const std::string& value);

    const std::string& SharedDirectory() const { return SharedDirectory_; }
    const std::string& TSShortdateFormat() const { return TSShortdateFormat_; }

    const TCapitals& CodesAreCapitals() const { return CodesAreCapitals_; }
    const Tsegmentation& Segmentation() const { return Segmentation_; }
    const TModSegmentation& ModSegmentation() const { return ModSegmentation_; }

    const std::string& JobFormat() const { return JobFormat_; }
    int JCCGroupLength() const { return JCCGroupLength_; }
    int MinJobLength() const { return MinJobLength_; }
    const std::string& JobCCFormat() const { return JobCCFormat_; }
    int JobCCLastSegLth() const { return JobCCLastSegLth_; }
    int MinJCCLength() const { return MinJCCLength_; }
    const std::string& EquipFormat() const { return EquipFormat_; }
    const std::string& EquipCCFormat() const { return EquipCCFormat_; }
    const std::string& GLAccountFormat() const { return GLAccountFormat_; }
    const std::string& GLBaseFormat() const { return GLBaseFormat_; }
    const std::string& GLPrefixFormat() const { return GLPrefixFormat_; }
    int intCodeLenFJC() const { return intCodeLenFJC_; }
    void setIntCodeLenFJC(int value) { intCodeLenFJC_ = value; }
    int intCodeLenFJCC() const { return intCodeLenFJCC_; }
    int intCodeLenFEIF() const { return intCodeLenFEIF_; }
    int intCodeLenFECC() const { return intCodeLenFECC_; }
    int intCodeLenFGL() const { return intCodeLenFGL_; }
    int intcodelenbaseFGL() const { return intcodelenbaseFGL_; }

    const std::string& JobCn() const { return JobCn_; }
    const std::string& Extracn() const { return Extracn_; }
    void setExtracn(const std::string& value) { Extracn_ = value; }
    const std::string& JCCcn() const { return JCCcn_; }
    const std::string& JCatcn() const { return JCatcn_; }
    const std::string& Equipcn() const { return Equipcn_; }
    const std::string& EquipCCcn() const { return EquipCCcn_; }
    void setEquipCCcn(const std::string& value) { EquipCCcn_ = value; }
    const std::string& CODesc() const { return CODesc_; }
    const std::string& JCMiscCB1() const { return JCMiscCB1_; }
    void setJCMiscCB1(const std::string& value) { JCMiscCB1_ = value; }
    const std::string& JCMiscCB2() const { return JCMiscCB2_; }
    const std::string& JCMiscCB3() const { return JCMiscCB3_; }
    const std::string& JCMiscCB4() const { return JCMiscCB4_; }

    const TNFLocation& nfl() const { return nfl_; }
    const TFileLocation& FileLocation() const { return FileLocation_; }
    TCompanyrecord CompanyDetails() const { return getcompanydetails(); }

    // Whether the core library is loaded (only ever during Load).
    bool libraryLoaded() const { return static_cast<bool>(my_handle); }

private:
    template <class Function>
    Function* coreFunction(const char* exportName) const;
    // Calls the export under a structured-exception guard: a fault raises EHostLibraryFault.
    template <class Function, class... Arguments>
    int32_t callCore(const char* exportName, Arguments... arguments) const;
    Txc_section_def sectionDefinition(int16_t codeKind, int16_t segment);
    std::string location(const std::string& askedKind, const std::string& storedKind);
    void buildModSegmentation();

    std::string AccessCode_, PathToData_, SystemDir_, ReportsLocation_, TSVersion_;
    bool LoadTsSession_ = false;
    std::string id_, password_, SharedDirectory_, TSShortdateFormat_;

    TCapitals CodesAreCapitals_;
    Tsegmentation Segmentation_;
    TModSegmentation ModSegmentation_;
    std::string JobFormat_, JobCCFormat_, EquipFormat_, EquipCCFormat_;
    std::string GLAccountFormat_, GLBaseFormat_, GLPrefixFormat_;
    int JCCGroupLength_ = 0, MinJobLength_ = 0, JobCCLastSegLth_ = 0, MinJCCLength_ = 0;
    int intCodeLenFJC_ = 0, intCodeLenFJCC_ = 0, intCodeLenFEIF_ = 0, intCodeLenFECC_ = 0;
    int intCodeLenFGL_ = 0, intcodelenbaseFGL_ = 0;
    std::string JobCn_, Extracn_, JCCcn_, JCatcn_, Equipcn_, EquipCCcn_, CODesc_;
    std::string JCMiscCB1_, JCMiscCB2_, JCMiscCB3_, JCMiscCB4_;

    TNFLocation nfl_;
    TFileLocation FileLocation_;
    TCompanyrecord CompanyDetails_;

    win::Library my_handle;
    win::ComApartment com_;        // entered by the first session begun, left last
    win::AutomationObject session_; // the host session object, when one was begun
};

} // namespace pond::hostenv
