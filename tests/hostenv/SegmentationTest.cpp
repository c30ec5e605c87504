#include "HostFixture.h"

using namespace pond;
using namespace pond::test;

namespace {
// Stand-in settings for the segments of one code kind: lengths and the punctuation after each.
std::string segments(int kind, std::vector<int> lengths, std::vector<std::string> punctuation = {})
{
    std::string text;
    // Sections are numbered from 1 while the vectors count from 0, so lengths[0] of kind 16 goes
    // under [Code 16.1].
    for (size_t i = 0; i < lengths.size(); ++i) {
        text += "[Code " + std::to_string(kind) + "." + std::to_string(i + 1) + "]\r\nLength=" +
                std::to_string(lengths[i]) + "\r\n";
        // The punctuation list may be shorter than the lengths, and an empty entry writes no key.
        // Both leave that segment without a Punctuation setting.
        if (i < punctuation.size() && !punctuation[i].empty())
            text += "Punctuation=" + punctuation[i] + "\r\n";
    }
    return text;
}
} // namespace

TEST_F(HostTest, JobAndEquipmentMasks)
{
    struct Case {
        const char* name;
        std::vector<int> lengths;
        std::vector<std::string> punctuation;
        const char* mask;
        int groupLength, minLength, totalLength;
        const char* firstLength;
    };
    // The masks hold ten letters, and the first segment takes what the later ones leave: {3, 0, 2}
    // gives 8 + 2 although the first is 3 long. A second segment of 14 leaves the first no letters
    // and is itself cut to ten. groupLength is the last non-zero segment after the first.
    // minLength is one character of the first segment plus all later ones, so 4-3-3 needs 1 + 3 +
    // 3 = 7. With every length zero, the first segment counts as 10.
    const Case cases[] = {
        {"4-3-3", {4, 3, 3}, {"-", "-"}, "AAAA\\-AAA\\-AAA;0;_", 3, 7, 10, "4"},
        {"all zero", {0, 0, 0}, {}, "AAAAAAAAAA;0;_", 0, 1, 10, "10"},
        {"first segment only", {6, 0, 0}, {}, "AAAAAAAAAA;0;_", 0, 1, 6, "6"},
        {"second longer than the letters", {2, 14, 0}, {"."}, "\\.AAAAAAAAAA;0;_", 14, 15, 16, "2"},
        {"third segment only", {3, 0, 2}, {"-", "/"}, "AAAAAAAA\\-\\/AA;0;_", 2, 3, 5, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // load() appends to coreSettings, so without this the sections of earlier rows would still
        // stand before those of this one. It also drops the log setting made by the fixture, which
        // this test does not read.
        host.coreSettings = "";
        load(segments(16, c.lengths, c.punctuation) + segments(69, c.lengths, c.punctuation));
        EXPECT_EQ(ts.JobFormat(), c.mask);
        EXPECT_EQ(ts.EquipFormat(), c.mask);
        EXPECT_EQ(ts.JCCGroupLength(), c.groupLength);
        EXPECT_EQ(ts.MinJobLength(), c.minLength);
        EXPECT_EQ(ts.intCodeLenFJC(), c.totalLength);
        EXPECT_EQ(ts.intCodeLenFEIF(), c.totalLength);
        EXPECT_EQ(ts.ModSegmentation().jobcodeA101[0], c.firstLength);
        EXPECT_EQ(ts.ModSegmentation().equipcodeA101[0], c.firstLength);
    }
}

TEST_F(HostTest, CostCodeMasks)
{
    struct Case {
        const char* name;
        std::vector<int> lengths;
        std::vector<std::string> punctuation;
        const char* costCodeMask;
        const char* equipmentCostCodeMask;
        int lastSegment, minLength;
    };
    // Divided masks hold twelve letters, again with the first segment filling up: 3-3-3 shows 6 +
    // 3 + 3. Job and equipment masks differ only in the undivided row. The empty third segment of
    // {2, 3, 0, 2} adds no letters but keeps its punctuation, hence the two dashes in a row; its
    // minimum length is 1 + 3 + 2 = 6.
    const Case cases[] = {
        {"undivided", {0, 0, 0, 0}, {}, "AAAAAAAAAAAAAAA;0;_", "AAAAAAAAAAAA;0;_", 0, 1},
        {"3-3-3", {3, 3, 3, 0}, {".", ".", ""}, "AAAAAA\\.AAA\\.AAA;0;_", "AAAAAA\\.AAA\\.AAA;0;_", 3, 7},
        {"segment 3 empty between 2 and 4", {2, 3, 0, 2}, {"-", "-", "-"}, "AAAAAAA\\-AAA\\-\\-AA;0;_",
         "AAAAAAA\\-AAA\\-\\-AA;0;_", 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.coreSettings = "";
        load(segments(18, c.lengths, c.punctuation) + segments(187, c.lengths, c.punctuation));
        EXPECT_EQ(ts.JobCCFormat(), c.costCodeMask);
        EXPECT_EQ(ts.EquipCCFormat(), c.equipmentCostCodeMask);
        EXPECT_EQ(ts.JobCCLastSegLth(), c.lastSegment);
        EXPECT_EQ(ts.MinJCCLength(), c.minLength);
    }
    // Still the state of the last row: the first segment's own length of 2, not the seven letters
    // its mask was widened to.
    EXPECT_EQ(ts.ModSegmentation().jobcostcodeA101[0], "2");
}

TEST_F(HostTest, GeneralLedgerMasks)
{
    struct Case {
        const char* name;
        std::vector<int> lengths;
        std::vector<std::string> punctuation;
        const char* account;
        const char* base;
        const char* prefix;
        int total, baseLength;
    };
    // The first three lengths form the prefix, the fourth is the base and the fifth the suffix.
    // baseLength adds base and suffix, so 2/0/0/6/2 gives 6 + 2 = 8 of a total of 10, and the base
    // mask is widened to 8 + 2 letters. The dot before the suffix appears although no row sets it.
    // The prefix mask is empty wherever the second and third lengths are both zero.
    const Case cases[] = {
        {"2/0/0/6/2", {2, 0, 0, 6, 2}, {"-"}, "AAAAAAAAAAAAAAAAA\\-AAAAAA\\.AA;0;_", "AAAAAAAA\\.AA;0;_", "", 10, 8},
        {"2/2/2/4/0", {2, 2, 2, 4, 0}, {"-", "-", "-"}, "AAAAAAAAAAAAAAAAA\\-AA\\-AA\\-AAAA;0;_", "AAAAAAAAAA;0;_",
         "AAAAAAAAAAAAAAAAAA\\-AA\\-AA;0;_", 10, 4},
        {"3/2/0/5/0", {3, 2, 0, 5, 0}, {"-", "."}, "AAAAAAAAAAAAAAAAAA\\-AA\\.AAAAA;0;_", "AAAAAAAAAA;0;_",
         "AAAAAAAAAAAAAAAAAA\\-AA;0;_", 10, 5},
        {"nothing set", {0, 0, 0, 0, 0}, {}, "AAAAAAAAAAAAAAAAAAAAAAAAA;0;_", "AAAAAAAAAA;0;_", "", 0, 0},
        {"only the suffix", {0, 0, 0, 0, 3}, {}, "AAAAAAAAAAAAAAAAAAAAAA\\.AAA;0;_", "AAAAAAA\\.AAA;0;_", "", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.coreSettings = "";
        load(segments(9, c.lengths, c.punctuation));
        EXPECT_EQ(ts.GLAccountFormat(), c.account);
        EXPECT_EQ(ts.GLBaseFormat(), c.base);
        EXPECT_EQ(ts.GLPrefixFormat(), c.prefix);
        EXPECT_EQ(ts.intCodeLenFGL(), c.total);
        EXPECT_EQ(ts.intcodelenbaseFGL(), c.baseLength);
    }
}

TEST_F(HostTest, CaptionsCapitalsAndSegmentText)
{
    // Kinds left out here show the built-in captions, as "Extra" does. A caption that is given is
    // recased to one leading capital, but the one of kind 104 keeps its second capital.
    load("[Code 16]\r\nDescription=JOB NUMBER\r\nCapitals=1\r\n"
         "[Code 6]\r\nCapitals=1\r\n"
         "[Code 18]\r\nCapitals=0\r\n"
         "[Code 12]\r\nDescription=cATEGORY\r\n"
         "[Code 104]\r\nDescription=Bonds Filed\r\n"
         "[Code 16.1]\r\nDescription=Project\r\nType=3\r\nLength=4\r\nPunctuation=-\r\nRightJustify=1\r\n"
         "Capitals=1\r\nUnused=-5\r\n");
    EXPECT_EQ(ts.JobCn(), "Job number");
    EXPECT_EQ(ts.Extracn(), "Extra");
    EXPECT_EQ(ts.JCCcn(), "Cost code");
    EXPECT_EQ(ts.JCatcn(), "Category");
    EXPECT_EQ(ts.Equipcn(), "Equipment");
    EXPECT_EQ(ts.EquipCCcn(), "Eq cost code");
    EXPECT_EQ(ts.CODesc(), "");
    EXPECT_EQ(ts.JCMiscCB1(), "JC Misc Checklst 1");
    EXPECT_EQ(ts.JCMiscCB2(), "Bonds Filed");
    EXPECT_EQ(ts.JCMiscCB4(), "JC Misc Checklst 4");

    const hostenv::TCapitals caps = ts.GetCapitals();
    EXPECT_TRUE(caps.JobCaps);
    EXPECT_TRUE(caps.VendorCaps);
    EXPECT_FALSE(caps.JCCcaps);
    EXPECT_FALSE(caps.EQCCaps);

    // Numbers and flags are kept as text, in the order description, type, length, two flags,
    // punctuation, unused. A negative number keeps its sign.
    const hostenv::TSegmentDef expected = {"Project", "3", "4", "true", "true", "-", "-5"};
    EXPECT_EQ(ts.Segmentation().JobFormat[0], expected);
    const hostenv::TSegmentDef empty = {"", "0", "0", "false", "false", "", "0"};
    EXPECT_EQ(ts.Segmentation().ECCFormat[3], empty);
}

TEST_F(HostTest, CaptionOfKind21KeepsItsCase)
{
    load("[Code 21]\r\nDescription=CHANGE ORDER\r\n");
    EXPECT_EQ(ts.CODesc(), "CHANGE ORDER");
}

TEST_F(HostTest, GarbageRecordsAreCutAtTheirFieldSizes)
{
    // Each text stops at the width of its field: 26 characters for a description, 1 for
    // punctuation, 255 for a file location. The job caption is cut and recased as well.
    load("[Records]\r\nGarbage=1\r\n");
    EXPECT_EQ(ts.CODesc(), std::string(26, 'X'));
    EXPECT_EQ(ts.JobCn(), "X" + std::string(25, 'x'));
    EXPECT_EQ(ts.Segmentation().JobFormat[0][0], std::string(26, 'X'));
    EXPECT_EQ(ts.Segmentation().JobFormat[0][5], "X");
    EXPECT_EQ(ts.FileLocation().ReportLoc, std::string(255, 'X'));
    EXPECT_EQ(ts.nfl().TXM, std::string(255, 'X'));
}

TEST_F(HostTest, FileLocationsOnTheDefaultAreTheDataFolder)
{
    ASSERT_TRUE(load());
    const hostenv::TFileLocation& f = ts.FileLocation();
    const hostenv::TNFLocation& n = ts.nfl();
    // Pointers, because an array cannot hold references; a failure does not name the location,
    // only its value.
    for (const std::string* location : {&f.MacroLoc, &f.ReportLoc, &f.PrintOutsLoc, &f.ImportsLoc, &n.APM, &n.BLS,
                                        &n.EQM, &n.EQS, &n.GLM, &n.JCM, &n.TXM})
        EXPECT_EQ(*location, host.companyDir);
    EXPECT_EQ(f.AttachmentLoc, "");

    const hostenv::TCompanyrecord c = ts.getcompanydetails();
    for (const std::string* field : {&c.CompanyName, &c.Address, &c.Address2, &c.companyCity, &c.companyState,
                                     &c.companyZip, &c.companyPhone, &c.companyAccMethod, &c.companyBatch,
                                     &c.companySecurity})
        EXPECT_EQ(*field, "");
}

TEST_F(HostTest, FileLocationsNamedByTheHost)
{
    ASSERT_TRUE(load("[Files]\r\nMAC=D:\\Macros\r\nRPT=D:\\Reports\r\nAPM=E:\\AP\r\nGLM=E:\\GL\r\n"));
    EXPECT_EQ(ts.FileLocation().MacroLoc, "default"); // "MAC" is named, "Mac" is not
    EXPECT_EQ(ts.FileLocation().ReportLoc, "D:\\Reports");
    EXPECT_EQ(ts.FileLocation().PrintOutsLoc, host.companyDir);
    EXPECT_EQ(ts.nfl().APM, "E:\\AP");
    EXPECT_EQ(ts.nfl().GLM, "E:\\GL");
    EXPECT_EQ(ts.nfl().JCM, host.companyDir);
    EXPECT_THROW(ts.TSfileLocationNoAsk("RPT"), hostenv::EDLLLOadError); // the library is gone after Load
}

TEST_F(HostTest, FileLocationsWithoutADataFolderAreEmpty)
{
    // The data folder is what replaces a default location, so an empty one gives empty locations,
    // and Load still succeeds.
    ts.setPathToData("");
    ASSERT_TRUE(load());
    EXPECT_EQ(ts.FileLocation().MacroLoc, "");
    EXPECT_EQ(ts.nfl().TXM, "");
}
