// The bytes of the rollback journal: a header sector, then body sectors that
// carry the original bytes of the database pages a transaction changes.
//
// Sectors are 512 bytes; a crash may tear a write at any sector boundary. So
// every body sector carries the sequence number of the transaction that wrote
// it: a sector left from an earlier transaction, or never written, shows
// another number (the sequence only grows within a journal file). That tells
// an incomplete journal from a complete one by rule, not by chance; the
// checksums catch the rest (bits gone bad, a tear inside a sector).
//
// Header sector (integers little-endian):
//   offset size
//     0     8   magic D9 'J' 'R' 'N' 'L' 0D 0A 1A
//     8     4   format version, 2 (1: records without new-bytes sums)
//    12     4   page size of the records: a power of two, 512 to 65536
//    16     8   file id: random, chosen when the journal file is started
//    24     8   sequence: the transaction in progress, or the last one ended
//    32     4   state: 0 idle, 1 a transaction is in progress
//    36     4   record count (0 when idle)
//    40     8   database length before the transaction (0 when idle)
//    48     8   database length after the transaction (0 when idle)
//    56     8   CRC-64 of bytes 0 to 55
//    64     8   new-state checksum of a transaction (see below); 0 when idle
//    72     8   CRC-64 of bytes 0 to 71; 0 when idle
//    80   432   zero
//
// The new-state checksum sums every page the transaction writes (journaled
// and appended alike, ascending: page number, then the page's new bytes). A
// hot journal whose database already holds exactly that, at the new length,
// belongs to a transaction that reached the database whole: recovery keeps it
// instead of rolling it back. A header whose bytes 64 to 79 do not check out
// (a journal written before they existed reads so) offers no new state, and
// its transaction can only be rolled back.
//
// Body sectors, from offset 512 on:
//     0     8   sequence of the transaction that wrote the sector
//     8   504   the next 504 bytes of the record stream (zero after its end)
//
// Record stream: `record count` records back to back, each
//     0     4   page number (below the database's original page count)
//     4     P   the page's bytes before the transaction (P = page size)
//   4+P     S   version 2: the CRC-64 of each 512-byte sector of the page's
//               bytes after the transaction (S = P / 512 * 8); version 1:
//               nothing (S = 0)
//   4+P+S   8   CRC-64 of: the header's checksum (8), record index (4), page
//               number (4), the page's bytes and the new sectors' sums.
//               Through the header's checksum each record is bound to every
//               header field: a header changed after the fact (another record
//               count, other lengths) fails every record.
//
// A journal belongs to one file. A hot version 2 journal is applied only to
// a database whose length lies between the two lengths of its header and in
// which every sector of every journaled page holds either its bytes before
// the transaction (from the record) or after it (by the record's sum): the
// only states a crash of that transaction can leave, since a write tears
// only at sector boundaries. Anything else means the file was restored from
// a copy, replaced, or changed by another program since the crash: the
// journal is not its file's, and it is neither applied nor removed. Pages the
// transaction appended are not proved (a crash leaves them in any state);
// recovery only cuts them off. A version 1 journal, as left by an earlier
// build, is still rolled back after the length check alone.
#pragma once

#include <cstdint>
#include <span>

#include "jet/result.h"
#include "jet/util/crc64.h"

namespace jet {

inline constexpr size_t kJournalSectorSize = 512;
inline constexpr size_t kJournalStampSize = 8;
inline constexpr size_t kJournalSectorPayload = kJournalSectorSize - kJournalStampSize;
inline constexpr uint32_t kJournalFormatVersion = 2;
// The first version: records without the sums of their pages' new sectors.
inline constexpr uint32_t kJournalFormatWithoutNewSums = 1;

struct JournalHeader {
    uint32_t version = kJournalFormatVersion;
    uint32_t pageSize = 4096;
    uint64_t fileId = 0;
    uint64_t sequence = 0;
    bool inTransaction = false;
    uint32_t recordCount = 0;
    uint64_t originalLength = 0;
    uint64_t newLength = 0;
    uint64_t newStateChecksum = 0;  // 0: none, only a rollback can end the transaction
};

// Sums the pages a transaction writes, in ascending page order, into the
// header's new-state checksum; never 0.
class JournalNewState {
  public:
    void add(uint32_t page, std::span<const uint8_t> bytes);
    uint64_t value() const;

  private:
    Crc64 crc_;
};

void encodeJournalHeader(const JournalHeader& header, std::span<uint8_t, kJournalSectorSize> out);

// Corruption, with the reason, for a sector that is not a sound header (never
// written, torn, damaged, or with fields that contradict each other);
// NotSupported for a header of a later format version. Reads version 1 too.
Result<JournalHeader> decodeJournalHeader(std::span<const uint8_t, kJournalSectorSize> sector);

// Whether the header's records carry the sums of their pages' new sectors.
bool journalHasNewSums(const JournalHeader& header);
// Bytes of the new sectors' sums in one record of `header`'s journal.
uint64_t journalNewSumsSize(const JournalHeader& header);
// Bytes of one record in the stream.
uint64_t journalRecordSize(const JournalHeader& header);
// Body sectors that hold the header's records.
uint64_t journalBodySectors(const JournalHeader& header);

// The checksum stored in the header's bytes 56 to 63.
uint64_t journalHeaderChecksum(const JournalHeader& header);
// `newSums`: the record's new sectors' sums as stored (empty in version 1).
uint64_t journalRecordChecksum(uint64_t headerChecksum, uint32_t index, uint32_t page,
                               std::span<const uint8_t> bytes, std::span<const uint8_t> newSums);

void storeLittleEndian64(std::span<uint8_t> out, uint64_t value);
uint64_t loadLittleEndian64(std::span<const uint8_t> bytes);

}  // namespace jet
