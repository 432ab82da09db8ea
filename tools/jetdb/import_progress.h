// How far a long import has come, on a ProgressLine: the rows imported, and
// with --atomic that they are saved together at the end.
#pragma once

#include <cstdint>

#include "tools/jetdb/progress_line.h"

namespace jetdb {

class ImportProgress {
  public:
    // `atomic`: the rows are saved together at the end, and said to be so.
    explicit ImportProgress(bool atomic);

    void rowDone(uint64_t rows);
    // Said once the rows are read and the transaction is being saved (--atomic).
    void saving(uint64_t rows);
    void finish() { line_.finish(); }

  private:
    void show(const char* what, uint64_t rows);

    const char* rowsWord_;
    ProgressLine line_;
};

}  // namespace jetdb
