/*
 * Reads and writes registry values through an owned key handle, paired at opening with a flag that
 * says whether writing is allowed. Reads treat failure as absence: an unopened key, a missing
 * value or a wrong type gives nothing or an empty list. The write methods check the flag first and
 * raise OsError from the returned code, since registry calls return their error instead of leaving
 * it in GetLastError.
 */
#include "Registry.h"

#include "OsError.h"

#include "platform/core/Text.h"

#include <charconv>

namespace pond::win {

namespace {
// Registry paths in this system are written with and without a leading backslash.
std::string relative(const std::string& path)
{
    // Both \Software\X and Software\X give Software\X; a path of backslashes alone gives an empty
    // one.
    size_t start = path.find_first_not_of('\\');
    return start == std::string::npos ? std::string() : path.substr(start);
}
} // namespace

RegistryKey RegistryKey::open(HKEY root, const std::string& path, REGSAM access, bool writable)
{
    HKEY key = nullptr;
    // Any failure, not just a missing key, ends in an unopened key, and the code is dropped.
    if (RegOpenKeyExA(root, relative(path).c_str(), 0, access, &key) != ERROR_SUCCESS)
        return RegistryKey();
    return RegistryKey(key, writable);
}

RegistryKey RegistryKey::openLocalMachine(const std::string& path)
{
    return open(HKEY_LOCAL_MACHINE, path, KEY_READ, false);
}

RegistryKey RegistryKey::openCurrentUser(const std::string& path)
{
    // Both rights are asked for at once, so a key that may be read but not written comes back
    // unopened.
    return open(HKEY_CURRENT_USER, path, KEY_READ | KEY_WRITE, true);
}

RegistryKey RegistryKey::readCurrentUser(const std::string& path)
{
    return open(HKEY_CURRENT_USER, path, KEY_READ, false);
}

RegistryKey RegistryKey::createCurrentUser(const std::string& path)
{
    HKEY key = nullptr;
    // An existing key is opened with its values intact; a new one is kept across restarts.
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, relative(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        throw OsError(static_cast<DWORD>(rc));
    return RegistryKey(key, true);
}

std::optional<std::string> RegistryKey::readString(const std::string& name) const
{
    if (!key_)
        return std::nullopt;
    DWORD type = 0, size = 0;
    // Without a buffer the call only reports the type and the size in bytes, which counts a stored
    // terminator.
    if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    // The value may change between the two calls: read into a buffer of the size just learned and
    // keep only what was really written.
    std::string data(size, '\0');
    if (size && RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                 &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.resize(std::min<size_t>(size, data.size()));
    // The text abc stored with its terminator arrives as 4 bytes and is cut to 3 here.
    size_t nul = data.find('\0');
    if (nul != std::string::npos)
        data.resize(nul);
    return data;
}

std::optional<int> RegistryKey::readInteger(const std::string& name) const
{
    if (!key_)
        return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    // Only the type is asked for; it chooses between the number and the string path.
    if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    if (type == REG_DWORD) {
        // If the value has changed since, a longer one fails the call and a shorter one fails the
        // size check.
        if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            size != sizeof value)
            return std::nullopt;
        // 0xFFFFFFFF comes back as -1, the reverse of the cast in writeInteger.
        return static_cast<int>(value);
    }
    // readString turns away types that are not text, so a binary value ends as nothing.
    std::optional<std::string> text = readString(name);
    if (!text)
        return std::nullopt;
    return parseWholeNumber<int>(*text);
}

std::optional<std::vector<unsigned char>> RegistryKey::readBinary(const std::string& name) const
{
    if (!key_)
        return std::nullopt;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return std::nullopt;
    std::vector<unsigned char> data(size);
    // An empty value skips this call and yields an empty vector, which is not the same as nothing.
    if (size && RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Checked again because the value may have been replaced by one of another type between the
    // calls.
    if (type != REG_BINARY)
        return std::nullopt;
    data.resize(std::min<size_t>(size, data.size()));
    return data;
}

std::vector<std::string> RegistryKey::valueNames() const
{
    std::vector<std::string> names;
    if (!key_)
        return names;
    // Room for the longest value name Windows allows, 16383 characters, and its terminator.
    char name[16384];
    for (DWORD index = 0;; ++index) {
        // Goes in as the buffer size and comes back as the name's length without the terminator,
        // so it must be set anew each round.
        DWORD length = sizeof name;
        if (RegEnumValueA(key_.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<std::string> RegistryKey::subKeyNames() const
{
    std::vector<std::string> names;
    if (!key_)
        return names;
    // Key names are limited to 255 characters, plus the terminator.
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key_.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

void RegistryKey::requireWritable() const
{
    // Stops a write on a read-only or unopened key before the system is asked.
    if (!key_ || !writable_)
        throw Error("Registry key is not open for writing");
}

void RegistryKey::writeString(const std::string& name, const std::string& value)
{
    requireWritable();
    // The size of a REG_SZ value must count the terminator, so abc is stored as 4 bytes.
    LONG rc = RegSetValueExA(key_.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
    if (rc != ERROR_SUCCESS)
        throw OsError(static_cast<DWORD>(rc));
}

void RegistryKey::writeInteger(const std::string& name, int value)
{
    requireWritable();
    DWORD data = static_cast<DWORD>(value);
    LONG rc = RegSetValueExA(key_.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    if (rc != ERROR_SUCCESS)
        throw OsError(static_cast<DWORD>(rc));
}

bool RegistryKey::deleteValue(const std::string& name)
{
    requireWritable();
    // False covers every failure of the call, a missing value among them; a key not open for
    // writing raises instead.
    return RegDeleteValueA(key_.get(), name.c_str()) == ERROR_SUCCESS;
}

bool RegistryKey::deleteCurrentUserTree(const std::string& path)
{
    // Works from the root by path, so no key object and no writable flag is involved.
    return RegDeleteTreeA(HKEY_CURRENT_USER, relative(path).c_str()) == ERROR_SUCCESS;
}

} // namespace pond::win
