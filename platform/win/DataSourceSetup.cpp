#include "DataSourceSetup.h"

#include <windows.h>
#include <odbcinst.h>

namespace pond::win {

bool configureDataSource(DataSourceChange change, const char* driver, const std::string& attributes)
{
    const WORD request = change == DataSourceChange::addUserSource ? ODBC_ADD_DSN : ODBC_REMOVE_SYS_DSN;
    return SQLConfigDataSource(nullptr, request, driver, attributes.c_str()) != FALSE;
}

} // namespace pond::win
