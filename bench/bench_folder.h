// Where a benchmark puts its files: GF_BENCH_DIR when set, else a folder
// under the build folder. The disk that matters is the one the database is
// on, and /tmp may be memory.
#pragma once

#include <filesystem>

namespace bench {

// The folder, made when missing.
std::filesystem::path benchFolder();

}  // namespace bench
