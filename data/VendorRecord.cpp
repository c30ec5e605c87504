/*
 * Reads and writes typed values inside the fixed byte image of one vendor master record. Each
 * accessor gives its field name and expected kind to fieldOf, which finds the field in
 * kVendorFields and throws on an unknown name or a wrong kind; at() then turns the field's offset
 * into a pointer into bytes_. Numbers are assembled byte by byte, low byte first. Setters that can
 * refuse a value check it before they touch bytes_, so a refused value leaves the record as it
 * was.
 */
#include "data/VendorRecord.h"

#include "platform/core/Errors.h"

#include <algorithm>
#include <cstring>

namespace pond::data {

namespace {

// Ignores case for A to Z only, whatever the locale. The size test comes first because std::equal
// reads as many characters of b as a holds.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::uint32_t readLittle(const std::uint8_t* p, int length)
{
    std::uint32_t value = 0;
    // Starts at the highest byte, so each shift makes room for the next lower one: bytes 34 12
    // give 0x12, then 0x1234.
    for (int i = length - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

void writeLittle(std::uint8_t* p, int length, std::uint32_t value)
{
    // Bits beyond `length` bytes are dropped without notice, so setInteger and setDate check the
    // range before they call.
    for (int i = 0; i < length; ++i, value >>= 8)
        p[i] = static_cast<std::uint8_t>(value);
}

const char* kindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String: return "a string";
    case FieldKind::SmallInt:
    case FieldKind::Integer: return "an integer";
    case FieldKind::Float: return "a float";
    case FieldKind::Date: return "a date";
    case FieldKind::Time: return "a time";
    }
    return "a field";
}

} // namespace

const RecordField* findVendorField(std::string_view name)
{
    for (const RecordField& field : kVendorFields)
        if (sameName(field.name, name))
            return &field;
    return nullptr;
}

VendorRecord VendorRecord::fromBytes(std::span<const std::uint8_t> bytes)
{
    // The exact size matters both ways: longer input would be copied past the end of bytes_,
    // shorter input would leave the tail zero.
    if (bytes.size() != kVendorRecordLength)
        throw Error("A vendor master record of " + std::to_string(bytes.size()) + " bytes is not " +
                    std::to_string(kVendorRecordLength) + " bytes long");
    VendorRecord record;
    std::copy(bytes.begin(), bytes.end(), record.bytes_.begin());
    return record;
}

const RecordField& VendorRecord::fieldOf(std::string_view name, FieldKind kind) const
{
    const RecordField* field = findVendorField(name);
    if (!field)
        throw Error("The vendor master has no field " + std::string(name));
    // SmallInt and Integer count as one kind, because integer() and setInteger() ask for Integer
    // and settle the width by field.length. Other kinds must match exactly.
    bool integerWanted = kind == FieldKind::Integer || kind == FieldKind::SmallInt;
    bool integerField = field->kind == FieldKind::Integer || field->kind == FieldKind::SmallInt;
    if (integerWanted ? !integerField : field->kind != kind)
        throw Error("The vendor master field " + std::string(field->name) + " is not " + kindName(kind));
    return *field;
}

std::string VendorRecord::text(std::string_view name) const
{
    const RecordField& field = fieldOf(name, FieldKind::String);
    const char* p = reinterpret_cast<const char*>(at(field));
    // Text that fills the field has no zero byte after it, so strnlen stops the scan at
    // field.size.
    return std::string(p, strnlen(p, static_cast<size_t>(field.size)));
}

void VendorRecord::setText(std::string_view name, std::string_view value)
{
    const RecordField& field = fieldOf(name, FieldKind::String);
    // Without a zero byte find returns npos, the largest size_t, and min keeps the whole value.
    // Text behind an embedded zero is dropped, as text() could not read it back.
    value = value.substr(0, std::min(value.size(), value.find('\0')));
    value = value.substr(0, std::min<size_t>(value.size(), static_cast<size_t>(field.size)));
    std::uint8_t* p = at(field);
    // Clearing the field first keeps the end of a longer earlier value from showing: "AB" over
    // "WXYZ" must not read back as "ABYZ".
    std::memset(p, 0, static_cast<size_t>(field.length));
    std::memcpy(p, value.data(), value.size());
}

std::int32_t VendorRecord::integer(std::string_view name) const
{
    const RecordField& field = fieldOf(name, FieldKind::Integer);
    std::uint32_t raw = readLittle(at(field), field.length);
    if (field.length == 1)
        return static_cast<std::int32_t>(raw);
    // The 16-bit cast restores the sign: bytes FE FF are read as 65534 and returned as -2.
    // One-byte fields stay unsigned.
    if (field.length == 2)
        return static_cast<std::int16_t>(raw);
    return static_cast<std::int32_t>(raw);
}

void VendorRecord::setInteger(std::string_view name, std::int32_t value)
{
    const RecordField& field = fieldOf(name, FieldKind::Integer);
    bool fits = field.length == 1   ? value >= 0 && value <= 0xFF
                : field.length == 2 ? value >= -32768 && value <= 32767
                                    : true;
    if (!fits)
        throw Error(std::to_string(value) + " does not fit the vendor master field " + std::string(field.name));
    writeLittle(at(field), field.length, static_cast<std::uint32_t>(value));
}

double VendorRecord::number(std::string_view name) const
{
    const RecordField& field = fieldOf(name, FieldKind::Float);
    // readLittle yields 32 bits at most, so the eight bytes are joined from two halves, the high
    // one at offset 4. For 1.0 the low half is 0 and the high half 0x3FF00000.
    std::uint64_t raw = readLittle(at(field), 4) | static_cast<std::uint64_t>(readLittle(at(field) + 4, 4)) << 32;
    double value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

void VendorRecord::setNumber(std::string_view name, double value)
{
    const RecordField& field = fieldOf(name, FieldKind::Float);
    std::uint64_t raw;
    std::memcpy(&raw, &value, sizeof raw);
    writeLittle(at(field), 4, static_cast<std::uint32_t>(raw));
    writeLittle(at(field) + 4, 4, static_cast<std::uint32_t>(raw >> 32));
}

// The engine stores a date as day, month and a 16-bit year, and a time as hundredths, seconds,
// minutes and hours, one byte each.
std::optional<Date> VendorRecord::date(std::string_view name) const
{
    const RecordField& field = fieldOf(name, FieldKind::Date);
    const std::uint8_t* p = at(field);
    if (readLittle(p, 4) == 0)
        return std::nullopt;
    // The record holds day, month, year, but Date takes the year first: bytes 0F 03 E8 07 are 15
    // March 2024.
    Date value{static_cast<int>(readLittle(p + 2, 2)), p[1], p[0]};
    return isValidDate(value) ? std::optional<Date>(value) : std::nullopt;
}

void VendorRecord::setDate(std::string_view name, const std::optional<Date>& value)
{
    const RecordField& field = fieldOf(name, FieldKind::Date);
    std::uint8_t* p = at(field);
    if (!value) {
        writeLittle(p, 4, 0);
        return;
    }
    // The year has only two bytes in the record, hence the 0xFFFF limit beside the calendar check.
    if (!isValidDate(*value) || value->year > 0xFFFF)
        throw Error("The vendor master field " + std::string(field.name) + " takes only calendar dates");
    p[0] = static_cast<std::uint8_t>(value->day);
    p[1] = static_cast<std::uint8_t>(value->month);
    writeLittle(p + 2, 2, static_cast<std::uint32_t>(value->year));
}

std::optional<StoredTime> VendorRecord::time(std::string_view name) const
{
    const RecordField& field = fieldOf(name, FieldKind::Time);
    const std::uint8_t* p = at(field);
    // Four zero bytes stand for no time, so exact midnight and an empty field share one stored
    // form.
    if (readLittle(p, 4) == 0)
        return std::nullopt;
    StoredTime value{p[3], p[2], p[1], p[0]};
    bool valid = value.hour < 24 && value.minute < 60 && value.second < 60 && value.hundredths < 100;
    return valid ? std::optional<StoredTime>(value) : std::nullopt;
}

void VendorRecord::setTime(std::string_view name, const std::optional<StoredTime>& value)
{
    const RecordField& field = fieldOf(name, FieldKind::Time);
    std::uint8_t* p = at(field);
    if (!value) {
        writeLittle(p, 4, 0);
        return;
    }
    auto inRange = [](int v, int limit) { return v >= 0 && v < limit; };
    if (!inRange(value->hour, 24) || !inRange(value->minute, 60) || !inRange(value->second, 60) ||
        !inRange(value->hundredths, 100))
        throw Error("The vendor master field " + std::string(field.name) + " takes only times of day");
    p[0] = static_cast<std::uint8_t>(value->hundredths);
    p[1] = static_cast<std::uint8_t>(value->second);
    p[2] = static_cast<std::uint8_t>(value->minute);
    p[3] = static_cast<std::uint8_t>(value->hour);
}

} // namespace pond::data
