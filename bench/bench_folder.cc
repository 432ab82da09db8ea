/*
 * Picks the benchmark folder, from GF_BENCH_DIR or else the build folder, and makes it.
 */
#include "bench/bench_folder.h"

#include <cstdlib>

namespace bench {

std::filesystem::path benchFolder() {
    const char* chosen = std::getenv("GF_BENCH_DIR");
    std::filesystem::path folder = chosen ? std::filesystem::path(chosen)
                                          : std::filesystem::path(GF_BINARY_DIR) / "bench-files";
    // Without an error code argument, this throws filesystem_error when the folder cannot be made.
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace bench
