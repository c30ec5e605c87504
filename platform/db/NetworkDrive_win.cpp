#include "platform/db/NetworkDrive.h"

#include <windows.h>

namespace pond::db {

bool isOnNetworkDrive(const std::filesystem::path& folder) {
    std::string path = std::filesystem::absolute(folder).string();
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'))
        return true; // UNC, \\server\share
    if (path.size() < 2 || path[1] != ':')
        return false;
    std::string root = path.substr(0, 2) + "\\";
    return GetDriveTypeA(root.c_str()) == DRIVE_REMOTE;
}

} // namespace pond::db
