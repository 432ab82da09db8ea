// The engine's POSIX file over a descriptor opened elsewhere: for the sharing
// layer, which opens the lock file and the database with flags and fallbacks
// of its own and then locks through the File.
#pragma once

#include <memory>
#include <string>

#include "jet/file.h"

namespace jet {

// Takes `fd` (open, closed by the File); `name` names it in messages.
std::unique_ptr<File> posixFileOver(std::string name, int fd);

}  // namespace jet
