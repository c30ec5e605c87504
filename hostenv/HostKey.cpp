#include "HostKey.h"

#include "platform/win/Registry.h"

namespace pond::hostenv {

namespace {

std::string hostFolder(const char* valueName)
{
    return win::RegistryKey::openLocalMachine(kHostRegistryKey).readString(valueName).value_or("");
}

} // namespace

std::string hostSystemDirectory() { return hostFolder("System Directory"); }

std::string hostSharedDirectory() { return hostFolder("Shared Directory"); }

} // namespace pond::hostenv
