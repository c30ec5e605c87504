#include "DataModuleStart.h"

#include "app/Session.h"
#include "app/UMain.h"
#include "data/DataModule.h"
#include "data/StoreSetting.h"
#include "platform/db/StoreLocations.h"
#include "platform/db/odbc/OdbcStore.h"
#include "platform/win/Registry.h"

namespace pond::app {

void createDataModule() { createDataModule(Main1 ? Main1->SYSDir : std::string()); }

void createDataModule(const std::string& systemDirectory)
{
    // Where each store lives is the installation's choice, read before any database connects; a
    // store on a database server is reached through ODBC.
    db::odbc::useServerBackend();
    data::readStoreSetting(session().tspassword());
    data::CreateDMKATLEX({session().Datalocation, systemDirectory, nullptr, {}});
}

void freeDataModule()
{
    data::FreeDMKATLEX();
    db::installationStores().clear(); // wipes the passwords it held
}

std::string sessionAccessCode()
{
    return win::RegistryKey::openLocalMachine("Software\\Norvane\\Pondrick").readString("Session Access Code").value_or("");
}

} // namespace pond::app
