#pragma once
// The one process-wide short date format. Every date the system shows, logs or parses goes through
// here, so that the host's date style, set once at start-up, holds everywhere.
//
// Format letters: "d"/"dd" day, "m"/"mm" month, "yy"/"yyyy" year; any other character is literal.
#include <optional>
#include <string>

namespace pond {

struct Date {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    friend bool operator==(const Date&, const Date&) = default;
};

bool isValidDate(const Date& date);

// The format of the host's "Date Style" setting: 1 to 6; any other style is "mm/dd/yyyy".
std::string hostDateStyleFormat(int style);

// The current format; "mm/dd/yyyy" until something sets another.
std::string shortDateFormat();
void setShortDateFormat(const std::string& format);

std::string formatDate(const Date& date, const std::string& format);
std::string formatDate(const Date& date); // in the current format

// Years written with one or two digits: below the pivot they are of this century, from it on of the
// last (49 is 2049, 50 is 1950). Catalog issue dates and the host's own go back to the 1990s.
inline constexpr int kTwoDigitYearPivot = 50;
int fullYear(int twoDigitYear);

// Reads a date written in `format`: the fields in the format's order, separated by any of the
// format's literal characters. Years of one or two digits are read through fullYear.
// Returns nothing for text that is not such a date, or not a real calendar date.
std::optional<Date> parseDate(const std::string& text, const std::string& format);
std::optional<Date> parseDate(const std::string& text); // in the current format

} // namespace pond
