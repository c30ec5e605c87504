#pragma once
// Reading zip archives (minizip over zlib).
#include <string>
#include <vector>

namespace pond::zip {

// Unpacks every entry of the archive into `folder` (which must exist), creating sub-folders as the
// entries name them. The archive's file attributes and times are not restored. An entry whose name
// would lead outside `folder` (absolute, a drive, or "..") is refused before anything is written; a
// file that is already there is never replaced (that entry raises).
// Raises pond::Error naming the archive and the entry on any failure. Returns the names unpacked.
std::vector<std::string> extractAll(const std::string& archive, const std::string& folder);

} // namespace pond::zip
