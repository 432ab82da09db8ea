// Page 0 of a database: which engine version wrote it, its code page and sort
// order, and the refusals of files this engine cannot open.
//
//   0x00  4   00 01 00 00
//   0x04  16  "Standard Jet DB\0" ("Standard ACE DB\0" in .accdb files)
//   0x14  1   version: 0 Jet 3, 1 Jet 4
//   0x18  126 / 128 bytes XORed with the RC4 stream of key C7 DA 39 6B:
//     0x3A  2  Jet 3 sort order (1033 General)
//     0x3C  2  code page (1252)
//     0x3E  4  page-encryption key; 0 = pages not encrypted
//     0x42  20 / 40 database password (Jet 4: XORed with the creation date)
//     0x6E  4  Jet 4 sort order: u16 order, byte 0, byte sort version
//     0x72  8  Jet 4 creation date (a Date/Time double)
#pragma once

#include <cstdint>
#include <span>

#include "jet/file.h"
#include "jet/pages/format.h"
#include "jet/result.h"

namespace jet {

struct DatabaseHeader {
    JetVersion version = JetVersion::Jet4;
    uint16_t codePage = 1252;
    uint16_t sortOrder = 1033;  // 1033 = General
    uint8_t sortVersion = 0;    // Jet 4: 0 = General legacy
    double creationDate = 0;    // Jet 4 only
    uint32_t pageCount = 0;     // pages in the file when it was opened
};

// Reads and checks page 0 and the file size. Refuses, with a message saying
// which: a file too short or not a whole number of pages, a file that is no
// Access database, an .accdb, an unknown version, an encrypted database and a
// database protected by a password.
Result<DatabaseHeader> readDatabaseHeader(File& file);

// Applies (or removes: it is its own inverse) the RC4 mask of page 0.
void toggleHeaderMask(const Format& format, std::span<uint8_t> page0);

}  // namespace jet
