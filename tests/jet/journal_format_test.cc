// The journal's header and checksum: what decides whether a journal is
// trusted, so every damaged form must be refused.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "jet/journal/journal_format.h"
#include "jet/util/crc64.h"

namespace {

using Sector = std::array<uint8_t, jet::kJournalSectorSize>;

// A transaction header whose fields all agree, used as the baseline the tests damage: 2048-byte
// pages, a nonzero sequence, an original length of 6 whole pages growing to 8, and 3 records,
// fewer than the 6 original pages.
jet::JournalHeader transactionHeader() {
    jet::JournalHeader header;
    header.pageSize = 2048;
    header.fileId = 0x1122334455667788;
    header.sequence = 7;
    header.inTransaction = true;
    header.recordCount = 3;
    header.originalLength = 6 * 2048;
    header.newLength = 8 * 2048;
    header.newStateChecksum = 0x0123456789ABCDEF;
    return header;
}

// Both an idle header (only fileId and sequence set, the rest left at their defaults) and an open
// transaction's header must decode to exactly the fields they were encoded from.
TEST(JournalHeader, RoundTripsIdleAndTransactionHeaders) {
    jet::JournalHeader idle;
    idle.fileId = 42;
    idle.sequence = 9;
    for (const auto& header : {idle, transactionHeader()}) {
        Sector sector{};
        jet::encodeJournalHeader(header, sector);
        auto decoded = jet::decodeJournalHeader(sector);
        ASSERT_TRUE(decoded.isOk()) << decoded.status().message();
        EXPECT_EQ(decoded->pageSize, header.pageSize);
        EXPECT_EQ(decoded->fileId, header.fileId);
        EXPECT_EQ(decoded->sequence, header.sequence);
        EXPECT_EQ(decoded->inTransaction, header.inTransaction);
        EXPECT_EQ(decoded->recordCount, header.recordCount);
        EXPECT_EQ(decoded->originalLength, header.originalLength);
        EXPECT_EQ(decoded->newLength, header.newLength);
        EXPECT_EQ(decoded->newStateChecksum, header.newStateChecksum);
    }
}

// The new-state sum only lets recovery keep a change instead of rolling it
// back: damaged, it is dropped, and the header still serves a rollback.
TEST(JournalHeader, ADamagedNewStateIsDroppedAndTheRestKept) {
    Sector sector{};
    const jet::JournalHeader header = transactionHeader();
    jet::encodeJournalHeader(header, sector);
    // Bytes 64 to 79 lie outside the range the main checksum covers. Every single-bit flip there
    // must still decode, with newStateChecksum reset to 0 and the rollback fields unchanged.
    for (size_t byte = 64; byte < 80; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Sector damaged = sector;
            damaged[byte] ^= static_cast<uint8_t>(1 << bit);
            auto decoded = jet::decodeJournalHeader(damaged);
            ASSERT_TRUE(decoded.isOk()) << "byte " << byte << " bit " << bit;
            EXPECT_EQ(decoded->newStateChecksum, 0u) << "byte " << byte << " bit " << bit;
            EXPECT_EQ(decoded->sequence, header.sequence);
            EXPECT_EQ(decoded->recordCount, header.recordCount);
        }
    }
}

TEST(JournalHeader, EveryBitFlipInTheCheckedBytesIsRefused) {
    Sector sector{};
    jet::encodeJournalHeader(transactionHeader(), sector);
    // Bytes 0 to 55 are covered by the CRC-64 stored in bytes 56 to 63. A flip in the data or in
    // the stored sum makes them disagree, so each of the 512 flips must give Corruption.
    for (size_t byte = 0; byte < 64; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Sector damaged = sector;
            damaged[byte] ^= static_cast<uint8_t>(1 << bit);
            auto decoded = jet::decodeJournalHeader(damaged);
            ASSERT_FALSE(decoded.isOk()) << "byte " << byte << " bit " << bit;
            EXPECT_EQ(decoded.status().code(), jet::Status::Code::Corruption);
        }
    }
}

// Headers with a sound checksum whose fields contradict each other: a
// journal that was never ours, or one damaged before it was summed.
TEST(JournalHeader, RefusesContradictoryFields) {
    // Each case pairs a name for failure messages with an edit applied to a valid header before
    // encoding. Because encoding writes a sound checksum, only the field checks can refuse the
    // header.
    struct Case {
        const char* name;
        std::function<void(jet::JournalHeader&)> change;
    };
    const Case cases[] = {
        {"page size not a power of two", [](auto& h) { h.pageSize = 3000; }},
        {"page size zero", [](auto& h) { h.pageSize = 0; }},
        {"page size too large", [](auto& h) { h.pageSize = 1u << 17; }},
        {"transaction without sequence", [](auto& h) { h.sequence = 0; }},
        {"original length not whole pages", [](auto& h) { h.originalLength += 1; }},
        {"new length not whole pages", [](auto& h) { h.newLength -= 1; }},
        {"file shrinks", [](auto& h) { h.newLength = h.originalLength - h.pageSize; }},
        {"more records than pages", [](auto& h) { h.recordCount = 7; }},
        {"huge record count", [](auto& h) { h.recordCount = 0xFFFFFFFF; }},
        {"length beyond 32-bit page numbers",
         [](auto& h) { h.newLength = (uint64_t{1} << 32) * h.pageSize; }},
        {"idle with records",
         [](auto& h) {
             // The lengths are zeroed so an idle header would otherwise be consistent; recordCount
             // keeps its 3, and records in an idle header are the contradiction.
             h.inTransaction = false;
             h.originalLength = h.newLength = 0;
         }},
    };
    // Each case starts from a fresh baseline, so no edit carries over to the next one.
    for (const auto& c : cases) {
        jet::JournalHeader header = transactionHeader();
        c.change(header);
        Sector sector{};
        jet::encodeJournalHeader(header, sector);
        auto decoded = jet::decodeJournalHeader(sector);
        ASSERT_FALSE(decoded.isOk()) << c.name;
        EXPECT_EQ(decoded.status().code(), jet::Status::Code::Corruption) << c.name;
    }
}

TEST(JournalHeader, ALaterFormatVersionIsNotSupportedRatherThanDamaged) {
    Sector sector{};
    jet::encodeJournalHeader(transactionHeader(), sector);
    // Byte 8 holds the format version. Recomputing the CRC over bytes 0 to 55 into bytes 56 to 63
    // keeps the checksum sound, so only the version can cause the refusal.
    sector[8] = 3;  // version
    jet::storeLittleEndian64(std::span<uint8_t>(sector).subspan(56),
                             jet::Crc64::of(std::span<const uint8_t>(sector).first(56)));
    auto decoded = jet::decodeJournalHeader(sector);
    ASSERT_FALSE(decoded.isOk());
    // A later version must give NotSupported rather than Corruption, and the message must name
    // version 3.
    EXPECT_EQ(decoded.status().code(), jet::Status::Code::NotSupported);
    EXPECT_NE(decoded.status().message().find("version 3"), std::string::npos);
}

TEST(JournalHeader, UnknownStateIsRefused) {
    Sector sector{};
    jet::encodeJournalHeader(transactionHeader(), sector);
    // Byte 32 holds the state. The checksum is repaired the same way, so the unknown value 7 is
    // what the decoder refuses, as Corruption.
    sector[32] = 7;  // state
    jet::storeLittleEndian64(std::span<uint8_t>(sector).subspan(56),
                             jet::Crc64::of(std::span<const uint8_t>(sector).first(56)));
    EXPECT_EQ(jet::decodeJournalHeader(sector).status().code(), jet::Status::Code::Corruption);
}

}  // namespace
