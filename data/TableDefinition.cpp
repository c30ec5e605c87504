/*
 * Serializes a table's name and its fields into a byte vector. tableDefinition drives a Writer
 * that appends to one growing buffer, and it checks a field's numbers before writing that field,
 * since the casts to narrower types would drop high bits unnoticed. logicalTypeOf and
 * storageTypeOf turn a field's kind into the two type numbers of its entry.
 */
#include "data/TableDefinition.h"

#include "platform/core/Errors.h"

#include <string>

namespace pond::data {

namespace {

class Writer {
public:
    void byte(std::uint8_t value) { out_.push_back(value); }
    void word(std::uint16_t value)
    {
        byte(static_cast<std::uint8_t>(value));
        byte(static_cast<std::uint8_t>(value >> 8));
    }
    // The low word goes first and word puts its low byte first, so 0x12345678 comes out as 78 56
    // 34 12 whatever the machine's own byte order.
    void dword(std::uint32_t value)
    {
        word(static_cast<std::uint16_t>(value));
        word(static_cast<std::uint16_t>(value >> 16));
    }
    void text(std::string_view value) { out_.insert(out_.end(), value.begin(), value.end()); }
    void counted(std::string_view value, std::string_view what)
    {
        // The length has a single byte to go into; a text of 256 characters would be announced as
        // 0.
        if (value.size() > 255)
            throw Error("The " + std::string(what) + " " + std::string(value) + " is too long for a table definition");
        byte(static_cast<std::uint8_t>(value.size()));
        text(value);
    }
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
};

} // namespace

LogicalType logicalTypeOf(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String: return LogicalType::String;
    case FieldKind::SmallInt: return LogicalType::SmallInt;
    case FieldKind::Integer: return LogicalType::Integer;
    case FieldKind::Float: return LogicalType::Float;
    case FieldKind::Date: return LogicalType::Date;
    case FieldKind::Time: return LogicalType::Time;
    }
    throw Error("Unknown field kind");
}

StorageType storageTypeOf(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String: return StorageType::ZString;
    // Both integer kinds share one storage type; the length in the entry tells one-, two- and
    // four-byte values apart.
    case FieldKind::SmallInt:
    case FieldKind::Integer: return StorageType::Integer;
    case FieldKind::Float: return StorageType::Float;
    case FieldKind::Date: return StorageType::Date;
    case FieldKind::Time: return StorageType::Time;
    }
    throw Error("Unknown field kind");
}

std::vector<std::uint8_t> tableDefinition(std::string_view tableName, std::span<const RecordField> fields)
{
    Writer out;
    out.counted(tableName, "table name");
    out.text("0002");
    out.byte(0);
    for (const RecordField& field : fields) {
        // size has no upper bound here because it goes out as 32 bits, while number, offset and
        // length get 16.
        if (field.number < 1 || field.number > 0xFFFF || field.offset < 0 || field.offset > 0xFFFF ||
            field.length < 1 || field.length > 0xFFFF || field.size < 1)
            throw Error("The field " + std::string(field.name) + " does not fit a table definition");
        // An entry takes 19 bytes plus the characters of its name, so the one for VENDOR takes 25.
        out.word(static_cast<std::uint16_t>(field.number));
        out.counted(field.name, "field name");
        out.dword(static_cast<std::uint32_t>(logicalTypeOf(field.kind)));
        out.dword(static_cast<std::uint32_t>(field.size));
        out.word(static_cast<std::uint16_t>(field.offset));
        out.word(static_cast<std::uint16_t>(field.length));
        out.word(static_cast<std::uint16_t>(storageTypeOf(field.kind)));
        out.word(static_cast<std::uint16_t>(field.length));
    }
    out.text("ABCD");
    out.byte(0);
    return out.take();
}

} // namespace pond::data
