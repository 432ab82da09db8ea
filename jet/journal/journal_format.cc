/*
 * Lays out and checks the journal's header sector and sizes its records and body.
 * encodeJournalHeader() writes fixed little-endian fields into a zeroed sector and seals them with
 * a CRC-64; during a transaction it may add a new-state sum sealed by a CRC of its own.
 * decodeJournalHeader() checks signature, checksum and version before trusting any field, then the
 * ranges. The size helpers give each record's byte count and the sectors a body takes, and
 * journalRecordChecksum() ties a record to its header through the header's checksum, its index and
 * its page number.
 */
#include "jet/journal/journal_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "jet/util/crc64.h"

namespace jet {
namespace {

constexpr std::array<uint8_t, 8> kMagic = {0xD9, 'J', 'R', 'N', 'L', 0x0D, 0x0A, 0x1A};

// Byte offsets within the header sector: 4-byte fields at 8, 12, 32 and 36, and 8-byte fields at
// 16, 24, 40 and 48. The header checksum sits at 56 over bytes 0 to 55, then the new-state sum at
// 64 and its own checksum at 72 over bytes 0 to 71.
constexpr size_t kVersionAt = 8;
constexpr size_t kPageSizeAt = 12;
constexpr size_t kFileIdAt = 16;
constexpr size_t kSequenceAt = 24;
constexpr size_t kStateAt = 32;
constexpr size_t kRecordCountAt = 36;
constexpr size_t kOriginalLengthAt = 40;
constexpr size_t kNewLengthAt = 48;
constexpr size_t kChecksumAt = 56;
constexpr size_t kNewStateAt = 64;
constexpr size_t kNewStateChecksumAt = 72;

constexpr uint32_t kStateIdle = 0;
constexpr uint32_t kStateInTransaction = 1;

constexpr uint32_t kMinPageSize = 512;
constexpr uint32_t kMaxPageSize = 65536;

// Little-endian, least significant byte first: 0x00001000 is stored as 00 10 00 00.
void store32(std::span<uint8_t> out, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t load32(std::span<const uint8_t> bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

bool isPageSize(uint32_t size) {
    // Powers of two from 512 to 65536: 4096 & 4095 is 0, while 3072 & 3071 is 2048, so 3072 fails.
    return size >= kMinPageSize && size <= kMaxPageSize && (size & (size - 1)) == 0;
}

Status damaged(const std::string& why) {
    return Status::corruption("the journal header " + why);
}

}  // namespace

void storeLittleEndian64(std::span<uint8_t> out, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t loadLittleEndian64(std::span<const uint8_t> bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

void encodeJournalHeader(const JournalHeader& header, std::span<uint8_t, kJournalSectorSize> out) {
    // Zeroing first makes the sector, and with it the checksum journalHeaderChecksum() reads,
    // depend only on `header`.
    std::fill(out.begin(), out.end(), uint8_t{0});
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    store32(out, kVersionAt, header.version);
    store32(out, kPageSizeAt, header.pageSize);
    storeLittleEndian64(out.subspan(kFileIdAt), header.fileId);
    storeLittleEndian64(out.subspan(kSequenceAt), header.sequence);
    store32(out, kStateAt, header.inTransaction ? kStateInTransaction : kStateIdle);
    store32(out, kRecordCountAt, header.recordCount);
    storeLittleEndian64(out.subspan(kOriginalLengthAt), header.originalLength);
    storeLittleEndian64(out.subspan(kNewLengthAt), header.newLength);
    // Computed after every field is stored; the new-state pair below lies past byte 56 and so is
    // outside this checksum.
    storeLittleEndian64(out.subspan(kChecksumAt), Crc64::of(out.first(kChecksumAt)));
    // A sum of 0 is never written, so 0 can stand for none; JournalNewState::value() never returns
    // 0.
    if (header.inTransaction && header.newStateChecksum != 0) {
        storeLittleEndian64(out.subspan(kNewStateAt), header.newStateChecksum);
        storeLittleEndian64(out.subspan(kNewStateChecksumAt),
                            Crc64::of(out.first(kNewStateChecksumAt)));
    }
}

Result<JournalHeader> decodeJournalHeader(std::span<const uint8_t, kJournalSectorSize> sector) {
    if (!std::equal(kMagic.begin(), kMagic.end(), sector.begin())) {
        return damaged("has no journal signature");
    }
    // The checksum is checked before any field is read, so a torn or stray sector is reported as
    // Corruption rather than read as odd values.
    if (loadLittleEndian64(sector.subspan(kChecksumAt)) != Crc64::of(sector.first(kChecksumAt))) {
        return damaged("fails its checksum");
    }
    uint32_t version = load32(sector, kVersionAt);
    // An unknown version is NotSupported, not Corruption: inspect() then returns an error and the
    // journal is not reset.
    if (version != kJournalFormatVersion && version != kJournalFormatWithoutNewSums) {
        return Status::notSupported("the journal is of format version " + std::to_string(version) +
                                    ", this program knows versions up to " +
                                    std::to_string(kJournalFormatVersion));
    }
    JournalHeader header;
    header.version = version;
    header.pageSize = load32(sector, kPageSizeAt);
    header.fileId = loadLittleEndian64(sector.subspan(kFileIdAt));
    header.sequence = loadLittleEndian64(sector.subspan(kSequenceAt));
    uint32_t state = load32(sector, kStateAt);
    header.recordCount = load32(sector, kRecordCountAt);
    header.originalLength = loadLittleEndian64(sector.subspan(kOriginalLengthAt));
    header.newLength = loadLittleEndian64(sector.subspan(kNewLengthAt));

    if (!isPageSize(header.pageSize)) {
        return damaged("gives a page size of " + std::to_string(header.pageSize));
    }
    if (state != kStateIdle && state != kStateInTransaction) {
        return damaged("gives an unknown state " + std::to_string(state));
    }
    header.inTransaction = state == kStateInTransaction;
    // Without a sound sum of its own, the new state is not offered: the
    // transaction can still be rolled back.
    if (header.inTransaction && loadLittleEndian64(sector.subspan(kNewStateChecksumAt)) ==
                                    Crc64::of(sector.first(kNewStateChecksumAt))) {
        header.newStateChecksum = loadLittleEndian64(sector.subspan(kNewStateAt));
    }
    // An idle header must describe no transaction; page size and state are checked above for both
    // kinds.
    if (!header.inTransaction) {
        if (header.recordCount != 0 || header.originalLength != 0 || header.newLength != 0) {
            return damaged("is idle but describes a transaction");
        }
        return header;
    }
    // Page numbers are 32 bits wide.
    const uint64_t maxLength = uint64_t{UINT32_MAX} * header.pageSize;
    if (header.sequence == 0) return damaged("gives a transaction without a sequence number");
    // Example: pageSize 4096, originalLength 8192, newLength 12288 passes; 8000 fails as no
    // multiple of 4096, and a newLength of 4096 fails as smaller than originalLength.
    if (header.originalLength % header.pageSize != 0 || header.newLength % header.pageSize != 0 ||
        header.newLength < header.originalLength || header.newLength > maxLength) {
        return damaged("gives database lengths that do not fit its pages (" +
                       std::to_string(header.originalLength) + " and " +
                       std::to_string(header.newLength) + " bytes)");
    }
    // Each record holds a page below the original length: 8192 bytes at 4096 per page allows at
    // most 2 records.
    if (header.recordCount > header.originalLength / header.pageSize) {
        return damaged("gives more records than the database had pages");
    }
    return header;
}

bool journalHasNewSums(const JournalHeader& header) {
    return header.version != kJournalFormatWithoutNewSums;
}

uint64_t journalNewSumsSize(const JournalHeader& header) {
    if (!journalHasNewSums(header)) return 0;
    // One 8-byte sum per sector of the page: a page of four sectors carries 32 bytes of sums.
    return uint64_t{header.pageSize} / kJournalSectorSize * 8;
}

uint64_t journalRecordSize(const JournalHeader& header) {
    // A 4-byte page number, the page, the sums, and 8 bytes, the size of a record checksum.
    return 4 + uint64_t{header.pageSize} + journalNewSumsSize(header) + 8;
}

uint64_t journalBodySectors(const JournalHeader& header) {
    uint64_t bytes = journalRecordSize(header) * header.recordCount;
    // Rounded up over the bytes a body sector carries (kJournalSectorPayload, not the whole
    // sector): records filling 2.5 sectors' payload need 3 sectors.
    return (bytes + kJournalSectorPayload - 1) / kJournalSectorPayload;
}

void JournalNewState::add(uint32_t page, std::span<const uint8_t> bytes) {
    std::array<uint8_t, 4> number{};
    store32(number, 0, page);
    crc_.update(number);
    crc_.update(bytes);
}

uint64_t JournalNewState::value() const {
    uint64_t sum = crc_.value();
    // 0 stands for no new-state sum in the header, so a CRC of 0 is reported as 1.
    return sum == 0 ? 1 : sum;
}

uint64_t journalHeaderChecksum(const JournalHeader& header) {
    std::array<uint8_t, kJournalSectorSize> sector{};
    encodeJournalHeader(header, sector);
    // Takes the checksum exactly as encodeJournalHeader() computes it, so it equals the one stored
    // in the header sector.
    return loadLittleEndian64(std::span<const uint8_t>(sector).subspan(kChecksumAt));
}

uint64_t journalRecordChecksum(uint64_t headerChecksum, uint32_t index, uint32_t page,
                               std::span<const uint8_t> bytes, std::span<const uint8_t> newSums) {
    // The prefix binds the record to its header's checksum, which covers file id and sequence, and
    // to its index and page number: a record left by another transaction, or in another slot,
    // fails its sum.
    std::array<uint8_t, 16> prefix{};
    storeLittleEndian64(prefix, headerChecksum);
    store32(prefix, 8, index);
    store32(prefix, 12, page);
    Crc64 crc;
    crc.update(prefix);
    crc.update(bytes);
    crc.update(newSums);
    return crc.value();
}

}  // namespace jet
