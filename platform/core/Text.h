#pragma once
// The one letter-case rule and the one whole-number reader of the system.
//
// Letter case follows the user's ANSI code page: A-Z fold as in ASCII everywhere, so names and
// stored ASCII keys compare the same on every machine; the bytes above 0x7F fold to the code
// page's own lower-case letters (on Windows the ANSI code page with the user's locale, elsewhere
// code page 1252). The byte after a lead byte of a double-byte code page is never folded.
// Texts compare as their folded bytes do, so the order is total and agrees with equality: it
// serves as a sort order and as the collation of indexes that ignore case.
#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace pond {

int compareIgnoringCase(std::string_view a, std::string_view b); // <0, 0 or >0
bool equalsIgnoringCase(std::string_view a, std::string_view b);
inline bool lessIgnoringCase(std::string_view a, std::string_view b) { return compareIgnoringCase(a, b) < 0; }
std::string lowerCase(std::string_view text);
// Names the letter-case rule of this machine: machines with the same fingerprint order texts alike.
// Positive, never zero.
std::int32_t caseRuleFingerprint();

// The whole number `text` spells: an optional sign, then digits, nothing else (no spaces).
// Nothing when it spells none, or one outside the range of T.
template <std::integral T>
std::optional<T> parseWholeNumber(std::string_view text)
{
    bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-'))
        return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A whole number as settings files and stored settings hold it: parseWholeNumber's spelling with
// blanks and tabs around it. Nothing for any other text.
std::optional<int> settingNumber(std::string_view text);

} // namespace pond
