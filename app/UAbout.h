#pragma once
#include "platform/ui/Dialog.h"
#include "platform/win/Gdi.h"

#include <string>

namespace pond::app {

// The About box: the product's picture, what it is, and the version of the DLL in the host's shared folder.
class TAbout : public ui::Dialog {
public:
    TAbout();
    ~TAbout() override;
    std::string versionShown() const { return version_; }

protected:
    void onInit() override;

private:
    win::Font textFont_;
    std::string version_;
};

} // namespace pond::app
