/*
 * Couples a reader thread and the caller through a fixed pool of batches. The reader takes a batch
 * from free_, fills it from the source and queues it on full_. next() hands out rows from the
 * front of full_ and puts each emptied batch back on free_. One mutex guards both queues and
 * stopping_, and one condition variable wakes either side on any change.
 */
#include "tools/jetdb/read_ahead_rows.h"

namespace jetdb {

// batches_ is sized once and never resized, so the Batch pointers kept in the queues stay valid.
ReadAheadRows::ReadAheadRows(RowSource& source) : source_(source), batches_(kBatches) {
    for (Batch& batch : batches_) free_.push_back(&batch);
    reader_ = std::thread([this] { read(); });
}

ReadAheadRows::~ReadAheadRows() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the reader cannot miss it between its check and its wait. A reader
        // busy filling a batch finishes it, queues it, and stops at its next wait.
        stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

void ReadAheadRows::read() {
    while (true) {
        Batch* batch = nullptr;
        bool aheadOfTaker = false;
        {
            std::unique_lock lock(mutex_);
            // With every batch full or held by the taker, the reader blocks here; this is what
            // bounds memory.
            changed_.wait(lock, [&] { return stopping_ || !free_.empty(); });
            if (stopping_) return;
            batch = free_.front();
            free_.pop_front();
            // Decided once per batch: with two batches already waiting, every row of this batch is
            // read with withImage set.
            aheadOfTaker = full_.size() >= kAheadBatches;
        }
        batch->count = 0;
        batch->ending = RowStep::Row;
        size_t bytes = 0;
        // The byte count is added after each row, so a batch can pass kBatchBytes by the size of
        // its last row.
        while (batch->count < kBatchRows && bytes < kBatchBytes) {
            // The rows vector only grows, so row objects and their buffers are reused from batch
            // to batch.
            if (batch->rows.size() == batch->count) batch->rows.emplace_back();
            ImportRow& row = batch->rows[batch->count];
            // Work that either side can do goes to the one with time to
            // spare: this side while it is ahead, else the taker.
            row.withImage = aheadOfTaker;
            batch->ending = source_.next(row, batch->fault);
            // A row that ended the source is not counted. The batch is still queued, so the taker
            // sees the end only after the rows before it.
            if (batch->ending != RowStep::Row) break;
            bytes += row.bytes;
            ++batch->count;
        }
        {
            std::lock_guard lock(mutex_);
            full_.push_back(batch);
        }
        changed_.notify_all();
        if (batch->ending != RowStep::Row) return;
    }
}

void ReadAheadRows::giveBack(Batch* batch) {
    for (size_t i = 0; i < batch->count; ++i) {
        ImportRow& row = batch->rows[i];
        // A row read from more than 16 KiB of input is replaced by an empty one, releasing its
        // buffers.
        if (row.bytes > kKeptRowBytes) row = ImportRow{};
    }
    {
        std::lock_guard lock(mutex_);
        free_.push_back(batch);
    }
    changed_.notify_all();
}

RowStep ReadAheadRows::next(ImportRow*& row, RowFault& fault) {
    while (true) {
        if (current_ != nullptr) {
            if (taken_ < current_->count) {
                row = &current_->rows[taken_++];
                return RowStep::Row;
            }
            // The ending batch is never given back, so later calls keep returning the same ending
            // and fault.
            if (current_->ending != RowStep::Row) {
                fault = current_->fault;
                return current_->ending;
            }
            giveBack(current_);
            current_ = nullptr;
        }
        std::unique_lock lock(mutex_);
        // Only the taker waits here. The reader never stops before queuing a batch that holds the
        // ending, so this wait always ends.
        changed_.wait(lock, [&] { return !full_.empty(); });
        current_ = full_.front();
        full_.pop_front();
        taken_ = 0;
    }
}

}  // namespace jetdb
