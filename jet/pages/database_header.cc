/*
 * Opens an Access file far enough to decide whether it can be read. It checks the engine signature
 * and version byte, derives the page size and page count from the file size, unmasks page 0, and
 * refuses encrypted or password-protected databases. readDatabaseHeader() fills a DatabaseHeader
 * with the version, page count, code page, sort order and, for Jet 4, the creation date. Each
 * failure returns a Status whose message says why the file was refused.
 */
#include "jet/pages/database_header.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "jet/util/byte_order.h"
#include "jet/util/rc4.h"

namespace jet {
namespace {

// The key passed to rc4Apply by toggleHeaderMask.
constexpr std::array<uint8_t, 4> kHeaderMaskKey{0xC7, 0xDA, 0x39, 0x6B};
// The explicit length of 16 keeps the trailing NUL, so the comparison also checks the byte after
// the text.
constexpr std::string_view kJetEngine{"Standard Jet DB\0", 16};
constexpr std::string_view kAceEngine{"Standard ACE DB\0", 16};
// Without an explicit length the view stops before the terminator, so only the visible text is
// compared.
constexpr std::string_view kWorksEngine{"MSISAM Database"};
constexpr uint32_t kSmallestPage = 2048;
// Page 0 header, page 1 global map and page 2 catalog definition at least.
constexpr uint32_t kMinimumPages = 3;

bool startsWith(std::span<const uint8_t> bytes, size_t at, std::string_view text) {
    // rangeFits keeps memcmp from reading past a short buffer.
    return rangeFits(bytes.size(), at, text.size()) &&
           std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// Jet 4 hides the password under a mask made of the creation day, four bytes
// repeated; a blank password therefore reads back as the mask itself.
bool jet4PasswordIsBlank(std::span<const uint8_t> page0, const Format& format, double date) {
    uint32_t day = 0;
    // Casting a NaN, an infinity or an out-of-range double to an integer is undefined. Those dates
    // leave the mask at day 0.
    if (std::isfinite(date) && std::fabs(date) < 9.0e18) {
        day = static_cast<uint32_t>(static_cast<int64_t>(date));
    }
    for (size_t i = 0; i < format.passwordLength; ++i) {
        // The day's four bytes repeat low byte first. Day 36526 (0x8EAE) gives AE 8E 00 00 AE 8E
        // 00 00 and so on.
        uint8_t maskByte = static_cast<uint8_t>(day >> (8 * (i % 4)));
        if (page0[kHeaderPasswordOffset + i] != maskByte) return false;
    }
    return true;
}

bool jet3PasswordIsBlank(std::span<const uint8_t> page0, const Format& format) {
    auto area = page0.subspan(kHeaderPasswordOffset, format.passwordLength);
    return std::all_of(area.begin(), area.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

void toggleHeaderMask(const Format& format, std::span<uint8_t> page0) {
    rc4Apply(kHeaderMaskKey, page0.subspan(kHeaderMaskOffset, format.headerMaskLength));
}

Result<DatabaseHeader> readDatabaseHeader(File& file) {
    JET_ASSIGN(uint64_t fileSize, file.size());
    if (fileSize < kSmallestPage) {
        return Status::corruption("not an Access database: the file is only " +
                                  std::to_string(fileSize) + " bytes long");
    }
    // The first 2048 bytes are read before the version, and so the page size, is known. The file
    // was already checked to be at least that long.
    std::vector<uint8_t> start(kSmallestPage);
    JET_TRY(file.readAt(0, start));

    // The ACE and Works signatures are tested before the Jet one so that they get a specific
    // message instead of a generic corruption.
    if (startsWith(start, kHeaderEngineNameOffset, kAceEngine)) {
        return Status::notSupported(
            "an Access 2007 or later database (.accdb); only Access 97 and Access 2000-2003 "
            ".mdb files can be opened");
    }
    if (startsWith(start, kHeaderEngineNameOffset, kWorksEngine)) {
        return Status::notSupported("a Microsoft Works database, not an Access database");
    }
    if (start[0] != 0 || !startsWith(start, kHeaderEngineNameOffset, kJetEngine)) {
        return Status::corruption("not an Access database (no \"Standard Jet DB\" signature)");
    }

    DatabaseHeader header;
    uint8_t versionByte = start[kHeaderVersionOffset];
    if (versionByte == 0) {
        header.version = JetVersion::Jet3;
    } else if (versionByte == 1) {
        header.version = JetVersion::Jet4;
    } else {
        return Status::notSupported("unknown database version " + std::to_string(versionByte) +
                                    "; only Access 97 (0) and Access 2000-2003 (1) files can "
                                    "be opened");
    }
    const Format& format = formatFor(header.version);

    // Only once the version gives the page size can the file length be checked as whole pages.
    if (fileSize % format.pageSize != 0) {
        return Status::corruption("the file size " + std::to_string(fileSize) +
                                  " is not a whole number of " + std::to_string(format.pageSize) +
                                  "-byte pages; the file is truncated or damaged");
    }
    uint64_t pages = fileSize / format.pageSize;
    if (pages < kMinimumPages) {
        return Status::corruption("the file is too short to hold a database (" +
                                  std::to_string(pages) + " pages)");
    }
    // Page numbers are 32-bit, so a larger count could not be addressed.
    if (pages > UINT32_MAX) {
        return Status::notSupported("the file is larger than any Access database can be");
    }
    header.pageCount = static_cast<uint32_t>(pages);

    // Page 0 is read again at its full size, since the mask and the header fields may extend past
    // the first 2048 bytes.
    std::vector<uint8_t> page0(format.pageSize);
    JET_TRY(file.readAt(0, page0));
    // Every field below is read from the unmasked bytes, so this must come before them.
    toggleHeaderMask(format, page0);

    if (loadU32(page0, kHeaderEncryptionKeyOffset) != 0) {
        return Status::notSupported(
            "the database is encrypted; decrypt it in Access (Tools, Security, Encode/Decode "
            "Database) and try again");
    }
    header.codePage = loadU16(page0, kHeaderCodePageOffset);
    if (header.version == JetVersion::Jet3) {
        header.sortOrder = loadU16(page0, kHeaderJet3SortOrderOffset);
        if (!jet3PasswordIsBlank(page0, format)) {
            return Status::notSupported(
                "the database is protected by a database password; remove the password in "
                "Access and try again");
        }
    } else {
        header.sortOrder = loadU16(page0, kHeaderJet4SortOrderOffset);
        header.sortVersion = loadU8(page0, kHeaderJet4SortOrderOffset + 3);
        // The creation date is an 8-byte double stored low half first, built from two 32-bit
        // loads.
        uint64_t dateBits = uint64_t{loadU32(page0, kHeaderJet4CreationDateOffset)} |
                            (uint64_t{loadU32(page0, kHeaderJet4CreationDateOffset + 4)} << 32);
        header.creationDate = std::bit_cast<double>(dateBits);
        // The date is passed in because the Jet 4 password test compares against a mask made from
        // it.
        if (!jet4PasswordIsBlank(page0, format, header.creationDate)) {
            return Status::notSupported(
                "the database is protected by a database password; remove the password in "
                "Access and try again");
        }
    }
    return header;
}

}  // namespace jet
