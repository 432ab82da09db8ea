/*
 * Every read, write, sync and truncate first passes through injected(), which counts the call and
 * returns an I/O error when the plan picks it. Only calls that get past it are tallied in the
 * shared FileCalls and reach the wrapped file.
 */
#include "tests/support/faulty_file.h"

#include <string>

namespace testsupport {

jet::Status FaultyFile::injected(const char* what) {
    ++callCount_;
    // With failAt(3, true), calls 1 and 2 pass and every call from 3 fails. Without sticky, only
    // call 3 fails. With n = 0, nothing ever fails.
    bool fails = failAt_ != 0 && (callCount_ == failAt_ || (sticky_ && callCount_ > failAt_));
    if (!fails) return jet::Status::ok();
    return jet::Status::ioError(name() + ": injected " + what + " failure at call " +
                                std::to_string(callCount_));
}

jet::Status FaultyFile::readAt(uint64_t offset, std::span<uint8_t> out) {
    if (auto status = injected("read"); !status) return status;
    ++calls_->reads;
    calls_->bytesRead += out.size();
    return inner_->readAt(offset, out);
}

jet::Status FaultyFile::writeAt(uint64_t offset, std::span<const uint8_t> data) {
    if (auto status = injected("write"); !status) return status;
    ++calls_->writes;
    return inner_->writeAt(offset, data);
}

jet::Status FaultyFile::sync() {
    if (auto status = injected("sync"); !status) return status;
    ++calls_->syncs;
    return inner_->sync();
}

jet::Status FaultyFile::truncate(uint64_t size) {
    // Truncates count toward the failing call number but have no tally in FileCalls.
    if (auto status = injected("truncate"); !status) return status;
    return inner_->truncate(size);
}

}  // namespace testsupport
