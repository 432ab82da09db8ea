// Streams a transaction's records into the body sectors of a journal file,
// and back out with every sector's stamp and every record's checksum checked
// (the layout is in journal_format.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/file.h"
#include "jet/journal/journal_format.h"
#include "jet/result.h"

namespace jet {

class JournalRecordWriter {
  public:
    // Writes `header` (a transaction's) into sector 0 and the records after
    // it, a few hundred kilobytes per write, so a small transaction takes one.
    JournalRecordWriter(File& journal, const JournalHeader& header);

    // `after`: the page's bytes once the transaction is written, whose
    // sectors' sums the record carries (unused by a version 1 header).
    Status add(uint32_t page, std::span<const uint8_t> original, std::span<const uint8_t> after);
    // Writes what is still buffered. Does not sync.
    Status finish();

  private:
    void appendStream(std::span<const uint8_t> bytes);
    Status writeBuffered(size_t bytes);

    File& journal_;
    JournalHeader header_;
    uint64_t headerChecksum_;
    uint32_t index_ = 0;
    std::vector<uint8_t> buffer_;  // sectors not yet written, from file offset bufferOffset_
    uint64_t bufferOffset_ = 0;
    size_t sectorUsed_ = 0;  // stream bytes in the last, unfinished sector of buffer_
};

class JournalRecordReader {
  public:
    JournalRecordReader(File& journal, const JournalHeader& header);

    // Corruption unless the file is long enough for every sector the header
    // announces. Call before next().
    Status start();
    // The next record: its bytes go to `original` (one page) and its page
    // number is returned. Corruption when a sector is not this transaction's,
    // the record fails its checksum, or it names a page beyond the original
    // database.
    Result<uint32_t> next(std::span<uint8_t> original);
    // The sums of the new sectors of the record next() read last: one per
    // 512 bytes of the page; none in a version 1 journal.
    uint64_t newSectorSum(size_t sector) const;

  private:
    Status readStream(std::span<uint8_t> out);
    Status nextSector();

    File& journal_;
    JournalHeader header_;
    uint64_t headerChecksum_;
    uint64_t totalSectors_;
    uint64_t loadedSectors_ = 0;
    uint32_t index_ = 0;
    std::vector<uint8_t> newSums_;
    std::vector<uint8_t> chunk_;
    size_t chunkSectors_ = 0;
    size_t sectorInChunk_ = 0;
    size_t usedInSector_ = kJournalSectorPayload;  // forces a load on the first read
};

}  // namespace jet
