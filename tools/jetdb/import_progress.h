// How far a long import has come, shown on standard error when that is a
// terminal: one line rewritten in place, first after a second, then a few
// times a second. Nothing is shown in a pipe or a log.
#pragma once

#include <chrono>
#include <cstdint>

namespace jetdb {

class ImportProgress {
  public:
    // `atomic`: the rows are saved together at the end, and said to be so.
    explicit ImportProgress(bool atomic);
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;
    // Ends the line, if one was shown.
    ~ImportProgress();

    void rowDone(uint64_t rows);
    // Said once the rows are read and the transaction is being saved (--atomic).
    void saving(uint64_t rows);
    void finish();

  private:
    void show(const char* what, uint64_t rows);

    const char* rowsWord_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace jetdb
