/*
 * Checks that isOnNetworkDrive calls the temporary folder local and, on Windows, UNC paths remote
 * with either kind of slash.
 */
#include "platform/db/NetworkDrive.h"

#include <gtest/gtest.h>

#include <filesystem>

using pond::db::isOnNetworkDrive;

TEST(NetworkDrive, ATemporaryFolderIsLocal) {
    EXPECT_FALSE(isOnNetworkDrive(std::filesystem::temp_directory_path()));
}

#ifdef _WIN32
TEST(NetworkDrive, UncPathsAreRemote) {
    EXPECT_TRUE(isOnNetworkDrive("\\\\server\\share\\company\\PVData"));
    EXPECT_TRUE(isOnNetworkDrive("//server/share"));
    EXPECT_FALSE(isOnNetworkDrive("C:\\company"));
}
#endif
