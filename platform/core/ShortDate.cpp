/*
 * Writes and reads dates by a format string, and keeps the process-wide format used when none is
 * given. Both directions break the format into the same tokens: writing replaces each field with
 * digits and copies the literals, while reading takes only the field order and the set of
 * separator characters. Reading therefore accepts more than writing produces, and the calendar
 * check at its end has the last word.
 */
#include "ShortDate.h"

#include "platform/core/Text.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace pond {
namespace {

std::string& currentFormat()
{
    static std::string format = "mm/dd/yyyy";
    return format;
}

struct Token {
    char field = 0; // 'd', 'm', 'y', or 0 for a literal
    int width = 0;  // number of letters in the format
    std::string literal;
};

// Groups a run of one letter, ignoring case, into a field and joins neighbouring literal
// characters: "mm/dd/yyyy" gives m of width 2, "/", d of width 2, "/", y of width 4.
std::vector<Token> tokenize(const std::string& format)
{
    std::vector<Token> tokens;
    for (size_t i = 0; i < format.size();) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        if (c == 'd' || c == 'm' || c == 'y') {
            size_t j = i;
            while (j < format.size() && std::tolower(static_cast<unsigned char>(format[j])) == c)
                ++j;
            tokens.push_back({c, static_cast<int>(j - i), {}});
            i = j;
        } else {
            if (tokens.empty() || tokens.back().field != 0)
                tokens.push_back({0, 0, {}});
            tokens.back().literal += format[i];
            ++i;
        }
    }
    return tokens;
}

std::string padded(int value, int width)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

} // namespace

bool isValidDate(const Date& d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1)
        return false;
    // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
    bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    // The month range was checked above, so the index stays inside the table.
    int last = days[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
    return d.day <= last;
}

std::string shortDateFormat() { return currentFormat(); }
void setShortDateFormat(const std::string& format) { currentFormat() = format; }

std::string formatDate(const Date& date, const std::string& format)
{
    std::string out;
    for (const Token& t : tokenize(format)) {
        switch (t.field) {
        case 'd': out += padded(date.day, t.width >= 2 ? 2 : 1); break;
        case 'm': out += padded(date.month, t.width >= 2 ? 2 : 1); break;
        // One or two letters give the last two digits, so 2005 becomes "05"; three or more give
        // four digits.
        case 'y': out += t.width <= 2 ? padded(date.year % 100, 2) : padded(date.year, 4); break;
        default: out += t.literal;
        }
    }
    return out;
}

std::string formatDate(const Date& date) { return formatDate(date, currentFormat()); }

std::optional<Date> parseDate(const std::string& text, const std::string& format)
{
    std::string separators;
    std::vector<char> order;
    for (const Token& t : tokenize(format)) {
        if (t.field)
            order.push_back(t.field);
        else
            separators += t.literal;
    }
    if (order.empty())
        return std::nullopt;

    std::vector<std::string> numbers;
    size_t i = 0;
    // Any literal of the format may stand between any two fields: with "dd.mm/yyyy", "1/2.2024" is
    // read as well.
    auto isSeparator = [&](char c) { return separators.find(c) != std::string::npos; };
    while (i < text.size() && text[i] == ' ')
        ++i;
    size_t end = text.size();
    while (end > i && text[end - 1] == ' ')
        --end;
    while (i < end) {
        size_t j = i;
        while (j < end && std::isdigit(static_cast<unsigned char>(text[j])))
            ++j;
        // Refuses a missing number, as between two separators in a row, and digits run together
        // such as "03052024".
        if (j == i || j - i > 4)
            return std::nullopt;
        numbers.push_back(text.substr(i, j - i));
        i = j;
        if (i < end) {
            if (!isSeparator(text[i]))
                return std::nullopt;
            ++i;
            // A separator must be followed by another number, so "3/7/" is refused.
            if (i == end)
                return std::nullopt;
        }
    }
    if (numbers.size() != order.size())
        return std::nullopt;

    Date date;
    for (size_t k = 0; k < order.size(); ++k) {
        int value = parseWholeNumber<int>(numbers[k]).value_or(0); // one to four digits, checked above
        switch (order[k]) {
        case 'd': date.day = value; break;
        case 'm': date.month = value; break;
        // The number of digits typed decides, not the value: "49" is 2049 but "0049" is the year
        // 49.
        case 'y': date.year = numbers[k].size() <= 2 ? fullYear(value) : value; break;
        }
    }
    // A field the format lacks is still 0 here, so the check refuses that too.
    if (!isValidDate(date))
        return std::nullopt;
    return date;
}

std::optional<Date> parseDate(const std::string& text) { return parseDate(text, currentFormat()); }

int fullYear(int twoDigitYear) { return twoDigitYear < kTwoDigitYearPivot ? 2000 + twoDigitYear : 1900 + twoDigitYear; }

std::string hostDateStyleFormat(int style)
{
    static const char* const formats[] = {"mm-dd-yyyy", "dd-mm-yyyy", "yyyy-mm-dd",
                                          "mm/dd/yyyy", "dd/mm/yyyy", "yyyy/mm/dd"};
    return style >= 1 && style <= 6 ? formats[style - 1] : "mm/dd/yyyy";
}

} // namespace pond
