#include "data/DataSources.h"

#ifdef _WIN32
#include "platform/core/Messages.h"
#include "platform/win/DataSourceSetup.h"
#endif

namespace pond::data {

std::string dataSourceAttributes(std::string_view dataSource, std::string_view engineName)
{
    std::string block;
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
    win::configureDataSource(win::DataSourceChange::removeSystemSource, kEngineOdbcDriver, attributes);
    if (!win::configureDataSource(win::DataSourceChange::addUserSource, kEngineOdbcDriver, attributes))
        messages().note(kDataSourceFailure);
}
#endif

} // namespace pond::data
