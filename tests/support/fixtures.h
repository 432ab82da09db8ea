// Where the tests find the shared real Access files, and scratch folders for
// the databases they make.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Path of a real Access file in the shared fixtures ("testV2000.mdb").
std::filesystem::path fixturePath(const std::string& name);

// The bytes of a real Access file in the shared fixtures, to patch in memory
// and open with jet::makeMemoryFile.
std::vector<uint8_t> readFixture(const std::string& name);

// A fresh, empty folder under the build tree, removed when the object dies.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Copies a fixture into the folder (writable) and returns the copy's path.
    std::filesystem::path copyFixture(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

}  // namespace testsupport
