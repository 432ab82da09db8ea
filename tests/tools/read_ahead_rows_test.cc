/*
 * Tests ReadAheadRows, which wraps a RowSource and gives out its rows through next(). CountingRows
 * is a scripted source: it numbers each row it makes and counts every call that comes after its
 * end. That lets the tests check three things: that rows keep their order, that the final End or
 * Fault comes through, and how far the reader runs ahead of the consumer. The tests read the
 * source's counters only after the ending is seen or the reader is destroyed.
 */
#include "tools/jetdb/read_ahead_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace jetdb {
namespace {

// Rows numbered 1..count, each `bytes` long, then End or a fault.
class CountingRows : public RowSource {
  public:
    CountingRows(uint64_t count, size_t bytes, bool endsInFault)
        : count_(count), bytes_(bytes), endsInFault_(endsInFault) {}

    // Once count_ rows are made, every later call bumps pastEnd_ and gives the same ending again.
    // A reader that calls the source after its ending therefore shows up as pastEnd_ above 1.
    RowStep next(ImportRow& row, RowFault& fault) override {
        if (made_ == count_) {
            ++pastEnd_;
            if (!endsInFault_) return RowStep::End;
            fault = {"Name", "rows line " + std::to_string(count_ + 1) + ": bad"};
            return RowStep::Fault;
        }
        ++made_;
        // Each value is bytes_ copies of 'x' followed by the row number, so with bytes 10, row 3
        // is ten x's then "3". This lets a test tell the rows apart and check their order.
        row.values.assign(1, {"Name", std::string(bytes_, 'x') + std::to_string(made_)});
        row.line = made_;
        row.bytes = bytes_;
        return RowStep::Row;
    }

    // These counters are atomic so the test thread can read counts written by whichever thread
    // drives next().
    std::atomic<uint64_t> made_ = 0;
    std::atomic<int> pastEnd_ = 0;

  private:
    uint64_t count_;
    size_t bytes_;
    bool endsInFault_;
};

struct Case {
    const char* name;
    uint64_t rows;
    size_t bytes;
    bool fault;
};

// Every row comes once, in order, across batch boundaries of rows and of
// bytes, and the source's ending comes after them.
TEST(ReadAheadRowsTest, GivesEveryRowInOrderThenTheEnding) {
    // kBatchRows * 9 + 3 rows gives nine full batches and then a partial one. Rows of kBatchBytes
    // / 3 bytes each should fill a batch by size long before kBatchRows is reached.
    const Case cases[] = {
        {"no rows", 0, 10, false},
        {"a fault first", 0, 10, true},
        {"one short batch", 5, 10, false},
        {"batches by row count", ReadAheadRows::kBatchRows * 9 + 3, 10, false},
        {"a fault after full batches", ReadAheadRows::kBatchRows * 2, 10, true},
        {"batches by bytes, rows over the kept size", 40, ReadAheadRows::kBatchBytes / 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingRows source(c.rows, c.bytes, c.fault);
        ReadAheadRows rows(source);
        ImportRow* row = nullptr;
        RowFault fault;
        uint64_t seen = 0;
        RowStep step;
        while ((step = rows.next(row, fault)) == RowStep::Row) {
            ++seen;
            ASSERT_EQ(row->line, seen);
            ASSERT_EQ(std::get<std::string>(row->values.at(0).second),
                      std::string(c.bytes, 'x') + std::to_string(seen));
        }
        EXPECT_EQ(seen, c.rows);
        EXPECT_EQ(step, c.fault ? RowStep::Fault : RowStep::End);
        if (c.fault) {
            EXPECT_EQ(fault.column, "Name");
            EXPECT_EQ(fault.message, "rows line " + std::to_string(c.rows + 1) + ": bad");
        }
        // The ending is asked for a second time, and pastEnd_ staying at 1 shows that this second
        // answer did not come from the source.
        EXPECT_EQ(rows.next(row, fault), step) << "the ending stays";
        EXPECT_EQ(source.pastEnd_.load(), 1) << "nothing is read after the ending";
    }
}

// Taking only some rows and stopping (an insert failed) ends the reading at
// once, a few batches ahead at most.
TEST(ReadAheadRowsTest, StopsReadingWhenLeftEarly) {
    CountingRows source(1000000, 10, false);
    {
        ReadAheadRows rows(source);
        ImportRow* row = nullptr;
        RowFault fault;
        // After three rows the reader is destroyed. The bounds below allow at most kBatches full
        // batches read ahead out of the million rows, and pastEnd_ 0 shows the source's end was
        // never reached.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(rows.next(row, fault), RowStep::Row);
    }
    EXPECT_LE(source.made_.load(), ReadAheadRows::kBatches * ReadAheadRows::kBatchRows);
    EXPECT_EQ(source.pastEnd_.load(), 0);
}

}  // namespace
}  // namespace jetdb
