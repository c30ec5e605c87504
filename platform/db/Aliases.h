#pragma once
// Engine database names: a persistent name that stands for a dictionary folder and a data folder,
// registered from a list of "key=value" lines. Names match without regard to case.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pond::db {

// The parameters of one name, as "key", "value" pairs in the order they were given.
using AliasParameters = std::vector<std::pair<std::string, std::string>>;
// A parameter's value; the keys match without regard to case.
std::optional<std::string> parameterValue(const AliasParameters& parameters, std::string_view key);

// Where the names are kept. Windows keeps them per user in the registry; tests use memory.
class AliasStore {
public:
    virtual ~AliasStore() = default;
    virtual std::optional<AliasParameters> find(std::string_view name) const = 0;
    // The name stands for these parameters alone afterwards.
    virtual void save(std::string_view name, const AliasParameters& parameters) = 0;
    virtual bool remove(std::string_view name) = 0; // false when there was no such name
};

class MemoryAliasStore : public AliasStore {
public:
    std::optional<AliasParameters> find(std::string_view name) const override;
    void save(std::string_view name, const AliasParameters& parameters) override;
    bool remove(std::string_view name) override;

private:
    std::map<std::string, AliasParameters> aliases_; // by lower-case name
};

// The signed-on user's own store: HKEY_CURRENT_USER "Software\Norvane\Pondrick\Aliases\<name>" on
// Windows, one value per parameter. Elsewhere a process-wide memory store.
AliasStore& userAliasStore();

struct AliasFolders {
    std::filesystem::path dictionaryFolder; // DDF_PATH
    std::filesystem::path dataFolder;       // PATH
};

class Session {
public:
    explicit Session(AliasStore& store = userAliasStore()) : store_(store) {}

    bool isAlias(std::string_view name) const;
    // Removes the name; a name that does not exist is an error.
    void deleteAlias(std::string_view name);
    // Registers a new name from lines "DDF_PATH=...", "PATH=...", "BOUND=...", "INTEGRITY=...",
    // "Create_DDF=...". An existing name, an unknown key or a line without '=' is an error and
    // stores nothing.
    void addAlias(std::string_view name, const std::vector<std::string>& lines);
    // Registers the name from the same lines, replacing what it stood for. A name that already
    // stands for exactly these parameters is left as it is, so other processes of the same user
    // that read it meanwhile never find it missing.
    void setAlias(std::string_view name, const std::vector<std::string>& lines);
    AliasParameters parameters(std::string_view name) const;
    // The folders a name stands for; an unknown name or one without both folders is an error.
    AliasFolders folders(std::string_view name) const;

private:
    AliasStore& store_;
};

} // namespace pond::db
