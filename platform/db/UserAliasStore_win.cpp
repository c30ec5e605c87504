#include "platform/db/Aliases.h"

#include "platform/win/OsError.h"
#include "platform/win/Registry.h"

namespace pond::db {

namespace {

const std::string aliasRoot = "Software\\Norvane\\Pondrick\\Aliases";

// One registry key per name; the registry matches key names without regard to case, as the names do.
class RegistryAliasStore : public AliasStore {
public:
    std::optional<AliasParameters> find(std::string_view name) const override {
        auto key = win::RegistryKey::openCurrentUser(pathOf(name));
        // A missing key gives no result, while a key without readable values gives an empty
        // parameter list.
        if (!key)
            return std::nullopt;
        AliasParameters parameters;
        for (const std::string& valueName : key.valueNames())
            if (auto value = key.readString(valueName))
                parameters.emplace_back(valueName, *value);
        return parameters;
    }

    // Written over what is stored, never removed first: another process of the same user (a second
    // session on one machine) may be reading the name or saving it at the same moment. A key that
    // process removes while this one writes is made again.
    void save(std::string_view name, const AliasParameters& parameters) override {
        for (int attempt = 1;; ++attempt) {
            try {
                auto key = win::RegistryKey::createCurrentUser(pathOf(name));
                for (const auto& [parameter, value] : parameters)
                    key.writeString(parameter, value);
                for (const std::string& stored : key.valueNames())
                    if (!parameterValue(parameters, stored))
                        key.deleteValue(stored);
                return;
            } catch (const win::OsError& error) {
                if (error.code() != ERROR_KEY_DELETED || attempt == 3)
                    throw;
            }
        }
    }

    bool remove(std::string_view name) override { return win::RegistryKey::deleteCurrentUserTree(pathOf(name)); }

private:
    static std::string pathOf(std::string_view name) { return aliasRoot + "\\" + std::string(name); }
};

} // namespace

AliasStore& userAliasStore() {
    static RegistryAliasStore store;
    return store;
}

} // namespace pond::db
