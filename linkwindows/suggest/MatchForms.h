#pragma once
// The forms in which the link suggestions compare catalog and host texts: codes with their writing
// differences taken out, descriptions as words and sizes, vendor names without their legal words.
// Each form is made once per text when a run builds its indexes.
#include <string>
#include <string_view>
#include <vector>

namespace pond::links {

// A code without letter case, blanks and punctuation, and then with the leading zeros of each run
// of digits dropped: "ba-097619" and "BA 97619" both give "BA97619", "1-05" gives "105", "000" "0".
// A normal code is its own normal code.
std::string normalCode(std::string_view code);

// The code's normal forms with a pack suffix or a short prefix taken off ("BA97619-BX", "BA97619/10",
// "T&B-BA97619", "97619BX"), each still at least four characters long; the code's own normal form is
// not among them.
std::vector<std::string> codesWithoutAffix(std::string_view code);

// True when the two texts differ by one character put in, left out, changed, or two neighbours swapped.
bool oneCharacterApart(std::string_view a, std::string_view b);

// A description as words and sizes. Words are in capitals with abbreviations written out ("SQ" and
// "SQR" are "SQUARE", "DP" is "DEEP"); inch and foot marks become the words "IN" and "FT"; numbers
// are values in one spelling: "1-1/2", "1 1/2" and "1.50" are "1.5", "3/4" is "0.75", "04" is "4".
// Filler words ("X", "WITH", "AND", ...) are dropped; the words and the numbers are each sorted.
struct DescriptionForm {
    std::vector<std::string> words;
    std::vector<std::string> numbers; // a multiset: "4 X 4 BOX" holds "4" twice
};
DescriptionForm descriptionForm(std::string_view description);

// True when neither description is without sizes and their sizes differ: a 4" box is no 6" box.
bool sizesDisagree(const DescriptionForm& a, const DescriptionForm& b);

// A company name as words in capitals, legal words and punctuation left out and abbreviations
// written out: "Coldharbour Elec. Supply, Inc." gives COLDHARBOUR ELECTRIC SUPPLY.
std::vector<std::string> companyNameWords(std::string_view name);

// A catalog unit (E each, C hundred, M thousand) against a host unit of measure: 1 agreeing, -1
// disagreeing, 0 when either is blank or the host's unit is no count of pieces.
int unitsAgree(std::string_view catalogUnit, std::string_view hostUnit);

} // namespace pond::links
