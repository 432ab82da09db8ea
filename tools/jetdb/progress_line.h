// How far a long command has come, shown on standard error when that is a
// terminal: one line rewritten in place, first after a second, then a few
// times a second. Nothing is shown in a pipe or a log, nor for work done
// within a second.
#pragma once

#include <chrono>
#include <string>

namespace jetdb {

class ProgressLine {
  public:
    ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Ends the line, if one was shown.
    ~ProgressLine();

    // Whether a new text is wanted now: reads the clock, so callers with
    // many small steps ask every so many steps only.
    bool due();
    // Shows the text at once (when standard error is a terminal).
    void show(const std::string& text);
    bool shown() const { return shown_; }
    // Takes the line away, so that what follows starts on a clean line.
    void finish();

  private:
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace jetdb
