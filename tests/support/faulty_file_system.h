// Wraps a file system and counts every call on it and on the files opened
// through it (open, create, exists, remove, folder sync, read, write, sync,
// size, truncate, and taking or asking about a lock). A plan makes call N
// fail:
//
//  - Error: call N fails with an errno (ENOSPC, EIO, ...), once or from then
//    on. A failing write first writes part of its data, as a full disk does.
//  - Crash: the process dies at call N. A write, truncation, creation or
//    removal there still happens (the crash model decides what of it the disk
//    keeps); a sync there does not. Every later call fails, so the code under
//    test goes on without effect, and the test then calls
//    CrashFileSystem::crash() on the file system underneath.
//
// Tests walk N from 1 upward over an operation, until a run no longer meets
// the fault.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "jet/file_system.h"

namespace testsupport {

struct FaultPlan {
    enum class Kind { None, Error, Crash };
    Kind kind = Kind::None;
    uint64_t at = 0;          // the failing call, counting from 1 after setPlan()
    int error = 0;            // errno of an Error
    bool persistent = false;  // an Error fails every call from `at` on

    static FaultPlan none() { return {}; }
    static FaultPlan errorAt(uint64_t at, int error, bool persistent) {
        return {Kind::Error, at, error, persistent};
    }
    static FaultPlan crashAt(uint64_t at) { return {Kind::Crash, at, 0, true}; }
};

class FaultyFileSystem final : public jet::FileSystem {
  public:
    explicit FaultyFileSystem(jet::FileSystem& base) : base_(base) {}

    // Starts counting calls from zero under a new plan.
    void setPlan(FaultPlan plan);
    uint64_t calls() const { return calls_; }
    // True once the plan's fault has struck.
    bool struck() const { return struck_; }

    jet::Result<std::unique_ptr<jet::File>> openFile(const std::string& path,
                                                     jet::OpenMode mode) override;
    jet::Result<std::unique_ptr<jet::File>> createFile(const std::string& path) override;
    jet::Result<bool> fileExists(const std::string& path) override;
    jet::Status removeFile(const std::string& path) override;
    jet::Status syncFolderOf(const std::string& path) override;

    // For the wrapped files: what call number `calls_` + 1 must do.
    enum class Verdict { Proceed, Fail, FailAfterDoing };
    Verdict nextCall(bool isSync);
    jet::Status failure(const std::string& name, const std::string& what) const;

  private:
    jet::FileSystem& base_;
    FaultPlan plan_;
    uint64_t calls_ = 0;
    bool struck_ = false;
};

}  // namespace testsupport
