/*
 * Every call on the file system, and on each file opened through it, asks nextCall() for a
 * verdict, so one counter numbers all calls in the order they happen. Proceed passes the call on.
 * Fail returns failure()'s error. FailAfterDoing first does the call anyway, as a crash just after
 * it would. Files are wrapped at open and create so that their calls reach the same counter. Each
 * wrapper holds a reference to the file system, which must outlive it.
 */
#include "tests/support/faulty_file_system.h"

#include <cstring>

namespace testsupport {
namespace {

using jet::Status;
using Verdict = FaultyFileSystem::Verdict;

class FaultyFile final : public jet::File {
  public:
    FaultyFile(FaultyFileSystem& fs, std::unique_ptr<jet::File> base)
        : fs_(fs), base_(std::move(base)) {}

    Status readAt(uint64_t offset, std::span<uint8_t> out) override {
        // A refused read never reaches the base file, so `out` keeps whatever it held.
        if (fs_.nextCall(false) != Verdict::Proceed) {
            return fs_.failure(name(), "cannot read at offset " + std::to_string(offset));
        }
        return base_->readAt(offset, out);
    }

    Status writeAt(uint64_t offset, std::span<const uint8_t> data) override {
        std::string what = "cannot write at offset " + std::to_string(offset);
        switch (fs_.nextCall(false)) {
            case Verdict::Proceed:
                return base_->writeAt(offset, data);
            case Verdict::FailAfterDoing:
                (void)base_->writeAt(offset, data);
                break;
            case Verdict::Fail: {
                // A full disk takes some whole sectors before it refuses.
                size_t part = data.size() / 2 / 512 * 512;
                if (part > 0) (void)base_->writeAt(offset, data.first(part));
                break;
            }
        }
        return fs_.failure(name(), what);
    }

    Status sync() override {
        // A sync passes isSync, so under a Crash plan it fails without reaching the base file.
        if (fs_.nextCall(true) != Verdict::Proceed) {
            return fs_.failure(name(), "cannot flush to disk");
        }
        return base_->sync();
    }

    jet::Result<uint64_t> size() override {
        if (fs_.nextCall(false) != Verdict::Proceed) {
            return fs_.failure(name(), "cannot read the file size");
        }
        return base_->size();
    }

    Status truncate(uint64_t newSize) override {
        switch (fs_.nextCall(false)) {
            case Verdict::Proceed:
                return base_->truncate(newSize);
            case Verdict::FailAfterDoing:
                (void)base_->truncate(newSize);
                break;
            case Verdict::Fail:
                break;
        }
        return fs_.failure(name(), "cannot change the file size");
    }

    const std::string& name() const override { return base_->name(); }

    // Locks count as calls too; a failing one takes nothing, as a refused
    // fcntl() does.
    jet::Result<bool> tryLock(jet::ByteRange range, jet::LockKind kind) override {
        if (fs_.nextCall(false) != Verdict::Proceed) return fs_.failure(name(), "cannot lock");
        return base_->tryLock(range, kind);
    }
    // Unlocking is not counted and is never refused.
    void unlock(jet::ByteRange range) override { base_->unlock(range); }
    jet::Result<bool> lockedByOthers(jet::ByteRange range) override {
        if (fs_.nextCall(false) != Verdict::Proceed) return fs_.failure(name(), "cannot lock");
        return base_->lockedByOthers(range);
    }

    // Reading a tag is not counted and cannot be made to fail.
    std::optional<std::string> readTag(const std::string& key) override {
        return base_->readTag(key);
    }

    // Counted as a sync: it makes the tag durable.
    Status writeTag(const std::string& key, const std::string& value) override {
        switch (fs_.nextCall(true)) {
            case Verdict::Proceed:
                return base_->writeTag(key, value);
            case Verdict::FailAfterDoing:
                (void)base_->writeTag(key, value);
                break;
            case Verdict::Fail:
                break;
        }
        return fs_.failure(name(), "cannot tag the file");
    }

    bool isNamedBy(const std::string& path) override { return base_->isNamedBy(path); }

  private:
    FaultyFileSystem& fs_;
    std::unique_ptr<jet::File> base_;
};

}  // namespace

// Resetting the counter and struck_ makes plan.at count from the first call after this one.
void FaultyFileSystem::setPlan(FaultPlan plan) {
    plan_ = plan;
    calls_ = 0;
    struck_ = false;
}

// With at = 5, calls 1 to 4 proceed and call 5 strikes. Later calls fail when the plan is
// persistent and proceed otherwise. crashAt() always sets persistent, so after a crash every call
// fails.
FaultyFileSystem::Verdict FaultyFileSystem::nextCall(bool isSync) {
    ++calls_;
    if (plan_.kind == FaultPlan::Kind::None || calls_ < plan_.at) return Verdict::Proceed;
    if (calls_ > plan_.at) return plan_.persistent ? Verdict::Fail : Verdict::Proceed;
    struck_ = true;
    if (plan_.kind == FaultPlan::Kind::Crash && !isSync) return Verdict::FailAfterDoing;
    return Verdict::Fail;
}

Status FaultyFileSystem::failure(const std::string& name, const std::string& what) const {
    // A crash names no errno; an Error reports the strerror() text of its errno.
    if (plan_.kind == FaultPlan::Kind::Crash) {
        return Status::ioError(name + ": " + what + ": the process died (simulated crash)");
    }
    return Status::ioError(name + ": " + what + ": " + std::strerror(plan_.error));
}

jet::Result<std::unique_ptr<jet::File>> FaultyFileSystem::openFile(const std::string& path,
                                                                   jet::OpenMode mode) {
    if (nextCall(false) != Verdict::Proceed) return failure(path, "cannot open");
    JET_ASSIGN(auto file, base_.openFile(path, mode));
    return std::unique_ptr<jet::File>(std::make_unique<FaultyFile>(*this, std::move(file)));
}

jet::Result<std::unique_ptr<jet::File>> FaultyFileSystem::createFile(const std::string& path) {
    switch (nextCall(false)) {
        case Verdict::Proceed:
            break;
        case Verdict::FailAfterDoing:
            (void)base_.createFile(path);
            [[fallthrough]];
        case Verdict::Fail:
            return failure(path, "cannot create");
    }
    JET_ASSIGN(auto file, base_.createFile(path));
    return std::unique_ptr<jet::File>(std::make_unique<FaultyFile>(*this, std::move(file)));
}

jet::Result<bool> FaultyFileSystem::fileExists(const std::string& path) {
    if (nextCall(false) != Verdict::Proceed) return failure(path, "cannot look up");
    return base_.fileExists(path);
}

jet::Status FaultyFileSystem::removeFile(const std::string& path) {
    switch (nextCall(false)) {
        case Verdict::Proceed:
            return base_.removeFile(path);
        case Verdict::FailAfterDoing:
            (void)base_.removeFile(path);
            break;
        case Verdict::Fail:
            break;
    }
    return failure(path, "cannot remove");
}

jet::Status FaultyFileSystem::syncFolderOf(const std::string& path) {
    // A folder sync counts as a sync, so a Crash plan stops it before the base.
    if (nextCall(true) != Verdict::Proceed) return failure(path, "cannot flush the folder to disk");
    return base_.syncFolderOf(path);
}

}  // namespace testsupport
