// The one name of a file that every path to it leads to: absolute, with
// symbolic links followed and "." and ".." gone. The companions of a
// database (its journal, its lock file) are named from it, so that a
// database reached through a symbolic link, its own or its folder's, finds
// the same ones as through its target.
#pragma once

#include <string>

namespace jet {

// The resolved path of `path`. A file not made yet resolves through its
// folder; where even that cannot be resolved (no such folder, no right to
// search it), `path` as given.
std::string resolvedPath(const std::string& path);

}  // namespace jet
