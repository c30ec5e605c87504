#pragma once
// One record of the host's AP vendor master as the host stores it: 1316 bytes, the fields of
// VendorLayout.h in place. Flags stored in one byte read and write as 16-bit values.
#include "data/VendorLayout.h"
#include "platform/core/ShortDate.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pond::data {

struct StoredTime {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
    friend bool operator==(const StoredTime&, const StoredTime&) = default;
};

class VendorRecord {
public:
    using Bytes = std::array<std::uint8_t, kVendorRecordLength>;

    VendorRecord() { bytes_.fill(0); }
    // Raises pond::Error unless exactly one record's bytes are given.
    static VendorRecord fromBytes(std::span<const std::uint8_t> bytes);
    const Bytes& bytes() const { return bytes_; }

    // Every accessor raises pond::Error for a field the record does not have or of another kind.
    // Strings end at their first zero byte; a longer value is cut to the field's size.
    std::string text(std::string_view field) const;
    void setText(std::string_view field, std::string_view value);
    // 16-bit and 32-bit integers; a value out of the stored range (0..255 for a one-byte flag) is refused.
    std::int32_t integer(std::string_view field) const;
    void setInteger(std::string_view field, std::int32_t value);
    double number(std::string_view field) const;
    void setNumber(std::string_view field, double value);
    // An all-zero date is no date; a stored date that is not a calendar date reads as none too.
    std::optional<Date> date(std::string_view field) const;
    void setDate(std::string_view field, const std::optional<Date>& value);
    std::optional<StoredTime> time(std::string_view field) const;
    void setTime(std::string_view field, const std::optional<StoredTime>& value);

private:
    const RecordField& fieldOf(std::string_view name, FieldKind kind) const;
    const std::uint8_t* at(const RecordField& field) const { return bytes_.data() + field.offset; }
    std::uint8_t* at(const RecordField& field) { return bytes_.data() + field.offset; }

    Bytes bytes_;
};

} // namespace pond::data
