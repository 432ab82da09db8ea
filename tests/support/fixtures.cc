/*
 * Finds the shared fixture files under GF_FIXTURES_DIR/access and makes per-object scratch folders
 * under GF_BINARY_DIR/scratch. copyFixture() joins the two by copying a fixture into a scratch
 * folder.
 */
#include "tests/support/fixtures.h"

#include <unistd.h>
#include <atomic>
#include <fstream>
#include <iterator>

namespace testsupport {

std::filesystem::path fixturePath(const std::string& name) {
    return std::filesystem::path(GF_FIXTURES_DIR) / "access" / name;
}

std::vector<uint8_t> readFixture(const std::string& name) {
    // A missing or unreadable file leaves the stream failed, which yields an empty vector rather
    // than an error.
    std::ifstream in(fixturePath(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

ScratchDir::ScratchDir() {
    // The process id plus a shared atomic counter gives each ScratchDir a distinct name, across
    // threads and processes. remove_all clears anything left behind by an earlier process with the
    // same id.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::path(GF_BINARY_DIR) / "scratch" /
            ("t" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::copyFixture(const std::string& name) const {
    auto target = path_ / name;
    // overwrite_existing lets the same fixture be copied twice into one folder. The added
    // owner_write lets the copy be opened for writing even when the fixture itself is read-only.
    std::filesystem::copy_file(fixturePath(name), target,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return target;
}

}  // namespace testsupport
