#include "Locale.h"

#include <windows.h>

namespace pond::win {

char userDecimalSeparator()
{
    char separator[8] = {};
    // The count includes the terminating NUL: fewer than two is no separator at all.
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator) >= 2 ? separator[0] : '.';
}

} // namespace pond::win
