/*
 * Writes a transaction's journal through one byte buffer: the header sector first, then the record
 * stream cut into 504-byte payloads, each opened by an 8-byte stamp of the header's sequence.
 * Whole sectors are flushed once 512 of them are buffered, and the rest by finish(), which pads
 * the last sector with zeros. The reader mirrors this: start() checks the file length, then next()
 * pulls records through readStream(), which loads up to 512 sectors at a time through nextSector()
 * and rejects any sector whose stamp is not the header's sequence.
 */
#include "jet/journal/journal_records.h"

#include <algorithm>
#include <array>
#include <string>

#include "jet/util/crc64.h"

namespace jet {
namespace {

// Sectors per write and per read: one system call for any small transaction,
// bounded memory for a large one.
constexpr size_t kChunkSectors = 512;

Status incomplete(const File& journal, const std::string& why) {
    return Status::corruption(journal.name() + ": " + why);
}

std::array<uint8_t, 4> littleEndian32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

}  // namespace

JournalRecordWriter::JournalRecordWriter(File& journal, const JournalHeader& header)
    : journal_(journal),
      header_(header),
      headerChecksum_(journalHeaderChecksum(header)),
      buffer_(kJournalSectorSize) {
    // The header takes the buffer's first 512 bytes, so sector 0 reaches the file in the same
    // write as the first records, at bufferOffset_ 0.
    encodeJournalHeader(header_,
                        std::span<uint8_t, kJournalSectorSize>(buffer_.data(), kJournalSectorSize));
}

void JournalRecordWriter::appendStream(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        // The stamp goes in just before a sector's first payload byte, so every sector holding
        // stream bytes starts with the sequence.
        if (sectorUsed_ == 0) {
            std::array<uint8_t, kJournalStampSize> stamp{};
            storeLittleEndian64(stamp, header_.sequence);
            buffer_.insert(buffer_.end(), stamp.begin(), stamp.end());
        }
        size_t n = std::min(bytes.size(), kJournalSectorPayload - sectorUsed_);
        buffer_.insert(buffer_.end(), bytes.begin(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
        // Wraps to 0 once a payload fills: 500 used plus 4 gives 504 % 504 = 0, so the next byte
        // opens a new stamped sector.
        sectorUsed_ = (sectorUsed_ + n) % kJournalSectorPayload;
    }
}

Status JournalRecordWriter::add(uint32_t page, std::span<const uint8_t> original,
                                std::span<const uint8_t> after) {
    std::vector<uint8_t> newSums(journalNewSumsSize(header_));
    // Version 2 needs a whole page of new bytes to sum; in version 1 newSums is empty and `after`
    // is ignored.
    if (!newSums.empty() && after.size() != header_.pageSize) {
        return Status::invalidArgument(journal_.name() + ": page " + std::to_string(page) +
                                       " has no new bytes to journal");
    }
    // Entry at byte `at` sums sector at/8 of `after`: a 4096-byte page gives 8 sums in 64 bytes.
    for (size_t at = 0; at < newSums.size(); at += 8) {
        storeLittleEndian64(
            std::span<uint8_t>(newSums).subspan(at),
            Crc64::of(after.subspan(at / 8 * kJournalSectorSize, kJournalSectorSize)));
    }
    std::array<uint8_t, 8> checksum{};
    storeLittleEndian64(checksum,
                        journalRecordChecksum(headerChecksum_, index_, page, original, newSums));
    appendStream(littleEndian32(page));
    appendStream(original);
    appendStream(newSums);
    appendStream(checksum);
    ++index_;
    // Only whole sectors are flushed: an unfinished last sector, its stamp plus sectorUsed_ bytes,
    // stays buffered for the next add or finish.
    size_t whole = buffer_.size() - (sectorUsed_ == 0 ? 0 : kJournalStampSize + sectorUsed_);
    if (whole >= kChunkSectors * kJournalSectorSize) return writeBuffered(whole);
    return Status::ok();
}

Status JournalRecordWriter::finish() {
    if (sectorUsed_ != 0) {
        // Zero-pads the open sector's payload so the file holds whole 512-byte sectors.
        buffer_.resize(buffer_.size() + (kJournalSectorPayload - sectorUsed_), 0);
        sectorUsed_ = 0;
    }
    return writeBuffered(buffer_.size());
}

Status JournalRecordWriter::writeBuffered(size_t bytes) {
    if (bytes == 0) return Status::ok();
    JET_TRY(journal_.writeAt(bufferOffset_, std::span<const uint8_t>(buffer_).first(bytes)));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(bytes));
    bufferOffset_ += bytes;
    return Status::ok();
}

JournalRecordReader::JournalRecordReader(File& journal, const JournalHeader& header)
    : journal_(journal),
      header_(header),
      headerChecksum_(journalHeaderChecksum(header)),
      totalSectors_(journalBodySectors(header)),
      newSums_(journalNewSumsSize(header)) {}

Status JournalRecordReader::start() {
    JET_ASSIGN(uint64_t size, journal_.size());
    // The header bounds the record count, so this product cannot overflow.
    if (size < kJournalSectorSize * (1 + totalSectors_)) {
        return incomplete(journal_, "the journal ends before its last record");
    }
    return Status::ok();
}

Status JournalRecordReader::nextSector() {
    ++sectorInChunk_;
    // Loading beyond totalSectors_ means the records need more space than the header sizes them
    // for.
    if (sectorInChunk_ >= chunkSectors_) {
        if (loadedSectors_ >= totalSectors_) {
            return incomplete(journal_, "the journal's records run past its last sector");
        }
        chunkSectors_ =
            static_cast<size_t>(std::min<uint64_t>(kChunkSectors, totalSectors_ - loadedSectors_));
        chunk_.resize(chunkSectors_ * kJournalSectorSize);
        JET_TRY(journal_.readAt(kJournalSectorSize * (1 + loadedSectors_), chunk_));
        loadedSectors_ += chunkSectors_;
        sectorInChunk_ = 0;
    }
    std::span<const uint8_t> sector(chunk_.data() + sectorInChunk_ * kJournalSectorSize,
                                    kJournalSectorSize);
    // A sector stamped with another sequence is stale or never written, so the journal is
    // incomplete.
    if (loadLittleEndian64(sector) != header_.sequence) {
        return incomplete(journal_, "a sector of the journal was not written by its transaction");
    }
    usedInSector_ = 0;
    return Status::ok();
}

Status JournalRecordReader::readStream(std::span<uint8_t> out) {
    while (!out.empty()) {
        // A new sector is loaded only when more bytes are wanted, so a record ending exactly at a
        // sector's end reads nothing further.
        if (usedInSector_ == kJournalSectorPayload) JET_TRY(nextSector());
        const uint8_t* from =
            chunk_.data() + sectorInChunk_ * kJournalSectorSize + kJournalStampSize + usedInSector_;
        size_t n = std::min(out.size(), kJournalSectorPayload - usedInSector_);
        std::copy_n(from, n, out.begin());
        out = out.subspan(n);
        usedInSector_ += n;
    }
    return Status::ok();
}

Result<uint32_t> JournalRecordReader::next(std::span<uint8_t> original) {
    if (original.size() != header_.pageSize || index_ >= header_.recordCount) {
        return Status::invalidArgument(journal_.name() + ": no such journal record");
    }
    std::array<uint8_t, 4> pageBytes{};
    std::array<uint8_t, 8> checksum{};
    JET_TRY(readStream(pageBytes));
    JET_TRY(readStream(original));
    // Empty in version 1, so nothing is read there.
    JET_TRY(readStream(newSums_));
    JET_TRY(readStream(checksum));
    uint32_t page =
        static_cast<uint32_t>(pageBytes[0]) | (static_cast<uint32_t>(pageBytes[1]) << 8) |
        (static_cast<uint32_t>(pageBytes[2]) << 16) | (static_cast<uint32_t>(pageBytes[3]) << 24);
    // The checksum is checked before the page number is used, so a damaged number shows as a
    // failed checksum.
    if (loadLittleEndian64(checksum) !=
        journalRecordChecksum(headerChecksum_, index_, page, original, newSums_)) {
        return incomplete(journal_,
                          "journal record " + std::to_string(index_) + " fails its checksum");
    }
    // With originalLength 8192 and pageSize 4096, only pages 0 and 1 are accepted.
    if (page >= header_.originalLength / header_.pageSize) {
        return incomplete(journal_, "journal record " + std::to_string(index_) + " names page " +
                                        std::to_string(page) + ", beyond the database");
    }
    ++index_;
    return page;
}

uint64_t JournalRecordReader::newSectorSum(size_t sector) const {
    return loadLittleEndian64(std::span<const uint8_t>(newSums_).subspan(sector * 8));
}

}  // namespace jet
