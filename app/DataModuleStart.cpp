#include "DataModuleStart.h"

#include "platform/win/Registry.h"

namespace pond::app {

void createDataModule()
{
    // The data module joins here when the data store lands.
}

std::string sessionAccessCode()
{
    return win::RegistryKey::openLocalMachine("Software\\Norvane\\Pondrick").readString("Session Access Code").value_or("");
}

} // namespace pond::app
