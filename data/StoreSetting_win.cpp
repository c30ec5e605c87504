/*
 * Reads the registry values in two passes, first the stores and then the password belonging to
 * each, and hands the entries to storeLocationsFrom for checking. Without the key the list stays
 * empty and is still applied.
 */
#include "data/StoreSetting.h"

#include "platform/core/Errors.h"
#include "platform/core/Text.h"
#include "platform/win/ProtectedData.h"
#include "platform/win/Registry.h"

namespace pond::data {

void readStoreSetting(std::string_view sessionPassword) {
    win::RegistryKey key = win::RegistryKey::openLocalMachine(kStoreSettingKey);
    std::vector<StoreSettingEntry> entries;
    if (key) {
        const std::string suffix = lowerCase(kStorePasswordSuffix);
        for (const std::string& name : key.valueNames()) {
            // A password value is never a store, whatever its type: its text must not become one.
            std::string lower = lowerCase(name);
            // The size test comes first because the subtraction would wrap round for a name
            // shorter than the suffix.
            if (lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
                continue;
            if (auto store = key.readString(name))
                entries.push_back({name, *store, std::nullopt});
        }
        // Passwords are looked up by entry, so one whose engine name has no store value is not
        // read.
        for (StoreSettingEntry& entry : entries) {
            std::string passwordValue = entry.engineName + kStorePasswordSuffix;
            if (auto stored = key.readBinary(passwordValue)) {
                try {
                    entry.storedPassword = win::unprotectSecret(*stored);
                } catch (const Error& error) {
                    throw Error("The store setting \"" + passwordValue + "\": " + error.what());
                }
            } else if (key.readString(passwordValue)) {
                throw Error("The store setting \"" + passwordValue +
                            "\" holds a password in the clear; store it protected instead");
            }
        }
    }
    // Assigned last, so an error raised anywhere above leaves the previous locations in force.
    db::installationStores() = storeLocationsFrom(entries, sessionPassword);
}

} // namespace pond::data
