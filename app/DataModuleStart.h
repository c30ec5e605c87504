#pragma once
#include <string>

namespace pond::app {

// Reads where the stores live (data/StoreSetting.h), then creates the data module (its errors reach
// the caller); it lives until the call ends.
void createDataModule();
// The same for a caller without the main window: the host system directory given.
void createDataModule(const std::string& systemDirectory);
void freeDataModule();

// The access code handed to the host session object: a setting of the installation (HKEY_LOCAL_MACHINE
// "Software\Norvane\Pondrick", value "Session Access Code"), empty when it is not set.
std::string sessionAccessCode();

} // namespace pond::app
