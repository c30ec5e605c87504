#pragma once
// The host installation's registry key under HKEY_LOCAL_MACHINE and the two folders it names. The
// add-on reads the host only through hostenv; this is the one place the key is spelled.
#include <string>

namespace pond::hostenv {

inline constexpr const char* kHostRegistryKey = "Software\\Timberline\\General";

// The host's system folder ("System Directory") and shared folder ("Shared Directory"); empty when
// the host is not installed or the value cannot be read.
std::string hostSystemDirectory();
std::string hostSharedDirectory();

} // namespace pond::hostenv
