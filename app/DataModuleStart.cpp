#include "DataModuleStart.h"

#include "app/Session.h"
#include "app/UMain.h"
#include "data/DataModule.h"
#include "platform/win/Registry.h"

namespace pond::app {

void createDataModule()
{
    data::CreateDMKATLEX({session().Datalocation, Main1 ? Main1->SYSDir : std::string(), nullptr, {}});
}

void freeDataModule() { data::FreeDMKATLEX(); }

std::string sessionAccessCode()
{
    return win::RegistryKey::openLocalMachine("Software\\Norvane\\Pondrick").readString("Session Access Code").value_or("");
}

} // namespace pond::app
