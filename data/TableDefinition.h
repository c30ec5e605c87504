#pragma once
// The table-definition resource the DLL carries for a host table: the table's name, then one entry
// per field (number, name, logical type and size, place in the record, storage type), then a
// closing mark. All numbers little-endian.
#include "data/VendorLayout.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pond::data {

// Logical types of an entry.
enum class LogicalType : std::uint32_t { String = 1, Date = 2, SmallInt = 5, Integer = 6, Float = 7, Time = 10 };
// Storage types of an entry, as the engine's data types number them.
enum class StorageType : std::uint16_t { Integer = 1, Float = 2, Date = 3, Time = 4, ZString = 11 };

LogicalType logicalTypeOf(FieldKind kind);
StorageType storageTypeOf(FieldKind kind);

// Raises pond::Error for a name longer than 255 characters or a field that does not fit the format.
std::vector<std::uint8_t> tableDefinition(std::string_view tableName, std::span<const RecordField> fields);

inline std::vector<std::uint8_t> vendorTableDefinition() { return tableDefinition(kVendorTableName, kVendorFields); }

} // namespace pond::data
