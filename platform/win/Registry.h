#pragma once
// Registry keys: HKEY_LOCAL_MACHINE is only ever read, HKEY_CURRENT_USER read and written.
// Values of an unexpected type or shape read as absent, never as garbage.
#include "Handle.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace pond::win {

struct RegKeyTraits {
    using Type = HKEY;
    static Type null() { return nullptr; }
    static void release(Type key) { RegCloseKey(key); }
};

class RegistryKey {
public:
    // Nothing (an unopened key) when the key does not exist or cannot be read.
    static RegistryKey openLocalMachine(const std::string& path);
    static RegistryKey openCurrentUser(const std::string& path);
    // Read access only, for a key that is only read: works where writing is not allowed.
    static RegistryKey readCurrentUser(const std::string& path);
    // Creates the key and its parents when missing; raises on failure.
    static RegistryKey createCurrentUser(const std::string& path);

    explicit operator bool() const { return static_cast<bool>(key_); }

    // REG_SZ or REG_EXPAND_SZ (unexpanded); the text ends at its first NUL, stored terminator or not.
    std::optional<std::string> readString(const std::string& name) const;
    // REG_DWORD, or a string holding a whole decimal number.
    std::optional<int> readInteger(const std::string& name) const;
    // REG_BINARY.
    std::optional<std::vector<unsigned char>> readBinary(const std::string& name) const;
    std::vector<std::string> valueNames() const;
    std::vector<std::string> subKeyNames() const;

    void writeString(const std::string& name, const std::string& value);
    void writeInteger(const std::string& name, int value);
    bool deleteValue(const std::string& name);

    HKEY get() const { return key_.get(); }

    // Removes a key of HKEY_CURRENT_USER with everything below it; false when it was not there.
    static bool deleteCurrentUserTree(const std::string& path);

private:
    RegistryKey(HKEY key, bool writable) : key_(key), writable_(writable) {}
    RegistryKey() = default;
    static RegistryKey open(HKEY root, const std::string& path, REGSAM access, bool writable);
    void requireWritable() const;

    UniqueHandle<RegKeyTraits> key_;
    bool writable_ = false;
};

} // namespace pond::win
