// Layer codec/: how stored values are encoded (text, dates, decimals).
// Uses util/ and the public vocabulary.
//
// Text as Jet stores it, to and from UTF-8.
//
// Jet 3 keeps one byte per character in the database's code page (1252 in
// practice). Jet 4 keeps UTF-16LE, optionally "compressed": a value starting
// with FF FE holds one byte per character (U+0000-U+00FF), a 00 byte toggling
// between that and plain two-byte characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/result.h"

namespace jet {

// Bytes in the given Windows code page to UTF-8. Code page 1252 is built in;
// bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081...
std::string decodeCodePage(std::span<const uint8_t> bytes, uint16_t codePage);

// Jet 4 text (compressed or plain UTF-16LE) to UTF-8. Unpaired surrogates
// and an odd trailing byte become U+FFFD; decoding never fails.
std::string decodeJet4Text(std::span<const uint8_t> bytes);

// As decodeCodePage and decodeJet4Text, appending to `out` (whose storage a
// reader of many rows keeps from one value to the next).
void appendCodePageText(std::string& out, std::span<const uint8_t> bytes, uint16_t codePage);
void appendJet4Text(std::string& out, std::span<const uint8_t> bytes);

// UTF-8 to the code page. Fails (InvalidArgument, naming the character) when a
// character has no byte in the code page; never substitutes '?'.
Result<std::vector<uint8_t>> encodeCodePage(std::string_view utf8, uint16_t codePage);

// UTF-8 to Jet 4 text: compressed when `allowCompression` and that is shorter
// (every character in U+0001-U+00FF and more than two characters), else UTF-16LE.
// A text starting with U+FEFF is always written in the compressed form, since
// plain it would read back as the compression marker. Fails on invalid UTF-8.
Result<std::vector<uint8_t>> encodeJet4Text(std::string_view utf8, bool allowCompression);

// As encodeJet4Text, appending to `out` (whose storage a writer of many rows
// keeps); on error `out` is as it was. `units` gets the text's length as
// utf16Length counts it, found in the same pass.
Status appendJet4Encoded(std::vector<uint8_t>& out, std::string_view utf8, bool allowCompression,
                         std::size_t& units);

// Length in UTF-16 units, the "characters" Jet 4 counts against a column's
// size (an invalid byte counts as one).
std::size_t utf16Length(std::string_view utf8);

}  // namespace jet
