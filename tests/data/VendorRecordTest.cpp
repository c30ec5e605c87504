/*
 * Checks the vendor record as a fixed block of bytes that is read and written by field name. One
 * test fills the fields, copies the record through its bytes and reads them back; another places
 * bytes by hand, so that a mistake made alike in reading and writing still shows. The others cover
 * one-byte fields, refused values and the fuzzer's stored inputs.
 */
#include "data/VendorRecord.h"

#include "platform/core/Errors.h"
#include "tests/fuzz/CorpusFiles.h"
#include "tests/fuzz/VendorRecordInvariants.h"

#include <gtest/gtest.h>

#include <vector>

namespace pond::data {
namespace {

// A value for every field that differs from its neighbours' and uses the field's whole range.
void fillEveryField(VendorRecord& record)
{
    // The round-trip test computes its expected values with the same formulas, so the two switches
    // have to be changed together.
    for (const RecordField& field : kVendorFields) {
        switch (field.kind) {
        // Fills the string to its full size, the case in which a missing terminator would show.
        // Field number 27 gives the letter B, since 27 % 26 is 1.
        case FieldKind::String: record.setText(field.name, std::string(field.size, static_cast<char>('A' + field.number % 26))); break;
        // One-byte fields get 200 to 249, which would turn negative if the byte were read as
        // signed. The wider ones get values near -30000, where a lost sign would show.
        case FieldKind::SmallInt: record.setInteger(field.name, isStoredAsByte(field) ? 200 + field.number % 50 : -30000 + field.number); break;
        case FieldKind::Integer: record.setInteger(field.name, -2000000000 + field.number); break;
        case FieldKind::Float: record.setNumber(field.name, field.number * 1234.5678 - 0.01); break;
        // Day 28 exists in every month, so no combination of year and month gives an invalid date.
        case FieldKind::Date: record.setDate(field.name, Date{1990 + field.number % 30, 1 + field.number % 12, 28}); break;
        case FieldKind::Time: record.setTime(field.name, StoredTime{23, 59, 58, 99}); break;
        }
    }
}

TEST(VendorRecord, EveryFieldSurvivesTheRoundTripThroughItsBytes)
{
    VendorRecord written;
    fillEveryField(written);
    VendorRecord read = VendorRecord::fromBytes(written.bytes());

    for (const RecordField& field : kVendorFields) {
        SCOPED_TRACE(std::string(field.name));
        switch (field.kind) {
        case FieldKind::String: EXPECT_EQ(read.text(field.name), std::string(field.size, static_cast<char>('A' + field.number % 26))); break;
        case FieldKind::SmallInt: EXPECT_EQ(read.integer(field.name), isStoredAsByte(field) ? 200 + field.number % 50 : -30000 + field.number); break;
        case FieldKind::Integer: EXPECT_EQ(read.integer(field.name), -2000000000 + field.number); break;
        // Exact equality is right here: the eight bytes of the number are copied and not
        // recalculated.
        case FieldKind::Float: EXPECT_EQ(read.number(field.name), field.number * 1234.5678 - 0.01); break;
        case FieldKind::Date: EXPECT_EQ(read.date(field.name), (Date{1990 + field.number % 30, 1 + field.number % 12, 28})); break;
        case FieldKind::Time: EXPECT_EQ(read.time(field.name), (StoredTime{23, 59, 58, 99})); break;
        }
    }
    // Every string keeps its terminating zero byte even when full.
    for (const RecordField& field : kVendorFields) {
        if (field.kind == FieldKind::String) {
            // The last byte of the field: VENDOR starts at 0 with size 10, so this is byte 10,
            // just before VNAME at 11.
            EXPECT_EQ(written.bytes()[field.offset + field.size], 0) << field.name;
        }
    }
}

// Sets the layout against bytes written by hand at fixed offsets. Numbers have their low byte
// first, and field names are found in either letter case, as "vname" shows.
TEST(VendorRecord, ReadsTheHostsBytesInPlace)
{
    std::vector<std::uint8_t> bytes(kVendorRecordLength, 0);
    auto put = [&bytes](int offset, std::initializer_list<std::uint8_t> values) {
        std::copy(values.begin(), values.end(), bytes.begin() + offset);
    };
    put(0, {'1', '2', '3', 0, 'X'});              // VENDOR ends at its first zero byte
    put(11, {'A', 'c', 'm', 'e'});                // VNAME
    put(295, {0xFE, 0xFF});                       // VTYPE, 16-bit: -2
    put(445, {0xFF});                             // VONEINV, one byte read as a 16-bit value: 255
    put(446, {0x01});                             // VUSELW
    put(708, {0x78, 0x56, 0x34, 0x12});           // VAUTO
    put(328, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});     // VDSCPCT = 1.0
    // Day, month, then the year in two bytes: 0x07EA is 2026.
    put(556, {22, 12, 0xEA, 0x07});               // VDECLDT 22.12.2026
    // Stored from the smallest unit up: hundredths, seconds, minutes, hours.
    put(1312, {50, 30, 15, 13});                  // VTSTMP 13:15:30.50
    put(1308, {31, 2, 0xEA, 0x07});               // VDSTMP 31 February: no calendar date

