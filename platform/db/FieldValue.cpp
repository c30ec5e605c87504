/*
 * Converts between the values a program works with and the form in which a field is stored, with
 * the field's type deciding the rules. On the way in, numbers, dates, times, flags and text are
 * checked, rounded or cut and come out as a Value; on the way out, a Value is read by the kind it
 * actually holds, with null giving an empty or zero result. Text for a float or decimal field goes
 * on to the number conversion, and a number for a string field goes back to the text conversion,
 * so each rule is kept in one place. A refusal is an exception that names the field.
 */
#include "platform/db/FieldValue.h"

#include "platform/core/Errors.h"
#include "platform/core/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace pond::db::convert {

namespace {

[[noreturn]] void refuse(const FieldDef& field, const std::string& why) {
    throw Error("Field " + field.name + ": " + why);
}

// Removes spaces and tabs only; a line break stays and makes the strict parsers refuse the text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Quotes at most 40 characters of the offending text for a message. Zero bytes become blanks,
// since one would end the message early wherever it is read as a C string.
std::string shown(std::string_view text) {
    constexpr size_t shownLength = 40;
    std::string result(text.substr(0, shownLength));
    for (char& c : result)
        if (c == '\0')
            c = ' ';
    if (text.size() > shownLength)
        result += "...";
    return "\"" + result + "\"";
}

// Logical is left out although its stored form is an integer too, so toFloat refuses text held by
// such a field.
bool isNumeric(FieldType type) {
    switch (type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Word:
    case FieldType::Float:
    case FieldType::Decimal:
        return true;
    default:
        return false;
    }
}

// The article is part of the name because wrongKind builds "is a date field and cannot take a
// number" from it.
const char* typeName(FieldType type) {
    switch (type) {
    case FieldType::String: return "a string";
    case FieldType::Integer: return "an integer";
    case FieldType::SmallInt: return "a small integer";
    case FieldType::Word: return "an unsigned 16-bit integer";
    case FieldType::Float: return "a float";
    case FieldType::Logical: return "a logical";
    case FieldType::Date: return "a date";
    case FieldType::Time: return "a time";
    case FieldType::Decimal: return "a decimal";
    }
    return "a";
}

[[noreturn]] void wrongKind(const FieldDef& field, const char* what) {
    refuse(field, std::string("is ") + typeName(field.type) + " field and cannot take " + what);
}

// Gives the fewest digits that read back as the same double, with a point whatever the locale. The
// exponent form is used when it is shorter: 10000 stays "10000", but 100000 becomes "1e+05".
std::string shortestText(double number) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, end);
}

// Rounds half away from zero in decimal notation, so 2.00005 becomes 2.0001 as written, whatever
// its nearest binary value is.
double roundDecimal(const FieldDef& field, double number) {
    // Fixed notation writes out every zero: the largest double has 309 digits before the point and
    // the smallest more than 320 after it, so 400 characters are enough.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    std::string text(buffer, end);
    bool negative = !text.empty() && text[0] == '-';
    // The sign is set aside so that rounding works on the magnitude: with scale 0, -2.5 becomes
    // -3.
    if (negative)
        text.erase(0, 1);
    auto dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    // Pads to at least one digit beyond the scale, so the deciding digit exists even for a whole
    // number.
    fraction.resize(std::max<size_t>(fraction.size(), static_cast<size_t>(field.scale) + 1), '0');
    bool roundUp = fraction[static_cast<size_t>(field.scale)] >= '5';
    // Point removed, 2.00005 with scale 4 gives digits "20000" and a deciding 5, so the last digit
    // goes up and the result is 2.0001.
    std::string digits = whole + fraction.substr(0, static_cast<size_t>(field.scale));
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[static_cast<size_t>(i)] == '9') {
                digits[static_cast<size_t>(i)] = '0';
            } else {
                ++digits[static_cast<size_t>(i)];
                break;
            }
        }
        // All digits were nines. 9.996 with scale 2 gives "999", then "000", then "1000", which
        // reads as 10.00.
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    size_t wholeDigits = digits.size() - static_cast<size_t>(field.scale);
    std::string_view wholePart = std::string_view(digits).substr(0, wholeDigits);
    while (wholePart.size() > 1 && wholePart.front() == '0')
        wholePart.remove_prefix(1);
    // Checked after rounding, because the carry can add a digit: 9.996 does not fit in
    // decimal(3.2), though 9.99 does. A lone zero is let through for fields such as decimal(4.4),
    // which leave no room before the point.
    if (wholePart.size() > static_cast<size_t>(field.size - field.scale) && wholePart != "0")
        refuse(field, shortestText(number) + " does not fit in " + std::to_string(field.size) + " digits with " +
                          std::to_string(field.scale) + " after the point");
    std::string rounded = (negative ? "-" : "") + digits.substr(0, wholeDigits) + "." + digits.substr(wholeDigits);
    double result = 0;
    std::from_chars(rounded.data(), rounded.data() + rounded.size(), result);
    return result == 0 ? 0.0 : result; // no negative zero
}

