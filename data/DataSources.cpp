/*
 * Builds the zero-separated attribute text the ODBC installer takes and, on Windows, hands that
 * one block to two calls in turn, a removal and then an add.
 */
#include "data/DataSources.h"

#ifdef _WIN32
#include "platform/core/Messages.h"

#include <windows.h>
#include <odbcinst.h>
#endif

namespace pond::data {

std::string dataSourceAttributes(std::string_view dataSource, std::string_view engineName)
{
    std::string block;
    // The zero must be appended by hand, since a view brings no terminator; the extra one at the
    // end leaves two in a row.
    auto add = [&block](std::string_view attribute) {
        block += attribute;
        block += '\0';
    };
    add("SERVER=");
    add("DESCRIPTION=DSN used by Norvane for TS");
    add("DSN=" + std::string(dataSource));
    add("DBQ=" + std::string(engineName));
    add("UID=");
    add("PWD=");
    block += '\0';
    return block;
}

#ifdef _WIN32
void registerDataSource(std::string_view dataSource, std::string_view engineName)
{
    std::string attributes = dataSourceAttributes(dataSource, engineName);
    // A system data source of the same name would hide the user one from every ODBC client.
    SQLConfigDataSource(nullptr, ODBC_REMOVE_SYS_DSN, kEngineOdbcDriver, attributes.c_str());
    // Only the add is checked, so a removal that finds nothing does not count as a failure.
    if (!SQLConfigDataSource(nullptr, ODBC_ADD_DSN, kEngineOdbcDriver, attributes.c_str()))
        messages().note(kDataSourceFailure);
}
#endif

} // namespace pond::data
