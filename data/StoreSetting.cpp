/*
 * Turns the setting's entries into store locations, checking each one before it is added. The
 * connection text is scanned for its keys only, so that a password written in it can be refused
 * without reading the values. The result is built locally and returned whole, so an error in a
 * later entry discards the earlier ones as well.
 */
#include "data/StoreSetting.h"

#include "platform/core/Errors.h"
#include "platform/core/Secret.h"
#include "platform/core/Text.h"

#include <set>

namespace pond::data {

namespace {

// Strips blanks and tabs only; text made of nothing else comes back empty, which the caller treats
// as a missing store.
std::string trimmed(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

// The attribute keys of an ODBC connection string: "key=value" pairs split by ';', where a value in
// braces may hold ';' itself.
std::vector<std::string> attributeKeys(std::string_view connection) {
    // For "DSN=Host;PWD=x" the first pass takes "dsn" and moves to position 9, just after the
    // semicolon; the second takes "pwd" and ends the loop.
    std::vector<std::string> keys;
    size_t at = 0;
    while (at < connection.size()) {
        size_t equals = connection.find('=', at);
        size_t semicolon = connection.find(';', at);
        // A piece with no equals sign before its semicolon has no key and is skipped, so it cannot
        // swallow the key of the next pair.
        if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
            at = semicolon == std::string_view::npos ? connection.size() : semicolon + 1;
            continue;
        }
        keys.push_back(lowerCase(trimmed(connection.substr(at, equals - at))));
        at = equals + 1;
        while (at < connection.size() && (connection[at] == ' ' || connection[at] == '\t'))
            ++at;
        // Jumps past the closing brace before looking for the semicolon: "Driver={a;b};DSN=c"
        // gives "driver" and "dsn". An unclosed brace ends the scan.
        if (at < connection.size() && connection[at] == '{') {
            size_t close = connection.find('}', at);
            at = close == std::string_view::npos ? connection.size() : close + 1;
        }
        size_t end = connection.find(';', at);
        at = end == std::string_view::npos ? connection.size() : end + 1;
    }
    return keys;
}

} // namespace

StoreSettingEntry::~StoreSettingEntry() {
    if (storedPassword)
        wipe(*storedPassword);
}

db::StoreLocations storeLocationsFrom(const std::vector<StoreSettingEntry>& entries, std::string_view sessionPassword) {
    db::StoreLocations locations;
    std::set<std::string> seen;
    for (const StoreSettingEntry& entry : entries) {
        const std::string where = "The store setting \"" + entry.engineName + "\"";
        if (entry.engineName.empty() || entry.engineName.find_first_of("\\/") != std::string::npos)
            throw Error(where + " does not name an engine database");
        // Names are compared in lower case, so "PACDATA" and "pacdata" count as the same one.
        if (!seen.insert(lowerCase(entry.engineName)).second)
            throw Error(where + " is given twice");
        std::string store = trimmed(entry.store);
        if (store.empty())
            throw Error(where + " names no data source");
        if (equalsIgnoringCase(store, "files")) {
            locations.setLocation(entry.engineName, db::StoreLocation{});
            continue;
        }
        for (const std::string& key : attributeKeys(store))
            if (key == "pwd" || key == "password")
                throw Error(where + " holds a password in the clear; remove it and store the password protected "
                                    "in the value \"" + entry.engineName + kStorePasswordSuffix + "\"");
        // A stored password wins whenever it is present, even if empty; the session password
        // serves only entries without one.
        locations.setLocation(entry.engineName,
                              db::StoreLocation(db::StoreLocation::Engine::Odbc, store,
                                                entry.storedPassword ? std::string_view(*entry.storedPassword)
                                                                     : sessionPassword));
    }
    return locations;
}

} // namespace pond::data
