#pragma once
// The user's number format, as the regional settings give it.

namespace pond::win {

// The first character of the user's decimal separator; a point when the setting cannot be read or
// is empty.
char userDecimalSeparator();

} // namespace pond::win
