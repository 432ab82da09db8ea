// Buffered standard output for commands that print one line per item. The
// first line goes out at once, so a pipe sees output straight away however
// large the table; after that lines are written in blocks, or one by one on a
// terminal. Write errors (a full disk) come back as a Status.
#pragma once

#include <string>

#include "jet/status.h"

namespace jetdb {

class LineOutput {
  public:
    explicit LineOutput(int fd = 1);
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    // Lines are built in place here, then handed over with endLine().
    std::string& buffer() { return buffer_; }
    jet::Status endLine();
    jet::Status flush();

  private:
    static constexpr size_t kBlockSize = 64 * 1024;

    int fd_;
    bool interactive_;
    bool firstLineWritten_ = false;
    std::string buffer_;
};

}  // namespace jetdb