// Refuses instead of wrapping: 65536 in a Word field throws and does not become 0. Types without
// integer bounds pass unchanged.
std::int64_t checkedInteger(const FieldDef& field, std::int64_t number) {
    std::int64_t low = 0, high = 0;
    switch (field.type) {
    case FieldType::Integer: low = std::numeric_limits<std::int32_t>::min(); high = std::numeric_limits<std::int32_t>::max(); break;
    case FieldType::SmallInt: low = -32768; high = 32767; break;
    case FieldType::Word: low = 0; high = 65535; break;
    default: return number;
    }
    if (number < low || number > high)
        refuse(field, std::to_string(number) + " is outside " + std::to_string(low) + " to " + std::to_string(high));
    return number;
}

// Accepts hours and minutes with optional seconds, so "9:05" gives 09:05:00, while "9" alone is
// refused.
std::optional<Time> parseTime(std::string_view text) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (count < 3) {
        auto [next, ec] = std::from_chars(p, end, parts[count]);
        // At most two characters for each part. A sign counts as one, so "-1" gets this far and is
        // caught by the test for negative parts below.
        if (ec != std::errc() || next - p > 2)
            return std::nullopt;
        ++count;
        p = next;
        if (p == end)
            break;
        if (*p != ':')
            return std::nullopt;
        ++p;
    }
    if (p != end || count < 2)
        return std::nullopt;
    Time time{parts[0], parts[1], parts[2]};
    if (time.hour > 23 || time.minute > 59 || time.second > 59 || time.hour < 0 || time.minute < 0 || time.second < 0)
        return std::nullopt;
    return time;
}

// Zero padding gives dates with four-digit years a fixed width, so comparing the texts compares
// the dates.
std::string storedDate(const Date& date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
}

std::string storedTime(const Time& time) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    return buffer;
}

} // namespace

Value fromText(const FieldDef& field, std::string_view text) {
    // Runs before the cut to size, so a zero byte beyond the field's length is refused as well.
    if (text.find('\0') != std::string_view::npos)
        refuse(field, "the text holds a zero byte, which a field cannot store");
    // Strings are not trimmed; blanks are content here. Empty text becomes null, so a string field
    // does not tell the two apart.
    if (field.type == FieldType::String) {
        if (text.size() > static_cast<size_t>(field.size))
            text = text.substr(0, static_cast<size_t>(field.size));
        if (text.empty())
            return {};
        return std::string(text);
    }
    std::string_view value = trimmed(text);
    if (value.empty())
        return {};
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Word: {
        // Parsed as 64 bits first, so that 70000 for a SmallInt field is reported as out of range
        // and not as malformed.
        auto number = parseWholeNumber<std::int64_t>(value);
        if (!number)
            refuse(field, shown(text) + " is not a whole number");
        return checkedInteger(field, *number);
    }
    case FieldType::Float:
    case FieldType::Decimal: {
        double number = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // The whole text must be used up: "12abc" stops after 12 and "1,5" at the comma, and both
        // are refused. The words "inf" and "nan" do parse, and fromFloat turns them away.
        if (ec != std::errc() || end != value.data() + value.size())
            refuse(field, shown(text) + " is not a number");
        return fromFloat(field, number);
    }
    case FieldType::Logical:
        if (equalsIgnoringCase(value, "true") || value == "1")
            return std::int64_t{1};
        if (equalsIgnoringCase(value, "false") || value == "0")
            return std::int64_t{0};
        // No break is needed, since refuse never returns.
        refuse(field, shown(text) + " is not True or False");
    case FieldType::Date: {
        auto date = parseDate(std::string(value));
        if (!date)
            refuse(field, shown(text) + " is not a date in the form " + shortDateFormat());
        return storedDate(*date);
    }
    case FieldType::Time: {
        auto time = parseTime(value);
        if (!time)
            refuse(field, shown(text) + " is not a time in the form hh:mm:ss");
        return storedTime(*time);
    }
    case FieldType::String:
        break;
    }
    return {};
}

// The finite check comes first and covers string fields too, so text such as "nan" is not stored
// by this path.
Value fromFloat(const FieldDef& field, double number) {
    if (!std::isfinite(number))
        refuse(field, "cannot store a value that is not a finite number");
    switch (field.type) {
    case FieldType::Float:
        // Turns negative zero into plain zero, which would otherwise show as "-0".
        return number == 0 ? 0.0 : number;
    case FieldType::Decimal:
        return roundDecimal(field, number);
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Word: {
        double rounded = std::round(number);
        // Below this limit a double holds every whole number exactly, and the cast to 64 bits is
        // defined; beyond the 64-bit range it would not be.
        if (std::fabs(rounded) > 9e15)
            refuse(field, shortestText(number) + " is too large");
        return checkedInteger(field, static_cast<std::int64_t>(rounded));
    }
    case FieldType::String:
        return fromText(field, shortestText(number));
    default:
        wrongKind(field, "a number");
    }
}

