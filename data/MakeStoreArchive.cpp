// make-store-archive FOLDER: lays the empty private store (its dictionary and empty tables) into
// FOLDER, which the build then packs into the archive the first start unpacks. Built for the
// machine that builds, so it runs in either tree.
#include "data/StoreBuilder.h"
#include "data/Tables.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-store-archive FOLDER\n");
        return 2;
    }
    try {
        std::filesystem::path folder = argv[1];
        std::filesystem::remove_all(folder);
        // Lower-case names: the first start looks for file.ddf to tell whether the store is there.
        pond::data::writeDictionary(folder, pond::data::privateTables(), true);
        // Laid down through the database layer, which keeps every data file in the plain
        // rollback-journal mode: a file packed in write-ahead mode could not be opened over a network.
        pond::data::createTables(folder, folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-store-archive: %s\n", e.what());
        return 1;
    }
    return 0;
}
