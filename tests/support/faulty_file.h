// A File wrapper for tests: counts the calls that reach the file and can make
// the Nth call (or every call from the Nth on) fail with an I/O error, the way
// a full disk or a failing device would.
#pragma once

#include <cstdint>
#include <memory>

#include "jet/file.h"

namespace testsupport {

struct FileCalls {
    uint64_t reads = 0;
    uint64_t writes = 0;
    uint64_t syncs = 0;
    uint64_t bytesRead = 0;
};

class FaultyFile final : public jet::File {
  public:
    explicit FaultyFile(std::unique_ptr<jet::File> inner) : inner_(std::move(inner)) {}

    // Call number `n` (1-based, counting reads, writes, syncs and truncates
    // together) fails; with `sticky`, every later call fails too. 0 disables.
    void failAt(uint64_t n, bool sticky = false) {
        failAt_ = n;
        sticky_ = sticky;
    }
    // Shared so a test can keep watching after the database took the file.
    std::shared_ptr<const FileCalls> calls() const { return calls_; }

    jet::Status readAt(uint64_t offset, std::span<uint8_t> out) override;
    jet::Status writeAt(uint64_t offset, std::span<const uint8_t> data) override;
    jet::Status sync() override;
    jet::Result<uint64_t> size() override { return inner_->size(); }
    jet::Status truncate(uint64_t size) override;
    const std::string& name() const override { return inner_->name(); }

  private:
    jet::Status injected(const char* what);

    std::unique_ptr<jet::File> inner_;
    std::shared_ptr<FileCalls> calls_ = std::make_shared<FileCalls>();
    uint64_t callCount_ = 0;
    uint64_t failAt_ = 0;
    bool sticky_ = false;
};

}  // namespace testsupport
