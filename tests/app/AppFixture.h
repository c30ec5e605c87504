#pragma once
// A host installation with the add-on laid down in a scratch folder, and the add-on's session state
// pointed at its company folder; message boxes are recorded.
#include "app/Session.h"
#include "platform/core/Messages.h"
#include "platform/core/Paths.h"
#include "tests/support/TestSupport.h"
#include "data/DataSources.h"
#include "tools/demoinstall/HostInstallation.h"
#include "tools/odbcdriver/StandInDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace pond::app {
class Tindustry;
}

namespace pond::test {

// Writes a zip archive holding the given files (name, content).
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files);

// Runs `action` on the industry dialog as soon as the next one is shown.
void whenIndustryDialogShown(std::function<void(app::Tindustry&)> action);

class AppTest : public ::testing::Test {
protected:
    AppTest() : scope(shown)
    {
        host.systemDir = folder.path("System");
        host.sharedDir = folder.path("Shared");
        host.companyDir = folder.path("Company");
        host.coreLibrary = tools::standInCoreLibrary();
        host.storeArchive = tools::programFolder() + "TREpdata.epd";
        host.hostDatabases = true;
        host.vendors = {{"       100", "Graybar Supply Co."}, {"BORDER", "Border States Electric"}};
        tools::registerOdbcDriver(data::kEngineOdbcDriver, tools::standInOdbcSetupLibrary());
        app::session().Datalocation = host.companyDir;
        app::session().TsUserid = "MARIA";
        app::session().setPassword("s3cret!");
    }
    ~AppTest() override
    {
        tools::removeHostKey();
        tools::removeOdbcDriver(data::kEngineOdbcDriver);
    }

    std::string store(const std::string& file = "") const { return host.companyDir + "\\PVData\\TRData\\" + file; }

    ScratchFolder folder;
    tools::HostInstallation host;
    RecordedMessages shown;
    ScopedMessages scope;
};

} // namespace pond::test
