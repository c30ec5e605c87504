/*
 * Packs files given as strings into a zip archive, and works the industry dialog for a test while
 * the code that opened it is still waiting. The action goes into one shared slot and a thread
 * timer looks for the dialog every 30 ms. The action must be set before the dialog opens, and a
 * second one replaces the first.
 */
#include "AppFixture.h"

#include "app/Uindustry.h"
#include "platform/core/Errors.h"

#include <windows.h>
#include <zip.h>

namespace pond::test {

void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files)
{
    zipFile archive = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!archive)
        throw Error("cannot create " + path);
    for (const auto& [name, content] : files) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(archive, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(archive);
    }
    zipClose(archive, nullptr);
}

namespace {

std::function<void(app::Tindustry&)>& nextIndustryDialogAction()
{
    static std::function<void(app::Tindustry&)> action;
    return action;
}

void CALLBACK driveIndustryDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (auto* dialog = dynamic_cast<app::Tindustry*>(ui::Dialog::current())) {
        // Stopped before the action runs, as messages handled during the action could otherwise
        // start it a second time.
        KillTimer(nullptr, timer);
        nextIndustryDialogAction()(*dialog);
    }
}

} // namespace

void whenIndustryDialogShown(std::function<void(app::Tindustry&)> action)
{
    nextIndustryDialogAction() = std::move(action);
    SetTimer(nullptr, 0, 30, &driveIndustryDialog);
}

} // namespace pond::test
