#pragma once
// The host's stored form of a vendor code, and the plain-number test behind it.
#include <string>
#include <string_view>

namespace pond::data {

// A numeric code comes out right-aligned in ten characters (a longer one keeps its last ten); any
// other code is trimmed of blanks and control characters; a blank code gives the empty text.
std::string Formatsupplier(std::string_view Supplier);

// True for digits, possibly with "$", "(" and ")" and blanks around them; a blank inside, a sign,
// a decimal point, a letter or any other character makes the text not a plain number.
bool IsInteger(std::string_view StrInt);

// The text without leading and trailing blanks and control characters.
std::string_view trimmed(std::string_view text);

// A host key as the host's fixed-width keys compare it: without its trailing blanks.
std::string_view hostKey(std::string_view key);

} // namespace pond::data
