#pragma once
// The first-run creation of the private data store below the company data folder: the store's
// files unpacked from the host's archive, the engine alias and the version file. It never overwrites
// a file that is there and never leaves a half-built store behind: the archive is unpacked into a
// folder beside the store and moved in file by file, the dictionary file (File.DDF) last, so a store
// without File.DDF is one the next start completes. Workstations starting at once create it once:
// the one that creates it holds a lock file beside the store ("TRData.creating"), the others wait.
#include <string>

namespace pond::app {

struct FirstRunPaths {
    std::string dataLocation; // the company data folder
    std::string systemDir;    // the host system directory; its MISC folder holds the archive
};

// True when the store's dictionary file is missing, so the first-run creation must run. Only "not
// found" counts as missing: a folder that cannot be reached raises.
bool privateStoreMissing(const std::string& dataLocation);

// Runs the creation; raises pond::Error saying what failed and on which path.
void layDownPrivateStore(const FirstRunPaths& paths);

} // namespace pond::app
