/*
 * Formats dates, times and amounts by the regional settings, for use in log lines. The currency
 * text is built from single locale values, read through localeText and localeNumber and gathered
 * into one format record. A setting that cannot be read falls back to a default, and a failed
 * currency call falls back to the plain amount.
 */
#include "LogText.h"

#include "platform/core/ShortDate.h"
#include "pricepush/LogJournal.h"

#include <windows.h>

#include <cstdlib>

namespace pond::pricepush {

namespace {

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
    std::string digits;
    for (char c : grouping)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.empty())
        return 3;
    // A trailing 0 means the last group repeats, which the record expresses by leaving it out:
    // "3;0" gives 30, then 3. Without it a 0 is added: "3" gives 30.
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

std::string logCurrency(double amount)
{
    const std::string cents = centsText(amount);
    std::string decimal = localeText(LOCALE_SMONDECIMALSEP), thousands = localeText(LOCALE_SMONTHOUSANDSEP);
    std::string symbol = localeText(LOCALE_SCURRENCY);
    CURRENCYFMTA format{};
    format.NumDigits = 2;
    format.LeadingZero = localeNumber(LOCALE_ILZERO, 1);
    format.Grouping = groupingNumber(localeText(LOCALE_SMONGROUPING));
    // The record only points into these strings, so they must outlive the GetCurrencyFormatA call.
    format.lpDecimalSep = decimal.data();
    format.lpThousandSep = thousands.data();
    format.NegativeOrder = localeNumber(LOCALE_INEGCURR, 0);
    format.PositiveOrder = localeNumber(LOCALE_ICURRENCY, 0);
    format.lpCurrencySymbol = symbol.data();
    char text[128] = {};
    if (GetCurrencyFormatA(LOCALE_USER_DEFAULT, 0, cents.c_str(), &format, text, sizeof text) == 0)
        return cents;
    return text;
}

} // namespace pond::pricepush
