#pragma once
// A field's value as the data file stores it, and the conversions every assignment goes through:
// strings are cut to their size, decimals rounded to their scale, numbers range-checked, and text
// parsed strictly. Anything that cannot be stored faithfully is refused with pond::Error.
#include "platform/core/ShortDate.h"
#include "platform/db/Dictionary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pond::db {

struct Time {
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59
    friend bool operator==(const Time&, const Time&) = default;
};

// Empty (null), or the stored form: integers and logicals as int64, floats and decimals as double,
// strings, dates ("yyyy-mm-dd") and times ("hh:mm:ss") as text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool isNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

namespace convert {

Value fromText(const FieldDef& field, std::string_view text);
Value fromFloat(const FieldDef& field, double number);
Value fromInteger(const FieldDef& field, std::int64_t number);
Value fromBoolean(const FieldDef& field, bool flag);
Value fromDate(const FieldDef& field, const Date& date);
Value fromTime(const FieldDef& field, const Time& time);

// Empty text for null. Dates in the process-wide short date format.
std::string toText(const FieldDef& field, const Value& value);
double toFloat(const FieldDef& field, const Value& value);          // null gives 0
std::int64_t toInteger(const FieldDef& field, const Value& value);  // null gives 0
bool toBoolean(const FieldDef& field, const Value& value);          // null gives false
std::optional<Date> toDate(const FieldDef& field, const Value& value);
std::optional<Time> toTime(const FieldDef& field, const Value& value);

} // namespace convert
} // namespace pond::db
