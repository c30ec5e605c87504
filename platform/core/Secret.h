#pragma once
// Secrets (the signed-on user's password) live in memory only. Every copy is wiped before its
// buffer is given back or reused, so no freed block keeps the text.
#include <string>
#include <string_view>

namespace pond {

inline void wipe(std::string& secret) noexcept
{
    volatile char* bytes = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        bytes[i] = 0;
    secret.clear();
}

// The old text is wiped first; a longer new text then moves to a new buffer and the wiped one is freed.
inline void replaceSecret(std::string& secret, std::string_view value)
{
    wipe(secret);
    secret.assign(value.data(), value.size());
}

} // namespace pond
