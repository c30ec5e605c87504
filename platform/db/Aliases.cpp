/*
 * Keeps named databases, each a list of key and value pairs, in a store that Session reads and
 * writes. addAlias and setAlias put their key=value lines through parametersOf before the store is
 * asked anything, so a malformed name or line changes nothing there; folders turns the stored
 * pairs back into paths. MemoryAliasStore files its entries under lower-cased names, so names
 * differing only in letter case are one.
 */
#include "platform/db/Aliases.h"

#include <algorithm>

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/db/Dictionary.h"

namespace pond::db {

namespace {

std::string lower(std::string_view text) { return lowerCase(text); }

// The only keys parametersOf accepts, in the spelling it stores: "path=C:\Data" is kept under
// "PATH".
const char* const knownKeys[] = {"DDF_PATH", "PATH", "BOUND", "INTEGRITY", "Create_DDF"};

void checkName(std::string_view name) {
    if (name.empty() || name.size() > 64)
        throw Error("A database name must have 1 to 64 characters");
    // Without the cast, bytes above 0x7F would be negative where char is signed and be refused as
    // control characters.
    for (char c : name)
        if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < ' ')
            throw Error("The database name \"" + std::string(name) + "\" holds a character names cannot have");
}

} // namespace

// A key stored with an empty value gives an empty string, not nothing; callers that need a value
// must test for both, as folders does.
std::optional<std::string> parameterValue(const AliasParameters& parameters, std::string_view key) {
    for (const auto& [k, v] : parameters)
        if (equalsIgnoringCase(k, key))
            return v;
    return std::nullopt;
}

std::optional<AliasParameters> MemoryAliasStore::find(std::string_view name) const {
    auto it = aliases_.find(lower(name));
    if (it == aliases_.end())
        return std::nullopt;
    return it->second;
}

void MemoryAliasStore::save(std::string_view name, const AliasParameters& parameters) {
    aliases_[lower(name)] = parameters;
}

bool MemoryAliasStore::remove(std::string_view name) { return aliases_.erase(lower(name)) > 0; }

bool Session::isAlias(std::string_view name) const { return !name.empty() && store_.find(name).has_value(); }

void Session::deleteAlias(std::string_view name) {
    if (name.empty() || !store_.remove(name))
        throw Error("The database name \"" + std::string(name) + "\" does not exist");
}

namespace {

AliasParameters parametersOf(std::string_view name, const std::vector<std::string>& lines) {
    checkName(name);
    AliasParameters parameters;
    for (const std::string& line : lines) {
        // Split at the first equals sign, so a value may hold more of them: "PATH=C:\a=b" gives
        // "C:\a=b".
        auto equals = line.find('=');
        if (equals == std::string::npos)
            throw Error("Database name " + std::string(name) + ": \"" + line + "\" is not of the form key=value");
        std::string key = line.substr(0, equals);
        const char* known = nullptr;
        for (const char* candidate : knownKeys)
            if (equalsIgnoringCase(key, candidate))
                known = candidate;
        if (!known)
            throw Error("Database name " + std::string(name) + ": unknown parameter \"" + key + "\"");
        if (line.find('\0') != std::string::npos)
            throw Error("Database name " + std::string(name) + ": parameter " + key + " holds a zero byte");
        // Looked up among the pairs taken so far, so "PATH=a" followed by "path=b" is refused.
        if (parameterValue(parameters, known))
            throw Error("Database name " + std::string(name) + ": parameter " + key + " is given twice");
        parameters.emplace_back(known, line.substr(equals + 1));
    }
    return parameters;
}

// The same parameters, whatever order the store lists them in.
bool sameParameters(AliasParameters a, AliasParameters b) {
    // The arguments are copies, so the callers' lists keep their order. Values compare exactly,
    // letter case included.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

} // namespace

void Session::addAlias(std::string_view name, const std::vector<std::string>& lines) {
    AliasParameters parameters = parametersOf(name, lines);
    if (isAlias(name))
        throw Error("The database name \"" + std::string(name) + "\" already exists");
    store_.save(name, parameters);
}

void Session::setAlias(std::string_view name, const std::vector<std::string>& lines) {
    AliasParameters parameters = parametersOf(name, lines);
    std::optional<AliasParameters> stored = store_.find(name);
    // Parameters equal to the stored ones are not saved again; a new name, or any difference,
    // replaces the whole list rather than merging into it.
    if (stored && sameParameters(*stored, parameters))
        return;
    store_.save(name, parameters);
}

AliasParameters Session::parameters(std::string_view name) const {
    auto parameters = store_.find(name);
    if (!parameters)
        throw Error("The database name \"" + std::string(name) + "\" does not exist");
    return *parameters;
}

AliasFolders Session::folders(std::string_view name) const {
    AliasParameters found = parameters(name);
    auto dictionary = parameterValue(found, "DDF_PATH");
    auto data = parameterValue(found, "PATH");
    // Neither addAlias nor setAlias requires these two keys, so a database saved without them is
    // refused only here, when its folders are wanted.
    if (!dictionary || dictionary->empty() || !data || data->empty())
        throw Error("The database name \"" + std::string(name) + "\" lacks its DDF_PATH or PATH folder");
    // The folders are text in the user's code page, as the host hands them over.
    return {ansiPath(*dictionary), ansiPath(*data)};
}

} // namespace pond::db
