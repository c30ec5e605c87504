#pragma once
// What must hold for any bytes whatever read as a vendor master record, checked by the vendor record
// fuzzer and by the replay of its corpus: only a record's length is taken; every field reads as a
// value of its kind and within its stored range, or as none; a value read writes back as the bytes it
// came from. (Fields asked for as another kind are refused whatever the bytes: VendorRecordTest.)
#include "data/VendorRecord.h"
#include "platform/core/Errors.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace pond::data::fuzz {

namespace detail {

inline bool sameBytes(const VendorRecord& a, const VendorRecord& b, const RecordField& field)
{
    return std::memcmp(a.bytes().data() + field.offset, b.bytes().data() + field.offset,
                       static_cast<std::size_t>(field.length)) == 0;
}

// The field's value read from `from` and written into `to`; empty when it reads and writes faithfully.
inline std::string copyField(const VendorRecord& from, VendorRecord& to, const RecordField& field)
{
    const std::string_view name = field.name;
    const std::uint8_t* stored = from.bytes().data() + field.offset;
    switch (field.kind) {
    case FieldKind::String: {
        std::string value = from.text(name);
        if (value.size() > static_cast<std::size_t>(field.size) || value.find('\0') != std::string::npos)
            return "text beyond its field";
        to.setText(name, value);
        if (to.text(name) != value)
            return "text that does not read back";
        const std::uint8_t* written = to.bytes().data() + field.offset;
        if (!std::equal(written, written + value.size(), stored) ||
            std::any_of(written + value.size(), written + field.length, [](std::uint8_t b) { return b != 0; }))
            return "text written unlike it was stored";
        return {};
    }
    case FieldKind::SmallInt:
    case FieldKind::Integer: {
        std::int32_t value = from.integer(name);
        bool inRange = field.length == 1 ? value >= 0 && value <= 0xFF
                       : field.length == 2 ? value >= -32768 && value <= 32767
                                           : true;
        if (!inRange)
            return "integer " + std::to_string(value) + " outside its stored range";
        to.setInteger(name, value);
        return sameBytes(from, to, field) ? std::string() : "integer written unlike it was stored";
    }
    case FieldKind::Float:
        to.setNumber(name, from.number(name));
        return sameBytes(from, to, field) ? std::string() : "float written unlike it was stored";
    case FieldKind::Date: {
        std::optional<Date> value = from.date(name);
        if (value && !isValidDate(*value))
            return "a date that is not one";
        to.setDate(name, value);
        if (to.date(name) != value)
            return "date that does not read back";
        if (value && !sameBytes(from, to, field))
            return "date written unlike it was stored";
        return {};
    }
    case FieldKind::Time: {
        std::optional<StoredTime> value = from.time(name);
        if (value && (value->hour < 0 || value->hour > 23 || value->minute < 0 || value->minute > 59 ||
                      value->second < 0 || value->second > 59 || value->hundredths < 0 || value->hundredths > 99))
            return "a time that is not one";
        to.setTime(name, value);
        if (to.time(name) != value)
            return "time that does not read back";
        if (value && !sameBytes(from, to, field))
            return "time written unlike it was stored";
        return {};
    }
    }
    return "a field of no kind";
}

} // namespace detail

// Empty when everything holds; otherwise what went wrong.
inline std::string vendorRecordViolation(const std::vector<std::uint8_t>& input)
{
    try {
        if (input.size() != static_cast<std::size_t>(kVendorRecordLength)) {
            try {
                VendorRecord::fromBytes(input);
                return "a record taken from " + std::to_string(input.size()) + " bytes";
            } catch (const Error&) {
            }
        }
        // Whatever the length, the bytes as far as a record goes, the rest zero.
        std::vector<std::uint8_t> bytes(input.begin(),
                                        input.begin() + std::min<std::size_t>(input.size(), kVendorRecordLength));
        bytes.resize(kVendorRecordLength, 0);
        const VendorRecord stored = VendorRecord::fromBytes(bytes);
        VendorRecord copy;
        for (const RecordField& field : kVendorFields) {
            if (std::string violation = detail::copyField(stored, copy, field); !violation.empty())
                return std::string(field.name) + ": " + violation;
        }
    } catch (const Error& error) {
        return std::string("an error on a whole record: ") + error.what();
    } catch (const std::exception& other) {
        return std::string("an exception other than pond::Error: ") + other.what();
    }
    return {};
}

} // namespace pond::data::fuzz