    VendorRecord record = VendorRecord::fromBytes(bytes);
    EXPECT_EQ(record.text("VENDOR"), "123");
    EXPECT_EQ(record.text("vname"), "Acme");
    EXPECT_EQ(record.integer("VTYPE"), -2);
    EXPECT_EQ(record.integer("VONEINV"), 255);
    EXPECT_EQ(record.integer("VUSELW"), 1);
    EXPECT_EQ(record.integer("VFM1099"), 0);
    EXPECT_EQ(record.integer("VAUTO"), 0x12345678);
    EXPECT_EQ(record.number("VDSCPCT"), 1.0);
    EXPECT_EQ(record.date("VDECLDT"), (Date{2026, 12, 22}));
    // No bytes were put in for this one: a date of zeros reads as no date, like the impossible 31
    // February below.
    EXPECT_EQ(record.date("VVARSD"), std::nullopt);
    EXPECT_EQ(record.date("VDSTMP"), std::nullopt);
    EXPECT_EQ(record.time("VTSTMP"), (StoredTime{13, 15, 30, 50}));
}

// VONEINV and VUSELW lie next to each other at 445 and 446, so writing either as a 16-bit value
// would reach into the byte after it. The flags are written after the other two fields, whose
// values are then read again.
TEST(VendorRecord, WritingAOneByteFlagLeavesItsNeighboursAlone)
{
    VendorRecord record;
    record.setInteger("VSTBDTL", -1);
    record.setText("VFEDID", "12-3456789");
    record.setInteger("VONEINV", 1);
    record.setInteger("VUSELW", 255);
    record.setInteger("VFM1099", 0);
    EXPECT_EQ(record.integer("VSTBDTL"), -1);
    EXPECT_EQ(record.integer("VONEINV"), 1);
    EXPECT_EQ(record.integer("VUSELW"), 255);
    EXPECT_EQ(record.text("VFEDID"), "12-3456789");
}

TEST(VendorRecord, RefusesWhatItCannotStoreFaithfully)
{
    VendorRecord record;
    // One above what a byte holds. -1 is refused as well, since it would read back as 255.
    EXPECT_THROW(record.setInteger("VONEINV", 256), Error);
    EXPECT_THROW(record.setInteger("VONEINV", -1), Error);
    // Above 32767, the most a signed 16-bit field can hold.
    EXPECT_THROW(record.setInteger("VTYPE", 40000), Error);
    EXPECT_THROW(record.setDate("VDECLDT", Date{2026, 2, 30}), Error);
    EXPECT_THROW(record.setTime("VTSTMP", StoredTime{24, 0, 0, 0}), Error);
    EXPECT_THROW(record.text("VTYPE"), Error);
    EXPECT_THROW(record.integer("NOSUCH"), Error);
    // One byte short of the 1316 of a whole record.
    EXPECT_THROW(VendorRecord::fromBytes(std::vector<std::uint8_t>(1315)), Error);
    EXPECT_EQ(record.bytes(), VendorRecord().bytes()); // nothing refused was written

    // Text is the exception to the refusals above: what is too long is shortened and no error is
    // raised. VNAME, the next field, must stay empty, so the cut part has not run over into it.
    record.setText("VENDOR", "ABCDEFGHIJKLMN"); // cut to its ten characters
    EXPECT_EQ(record.text("VENDOR"), "ABCDEFGHIJ");
    EXPECT_EQ(record.text("VNAME"), "");
}

// Every input of the vendor record fuzzer's corpus, under the checks the fuzzer makes.
TEST(VendorRecordCorpus, EveryInputKeepsTheInvariants)
{
    // An empty string from the check means that no invariant was broken; other text describes the
    // violation. The expectation is not fatal, so one bad input does not keep the rest from being
    // tried.
    pond::fuzz::forEachCorpusInput(POND_VENDOR_CORPUS, [](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(fuzz::vendorRecordViolation(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), "") << name;
    });
}

} // namespace
} // namespace pond::data
