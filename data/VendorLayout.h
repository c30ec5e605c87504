/*
 * Describes a packed record as a compile-time table and has the compiler check that the table is
 * consistent. kVendorFields holds one row per field; the functions in detail walk the rows in
 * constexpr code, and the static assertions after them stop the build when a number, offset,
 * length or total disagrees. The table declaration then takes the name, the kind and a string's
 * size from a row, while tableDefinition also takes its number, place and length. The offsets are
 * literals rather than computed values, so changing the length of one row means changing the
 * offsets of the rows after it.
 */
#pragma once
// The host's AP vendor master record, field by field in record order: 1316 bytes without gaps. This
// one table is the source of the vendor master's table declaration, of its record codec and of the
// table-definition resource the DLL carries, so none of them can disagree with the others.
#include <array>
#include <cstddef>
#include <string_view>

namespace pond::data {

// The kind is the declared type, not the width in the record: a SmallInt may take one byte or two.
// A new kind needs a case in the switches of logicalTypeOf, storageTypeOf and fromLayout, which
// otherwise raise at run time, and in fieldLengthFitsKind, which otherwise fails the build.
enum class FieldKind { String, SmallInt, Integer, Float, Date, Time };

// Keeps two measures of a field, because the declared size and the bytes taken differ for strings
// and for flags. VENDOR has size 10 and length 11; VONEINV has size 2 and length 1.
struct RecordField {
    int number;             // from 1, in record order
    // A view that owns nothing; the rows point at string literals, which live as long as the
    // program. tableDefinition puts the name's length in one byte, so it may not pass 255
    // characters.
    std::string_view name;
    FieldKind kind;
    // Becomes the string size in the table declaration. A flag kept in one byte still says 2 here,
    // as its declared type does.
    int size;               // characters of a string, bytes otherwise
    // The sum of the lengths of the rows before it, so VNAME stands at 11, right after the 11
    // bytes of VENDOR.
    int offset;             // place in the record
    // This, not size, is what moves the next field along: VONEINV at 445 takes one byte, so VUSELW
    // stands at 446.
    int length;             // bytes in the record; a string takes size + 1 and ends with a zero byte
};

// Twelve flags declared as 16-bit integers occupy a single byte of the record.
constexpr bool isStoredAsByte(const RecordField& field) { return field.kind == FieldKind::SmallInt && field.length == 1; }

// The vendor table-definition resource takes its name from here, but vendorMasterTable spells the
// same name out itself, so a new name has to go into both places.
inline constexpr std::string_view kVendorTableName = "MASTER_APM_R9";
// Where the last field ends: VTSTMP starts at 1312 and takes 4 bytes. layoutIsContiguous compares
// this number with the sum of the lengths.
inline constexpr int kVendorRecordLength = 1316;

// The record has no alignment padding: the 8-byte VMDRATE starts at 342, so an ordinary struct
// with aligned doubles would not match it. Widening VNAME from 30 to 35, for example, would mean
// length 36, five more on every later offset and a record length of 1321. If the array had fewer
// rows than its declared count, the rest would be filled with zeros, and their number 0 would fail
// the check below.
inline constexpr std::array<RecordField, 125> kVendorFields{{
    {  1, "VENDOR",  FieldKind::String,   10,    0, 11},
    {  2, "VNAME",   FieldKind::String,   30,   11, 31},
    {  3, "VADDR1",  FieldKind::String,   33,   42, 34},
    {  4, "VADDR2",  FieldKind::String,   33,   76, 34},
    {  5, "VCITY",   FieldKind::String,   30,  110, 31},
    {  6, "VSTATE",  FieldKind::String,    4,  141,  5},
    {  7, "VZIP",    FieldKind::String,   10,  146, 11},
    {  8, "VPHONE",  FieldKind::String,   15,  157, 16},
    {  9, "VFAX",    FieldKind::String,   15,  173, 16},
    { 10, "VCNAME1", FieldKind::String,   30,  189, 31},
    { 11, "VCTELE1", FieldKind::String,   15,  220, 16},
    { 12, "VCEXT1",  FieldKind::String,    5,  236,  6},
    { 13, "VCNAME2", FieldKind::String,   30,  242, 31},
    { 14, "VCTELE2", FieldKind::String,   15,  273, 16},
    { 15, "VCEXT2",  FieldKind::String,    5,  289,  6},
    { 16, "VTYPE",   FieldKind::SmallInt,  2,  295,  2},
    { 17, "VCUST",   FieldKind::String,   30,  297, 31},
    { 18, "VDSCPCT", FieldKind::Float,     8,  328,  8},
    { 19, "VDSCDAY", FieldKind::SmallInt,  2,  336,  2},
    { 20, "VPMTDAY", FieldKind::SmallInt,  2,  338,  2},
    { 21, "VDAYTYP", FieldKind::SmallInt,  2,  340,  2},
    { 22, "VMDRATE", FieldKind::Float,     8,  342,  8},
    { 23, "VPPSRAT", FieldKind::Float,     8,  350,  8},
    { 24, "VGLEXP",  FieldKind::String,   25,  358, 26},
    { 25, "VJCPHS",  FieldKind::String,   12,  384, 13},
    { 26, "VJCCAT",  FieldKind::String,    3,  397,  4},
    { 27, "VTAXGRP", FieldKind::String,    6,  401,  7},
    { 28, "VTAXCOL", FieldKind::SmallInt,  2,  408,  2},
    { 29, "VICODE1", FieldKind::String,   10,  410, 11},
    { 30, "VICODE2", FieldKind::String,   10,  421, 11},
    { 31, "VDCODE",  FieldKind::String,   10,  432, 11},
    { 32, "VSTBDTL", FieldKind::SmallInt,  2,  443,  2},
    { 33, "VONEINV", FieldKind::SmallInt,  2,  445,  1},
    { 34, "VUSELW",  FieldKind::SmallInt,  2,  446,  1},
    { 35, "VFM1099", FieldKind::SmallInt,  2,  447,  1},
    { 36, "VFEDID",  FieldKind::String,   15,  448, 16},
    { 37, "VTIDNAM", FieldKind::String,   30,  464, 31},
    { 38, "VSCNTIN", FieldKind::SmallInt,  2,  495,  1},
    { 39, "V1099",   FieldKind::SmallInt,  2,  496,  2},
    { 40, "VPRATTY", FieldKind::SmallInt,  2,  498,  1},
    { 41, "VGENPPS", FieldKind::SmallInt,  2,  499,  1},
    { 42, "VENTITY", FieldKind::SmallInt,  2,  500,  2},
    { 43, "VGSTXMT", FieldKind::SmallInt,  2,  502,  1},
    { 44, "VABN",    FieldKind::String,   20,  503, 21},
    { 45, "VACN",    FieldKind::String,   15,  524, 16},
    { 46, "VTAXFIL", FieldKind::String,   15,  540, 16},
    { 47, "VDECLDT", FieldKind::Date,      4,  556,  4},
    { 48, "VVARCER", FieldKind::String,   15,  560, 16},
    { 49, "VVARSD",  FieldKind::Date,      4,  576,  4},
    { 50, "VEXPNUM", FieldKind::String,   15,  580, 16},
    { 51, "VEXPCER", FieldKind::String,   15,  596, 16},
    { 52, "VEXMTSD", FieldKind::Date,      4,  612,  4},
    { 53, "VEXMTED", FieldKind::Date,      4,  616,  4},
    { 54, "VGROREV", FieldKind::Float,     8,  620,  8},
    { 55, "VTY1099", FieldKind::Float,     8,  628,  8},
    { 56, "VTYDED",  FieldKind::Float,     8,  636,  8},
    { 57, "VLY1099", FieldKind::Float,     8,  644,  8},
    { 58, "VLYDED",  FieldKind::Float,     8,  652,  8},
    { 59, "VNY1099", FieldKind::Float,     8,  660,  8},
    { 60, "VNYDED",  FieldKind::Float,     8,  668,  8},
    { 61, "VOAMT",   FieldKind::Float,     8,  676,  8},
    { 62, "VODSC",   FieldKind::Float,     8,  684,  8},
    { 63, "VRETAIN", FieldKind::Float,     8,  692,  8},
    { 64, "VMDHELD", FieldKind::Float,     8,  700,  8},
    { 65, "VAUTO",   FieldKind::Integer,   4,  708,  4},
    { 66, "VLSTINV", FieldKind::String,   15,  712, 16},
    { 67, "VLSTIDT", FieldKind::Date,      4,  728,  4},
    { 68, "VLSTIA",  FieldKind::Float,     8,  732,  8},
    { 69, "VLSTCBK", FieldKind::String,   10,  740, 11},
    { 70, "VLSTCHK", FieldKind::Integer,   4,  751,  4},
    { 71, "VLSTCDT", FieldKind::Date,      4,  755,  4},
    { 72, "VLSTCA",  FieldKind::Float,     8,  759,  8},
    { 73, "VYTDAMT", FieldKind::Float,     8,  767,  8},
    { 74, "VYTDDO",  FieldKind::Float,     8,  775,  8},
    { 75, "VYTDDT",  FieldKind::Float,     8,  783,  8},
    { 76, "VYTDDL",  FieldKind::Float,     8,  791,  8},
    { 77, "VYTDMD",  FieldKind::Float,     8,  799,  8},
    { 78, "VYTDPD",  FieldKind::Float,     8,  807,  8},
    { 79, "VLYAMT",  FieldKind::Float,     8,  815,  8},
    { 80, "VLYDO",   FieldKind::Float,     8,  823,  8},
    { 81, "VLYDT",   FieldKind::Float,     8,  831,  8},
    { 82, "VLYDL",   FieldKind::Float,     8,  839,  8},
    { 83, "VLYMD",   FieldKind::Float,     8,  847,  8},
    { 84, "VLYPD",   FieldKind::Float,     8,  855,  8},
    { 85, "VNYAMT",  FieldKind::Float,     8,  863,  8},
    { 86, "VNYDO",   FieldKind::Float,     8,  871,  8},
    { 87, "VNYDT",   FieldKind::Float,     8,  879,  8},
    { 88, "VNYDL",   FieldKind::Float,     8,  887,  8},
    { 89, "VNYMD",   FieldKind::Float,     8,  895,  8},
    { 90, "VNYPD",   FieldKind::Float,     8,  903,  8},
    { 91, "VGLIPR",  FieldKind::SmallInt,  2,  911,  1},
    { 92, "VGLICMP", FieldKind::String,   30,  912, 31},
    { 93, "VGLIPOL", FieldKind::String,   25,  943, 26},
    { 94, "VGLIEFF", FieldKind::Date,      4,  969,  4},
    { 95, "VGLIEXP", FieldKind::Date,      4,  973,  4},
    { 96, "VGLILIM", FieldKind::Float,     8,  977,  8},
    { 97, "VAIPR",   FieldKind::SmallInt,  2,  985,  1},
    { 98, "VAICMP",  FieldKind::String,   30,  986, 31},
    { 99, "VAIPOL",  FieldKind::String,   25, 1017, 26},
    {100, "VAIEFF",  FieldKind::Date,      4, 1043,  4},
    {101, "VAIEXP",  FieldKind::Date,      4, 1047,  4},
    {102, "VAILIM",  FieldKind::Float,     8, 1051,  8},
    {103, "VWCIPR",  FieldKind::SmallInt,  2, 1059,  1},
    {104, "VWCICMP", FieldKind::String,   30, 1060, 31},
    {105, "VWCIPOL", FieldKind::String,   25, 1091, 26},
    {106, "VWCIEFF", FieldKind::Date,      4, 1117,  4},
    {107, "VWCIEXP", FieldKind::Date,      4, 1121,  4},
    {108, "VWCILIM", FieldKind::Float,     8, 1125,  8},
    {109, "VUIPR",   FieldKind::SmallInt,  2, 1133,  1},
    {110, "VUICMP",  FieldKind::String,   30, 1134, 31},
    {111, "VUIPOL",  FieldKind::String,   25, 1165, 26},
    {112, "VUIEFF",  FieldKind::Date,      4, 1191,  4},
    {113, "VUIEXP",  FieldKind::Date,      4, 1195,  4},
    {114, "VUILIM",  FieldKind::Float,     8, 1199,  8},
    {115, "VHOLD",   FieldKind::SmallInt,  2, 1207,  2},
    {116, "VINCLD",  FieldKind::SmallInt,  2, 1209,  1},
    {117, "VPAMT",   FieldKind::Float,     8, 1210,  8},
    {118, "VPRETP",  FieldKind::Float,     8, 1218,  8},
    {119, "VPDSC",   FieldKind::Float,     8, 1226,  8},
    {120, "VPRETH",  FieldKind::Float,     8, 1234,  8},
    {121, "VPMDED",  FieldKind::Float,     8, 1242,  8},
    {122, "VCOMPID", FieldKind::String,   36, 1250, 37},
    {123, "VOSTMP",  FieldKind::String,   20, 1287, 21},
    {124, "VDSTMP",  FieldKind::Date,      4, 1308,  4},
    {125, "VTSTMP",  FieldKind::Time,      4, 1312,  4},
}};

namespace detail {

// Ties the two measures of a row together by kind, so a slip in size or length is caught even
// where the offsets happen to add up.
constexpr bool fieldLengthFitsKind(const RecordField& field)
{
    switch (field.kind) {
    // The extra byte holds the closing zero: 30 characters make 31 bytes.
    case FieldKind::String: return field.length == field.size + 1;
    // The declared size must be 2 in both cases; a length of 1 is what isStoredAsByte recognizes
    // as a flag.
    case FieldKind::SmallInt: return field.size == 2 && (field.length == 2 || field.length == 1);
    case FieldKind::Integer: return field.size == 4 && field.length == 4;
    case FieldKind::Float: return field.size == 8 && field.length == 8;
    case FieldKind::Date:
    case FieldKind::Time: return field.size == 4 && field.length == 4;
    }
    // Reached for a kind without a case above; false then fails the static assertion instead of
    // letting the row through.
    return false;
}

// Walks the rows with a running offset and compares it with the written one, which rules out gaps
// and overlaps in a single pass. The first rows give 0, 11, 42, 76 and 110.
constexpr bool layoutIsContiguous()
{
    int offset = 0;
    for (size_t i = 0; i < kVendorFields.size(); ++i) {
        const RecordField& field = kVendorFields[i];
        // Numbers start at 1 and the index at 0, hence the one added. The number check also
        // catches a missing, repeated or swapped row.
        if (field.number != static_cast<int>(i) + 1 || field.offset != offset || !fieldLengthFitsKind(field))
            return false;
        // Added after the row has passed, so the sum is the place where the next field must start.
        offset += field.length;
    }
    // Without this comparison, rows missing at the end of the record or a wrong last length would
    // go unnoticed, since no later offset would contradict them.
    return offset == kVendorRecordLength;
}

// Counts the rows whose SmallInt takes a single byte, for the assertion that pins their number.
constexpr int byteStoredCount()
{
    int count = 0;
    for (const RecordField& field : kVendorFields)
        count += isStoredAsByte(field) ? 1 : 0;
    return count;
}

} // namespace detail

// Evaluated by the compiler, so a layout mistake stops the build and costs nothing at run time.
static_assert(detail::layoutIsContiguous(), "vendor fields must follow each other without gaps up to 1316 bytes");
// Guards what the first assertion cannot see. If a flag were widened to two bytes and the later
// offsets and the record length raised by one to match, the layout would still be contiguous, but
// this count would drop to 11. It checks how many flags there are, not which fields they are.
static_assert(detail::byteStoredCount() == 12);

// The field of that name (case ignored), or nullptr.
const RecordField* findVendorField(std::string_view name);

} // namespace pond::data
