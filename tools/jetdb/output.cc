/*
 * Collects whole lines in one string and sends them to a file descriptor with write, looping over
 * partial writes and retrying when interrupted by a signal.
 */
#include "tools/jetdb/output.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace jetdb {

LineOutput::LineOutput(int fd) : fd_(fd), interactive_(::isatty(fd) == 1) {
    // Room for a full block plus the line that crosses it.
    buffer_.reserve(kBlockSize + 4096);
}

jet::Status LineOutput::endLine() {
    buffer_ += '\n';
    // A line is flushed when it is the first line, when the output is a terminal, or once the
    // buffer reaches kBlockSize.
    if (!firstLineWritten_ || interactive_ || buffer_.size() >= kBlockSize) {
        firstLineWritten_ = true;
        return flush();
    }
    return jet::Status::ok();
}

jet::Status LineOutput::flush() {
    size_t written = 0;
    while (written < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + written, buffer_.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The buffer is dropped on error, so lines not yet written are lost.
            buffer_.clear();
            return jet::Status::ioError(std::string("cannot write the output: ") +
                                        std::strerror(errno));
        }
        written += static_cast<size_t>(n);
    }
    buffer_.clear();
    return jet::Status::ok();
}

}  // namespace jetdb