Value fromInteger(const FieldDef& field, std::int64_t number) {
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Word:
        return checkedInteger(field, number);
    case FieldType::Float:
    case FieldType::Decimal:
        return fromFloat(field, static_cast<double>(number));
    case FieldType::String:
        // Goes straight to text and not through double, which keeps all digits of large numbers.
        // The cut to size still applies: 12345 in a string(3) field becomes "123".
        return fromText(field, std::to_string(number));
    default:
        wrongKind(field, "a number");
    }
}

Value fromBoolean(const FieldDef& field, bool flag) {
    if (field.type == FieldType::Logical)
        return std::int64_t{flag ? 1 : 0};
    if (field.type == FieldType::String)
        return fromText(field, flag ? "True" : "False");
    wrongKind(field, "True or False");
}

// A string field gets the date in the short display format, a date field gets the sortable stored
// form.
Value fromDate(const FieldDef& field, const Date& date) {
    if (field.type == FieldType::String)
        return fromText(field, formatDate(date));
    if (field.type != FieldType::Date)
        wrongKind(field, "a date");
    if (!isValidDate(date))
        refuse(field, "the date " + storedDate(date) + " does not exist");
    return storedDate(date);
}

// Only time fields take a time; unlike dates and flags, it is not turned into text for a string
// field.
Value fromTime(const FieldDef& field, const Time& time) {
    if (field.type != FieldType::Time)
        wrongKind(field, "a time");
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 59)
        refuse(field, "the time " + storedTime(time) + " does not exist");
    return storedTime(time);
}

// Logical, date, float and decimal fields have their own output; the rest is shown by the kind the
// value holds, so stored times come out as they are. A date field whose content is no valid date
// gives empty text.
std::string toText(const FieldDef& field, const Value& value) {
    if (isNull(value))
        return {};
    switch (field.type) {
    case FieldType::Logical:
        return toBoolean(field, value) ? "True" : "False";
    case FieldType::Date: {
        auto date = toDate(field, value);
        return date ? formatDate(*date) : std::string();
    }
    case FieldType::Float:
    case FieldType::Decimal:
        return shortestText(toFloat(field, value));
    default:
        break;
    }
    if (auto number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    if (auto number = std::get_if<double>(&value))
        return shortestText(*number);
    // Null, integer and double have returned above, so text is the kind left for this get.
    return std::get<std::string>(value);
}

double toFloat(const FieldDef& field, const Value& value) {
    if (auto number = std::get_if<double>(&value))
        return *number;
    if (auto number = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*number);
    if (auto text = std::get_if<std::string>(&value)) {
        // Text counts as a number for numeric and string fields only. Blank text is refused as not
        // a number, while null gives 0.
        if (!isNumeric(field.type) && field.type != FieldType::String)
            wrongKind(field, "a number");
        double number = 0;
        std::string_view digits = trimmed(*text);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (ec != std::errc() || end != digits.data() + digits.size())
            refuse(field, shown(*text) + " is not a number");
        return number;
    }
    return 0;
}

// Halves round away from zero, so 2.5 gives 3. Text goes through toFloat and may therefore be
// "1e3", which gives 1000. The field's own range is not checked here.
std::int64_t toInteger(const FieldDef& field, const Value& value) {
    if (auto number = std::get_if<std::int64_t>(&value))
        return *number;
    if (auto number = std::get_if<double>(&value))
        return static_cast<std::int64_t>(std::llround(*number));
    if (std::holds_alternative<std::string>(value))
        return std::llround(toFloat(field, value));
    return 0;
}

// Text other than "true" in any case or "1" gives false without an error, whereas fromText refuses
// unknown words.
bool toBoolean(const FieldDef& field, const Value& value) {
    if (auto number = std::get_if<std::int64_t>(&value))
        return *number != 0;
    if (auto number = std::get_if<double>(&value))
        return *number != 0;
    if (auto text = std::get_if<std::string>(&value))
        return equalsIgnoringCase(*text, "true") || *text == "1";
    return false;
}

std::optional<Date> toDate(const FieldDef& field, const Value& value) {
    auto text = std::get_if<std::string>(&value);
    if (!text)
        return std::nullopt;
    Date date;
    // All three numbers must be read and form a real date. Characters after the day are not looked
    // at, so "2024-03-05 10:00" gives the date part.
    if (std::sscanf(text->c_str(), "%4d-%2d-%2d", &date.year, &date.month, &date.day) != 3 || !isValidDate(date))
        return std::nullopt;
    return date;
}

// Uses the same parser as input does, so a stored "09:05" without seconds is read too; a value
// that is not text gives nothing.
std::optional<Time> toTime(const FieldDef& field, const Value& value) {
    auto text = std::get_if<std::string>(&value);
    return text ? parseTime(*text) : std::nullopt;
}

} // namespace pond::db::convert
