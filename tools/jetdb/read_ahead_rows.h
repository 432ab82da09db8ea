// A RowSource read on a thread of its own, a few batches ahead of the rows
// taken: an import parses its input on one core while the engine writes on
// another. The rows come in the source's order, ending as the source ends
// (with its fault, after every row before it).
//
// Memory stays bounded: kBatches batches in all, each closed at kBatchRows
// rows or kBatchBytes of input, and a row's buffers are given back once it
// was read from more than kKeptRowBytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/jetdb/import_rows.h"

namespace jetdb {

class ReadAheadRows {
  public:
    // `source` outlives this object, and is read on its thread only until
    // this object is destroyed.
    explicit ReadAheadRows(RowSource& source);
    ~ReadAheadRows();
    ReadAheadRows(const ReadAheadRows&) = delete;
    ReadAheadRows& operator=(const ReadAheadRows&) = delete;

    // The next row (valid until the next call), the end, or the source's fault.
    RowStep next(ImportRow*& row, RowFault& fault);

    static constexpr size_t kBatches = 4;
    static constexpr size_t kBatchRows = 256;
    static constexpr size_t kBatchBytes = size_t{1} << 20;
    static constexpr size_t kKeptRowBytes = size_t{16} << 10;
    // Batches waiting to be taken from which the reading side counts as
    // ahead, and asks the source for whole rows (ImportRow::withImage).
    static constexpr size_t kAheadBatches = 2;

  private:
    struct Batch {
        std::vector<ImportRow> rows;
        size_t count = 0;               // rows of this batch
        RowStep ending = RowStep::Row;  // End or Fault when the source ended in it
        RowFault fault;
    };

    void read();
    // The batch whose rows were all taken goes back to the reader.
    void giveBack(Batch* batch);

    RowSource& source_;
    std::vector<Batch> batches_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch*> free_;  // for the reader to fill
    std::deque<Batch*> full_;  // for next() to take, in order
    bool stopping_ = false;
    Batch* current_ = nullptr;  // the batch next() takes rows from
    size_t taken_ = 0;          // of current_'s rows
    std::thread reader_;        // last: it starts once all else is made
};

}  // namespace jetdb
