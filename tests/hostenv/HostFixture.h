#pragma once
// A fresh host installation in a scratch folder for each test, and a host-settings component loaded
// against it with message boxes recorded.
#include "hostenv/TSSet.h"
#include "platform/core/ShortDate.h"
#include "tests/support/TestSupport.h"
#include "tools/demoinstall/HostInstallation.h"

#include <gtest/gtest.h>

namespace pond::test {

class HostTest : public ::testing::Test {
protected:
    HostTest()
    {
        host.systemDir = folder.path("System");
        host.sharedDir = folder.path("Shared");
        host.companyDir = folder.path("Company\\");
        host.coreLibrary = tools::standInCoreLibrary();
        host.coreSettings = "[Log]\r\nFile=" + logFile() + "\r\n";
        ts.setPathToData(host.companyDir);
        ts.setId("MARIA");
        ts.setPassword("s3cret!");
    }
    ~HostTest() override
    {
        tools::removeHostKey();
        setShortDateFormat(savedFormat);
    }

    std::string logFile() const { return folder.path("core-calls.log"); }
    std::string calls() const { return readTextFile(logFile()); }

    // Lays the installation down with `coreSettings` added to the stand-in's settings, then loads.
    bool load(const std::string& coreSettings = "")
    {
        host.coreSettings += coreSettings;
        host.layDown();
        ScopedMessages scope(shown);
        hostenv::resetHostNotInstalledNotice();
        return ts.Load();
    }

    ScratchFolder folder;
    tools::HostInstallation host;
    hostenv::TTSSet ts;
    RecordedMessages shown;
    std::string savedFormat = shortDateFormat();
};

} // namespace pond::test
