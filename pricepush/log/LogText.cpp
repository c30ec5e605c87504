/*
 * Formats the log's date, time and amounts by the settings of the Windows user. An amount first
 * becomes a plain number text with a point, by centsText for logCurrency or by snprintf for
 * amountCurrency, and currencyText then lets GetCurrencyFormatA dress it. The settings are asked
 * for again at each call and not kept here.
 */
#include "pricepush/log/LogText.h"

#include "platform/core/ShortDate.h"
#include "pricepush/log/LogJournal.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pond::pricepush {

namespace {

// A failed query gives an empty text, which localeNumber answers with its fallback.
std::string localeText(LCTYPE type)
{
    char text[32] = {};
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text, sizeof text) > 0 ? std::string(text) : std::string();
}

UINT localeNumber(LCTYPE type, UINT fallback)
{
    std::string text = localeText(type);
    return text.empty() ? fallback : static_cast<UINT>(std::strtoul(text.c_str(), nullptr, 10));
}

// The locale's grouping text ("3;0", "3;2;0", "3") as the format record's number (3, 32, 30).
UINT groupingNumber(const std::string& grouping)
{
    // The two notations treat the final zero in opposite ways: in the locale's text it repeats the
    // last group, in the format record it stops the repeating. So "3;0" loses its zero and gives
    // 3, while "3" gains one and gives 30. A lone "0" gives 0, no grouping.
    std::string digits;
    for (char c : grouping)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.empty())
        return 3;
    if (digits.back() == '0')
        digits.pop_back();
    else
        digits += '0';
    return digits.empty() ? 0 : static_cast<UINT>(std::strtoul(digits.c_str(), nullptr, 10));
}

} // namespace

std::string logDate()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return formatDate(Date{now.wYear, now.wMonth, now.wDay});
}

std::string logTime()
{
    char text[64] = {};
    if (GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, text, sizeof text) == 0)
        return {};
    return text;
}

namespace {

// A number text of digits, a point and decimals in the user's currency format with `digits` decimals.
std::string currencyText(const std::string& number, UINT digits)
{
    std::string decimal = localeText(LOCALE_SMONDECIMALSEP), thousands = localeText(LOCALE_SMONTHOUSANDSEP);
    std::string symbol = localeText(LOCALE_SCURRENCY);
    CURRENCYFMTA format{};
    format.NumDigits = digits;
    format.LeadingZero = localeNumber(LOCALE_ILZERO, 1);
    format.Grouping = groupingNumber(localeText(LOCALE_SMONGROUPING));
    // The record holds bare pointers into these local strings, so they must stay alive and
    // unchanged until GetCurrencyFormatA returns.
    format.lpDecimalSep = decimal.data();
    format.lpThousandSep = thousands.data();
    format.NegativeOrder = localeNumber(LOCALE_INEGCURR, 0);
    format.PositiveOrder = localeNumber(LOCALE_ICURRENCY, 0);
    format.lpCurrencySymbol = symbol.data();
    char text[128] = {};
    // If Windows refuses the format, the log still gets the plain number.
    if (GetCurrencyFormatA(LOCALE_USER_DEFAULT, 0, number.c_str(), &format, text, sizeof text) == 0)
        return number;
    return text;
}

} // namespace

std::string logCurrency(double amount) { return currencyText(centsText(amount), 2); }

std::string amountCurrency(double amount)
{
    // An amount that is no finite number gives an empty text here, where logCurrency shows zero.
    if (!std::isfinite(amount))
        return {};
    // Room for the largest double in fixed notation: 309 digits, a sign, the point and four
    // decimals.
    char number[400];
    std::snprintf(number, sizeof number, "%.4f", amount);
    std::string text = number;
    // The decimals it needs beyond two: 12.5000 shows as 12.50, 12.3450 as 12.345.
    UINT digits = 4;
    while (digits > 2 && text.back() == '0') {
        text.pop_back();
        --digits;
    }
    // digits matches the decimals left in the text, so Windows has nothing more to round.
    return currencyText(text, digits);
}

} // namespace pond::pricepush
