#include "DataModuleStart.h"

#include "app/Session.h"
#include "app/UMain.h"
#include "data/DataModule.h"
#include "platform/win/Registry.h"

namespace pond::app {

void createDataModule() { createDataModule(Main1 ? Main1->SYSDir : std::string()); }

void createDataModule(const std::string& systemDirectory)
{
    data::CreateDMKATLEX({session().Datalocation, systemDirectory, nullptr, {}});
}

void freeDataModule() { data::FreeDMKATLEX(); }

std::string sessionAccessCode()
{
    return win::RegistryKey::openLocalMachine("Software\\Norvane\\Pondrick").readString("Session Access Code").value_or("");
}

} // namespace pond::app
