#pragma once
// What must hold for the link suggestions' normal forms of any text a host or catalog field holds:
// the forms are made of capitals, digits and points only, a normal form is its own normal form, and
// letter case changes none of them. The first line of an input is taken as one text, the rest as a
// second one for the comparisons of two texts. Empty when everything holds, else what broke.
#include "linkwindows/suggest/MatchForms.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace pond::links::fuzz {

inline bool capitalsAndDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

inline std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

inline std::string matchFormsViolation(std::string_view input)
{
    const size_t line = input.find('\n');
    const std::string_view a = input.substr(0, line);
    const std::string_view b = line == std::string_view::npos ? std::string_view() : input.substr(line + 1);

    const std::string normal = normalCode(a);
    if (!capitalsAndDigits(normal))
        return "a normal code holds more than capitals and digits: " + normal;
    if (normalCode(normal) != normal)
        return "a normal code is not its own normal form: " + normal;
    if (normalCode(asciiLower(a)) != normal)
        return "letter case changes a normal code";
    for (const std::string& form : codesWithoutAffix(a))
        if (!capitalsAndDigits(form) || form.size() < 4 || form == normal ||
            std::none_of(form.begin(), form.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return "a code without its affix is no code to look up: " + form;
    if (oneCharacterApart(a, b) != oneCharacterApart(b, a))
        return "one character apart depends on the order of the two";
    if (a == b && oneCharacterApart(a, b))
        return "a text is one character apart from itself";

    const DescriptionForm form = descriptionForm(a);
    if (!std::is_sorted(form.words.begin(), form.words.end()) ||
        std::adjacent_find(form.words.begin(), form.words.end()) != form.words.end())
        return "the words of a description are not sorted and unique";
    for (const std::string& word : form.words)
        if (word.empty() || !capitalsAndDigits(word))
            return "a description's word is no word: " + word;
    if (!std::is_sorted(form.numbers.begin(), form.numbers.end()))
        return "the sizes of a description are not sorted";
    for (const std::string& number : form.numbers)
        if (number.empty() || std::count(number.begin(), number.end(), '.') > 1 ||
            !std::all_of(number.begin(), number.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
            return "a description's size is no number: " + number;
    const DescriptionForm lower = descriptionForm(asciiLower(a));
    if (lower.words != form.words || lower.numbers != form.numbers)
        return "letter case changes a description's form";
    if (sizesDisagree(form, form))
        return "a description disagrees with itself";
    if (sizesDisagree(form, descriptionForm(b)) != sizesDisagree(descriptionForm(b), form))
        return "sizes disagree in one direction only";

    for (const std::string& word : companyNameWords(a))
        if (word.empty() || !capitalsAndDigits(word))
            return "a company name's word is no word: " + word;
    const int units = unitsAgree(a, b);
    if (units < -1 || units > 1)
        return "units agree outside -1..1";
    return {};
}

} // namespace pond::links::fuzz
