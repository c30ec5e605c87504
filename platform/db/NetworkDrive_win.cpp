#include "platform/db/NetworkDrive.h"

#include <windows.h>

namespace pond::db {

namespace {
bool isUncPath(const std::string& path) {
    return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}
} // namespace

bool isOnNetworkDrive(const std::filesystem::path& folder) {
    // A UNC name is remote as given; making it absolute first may turn it into a form that hides that.
    if (isUncPath(folder.string()))
        return true; // \\server\share
    std::string path = std::filesystem::absolute(folder).string();
    if (isUncPath(path))
        return true;
    if (path.size() < 2 || path[1] != ':')
        return false;
    std::string root = path.substr(0, 2) + "\\";
    return GetDriveTypeA(root.c_str()) == DRIVE_REMOTE;
}

} // namespace pond::db
