#include "platform/db/NetworkDrive.h"

#include <sys/vfs.h>

namespace pond::db {

bool isOnNetworkDrive(const std::filesystem::path& folder) {
    struct statfs info {};
    if (statfs(folder.c_str(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE, such as sshfs
        return true;
    default:
        return false;
    }
}

} // namespace pond::db
