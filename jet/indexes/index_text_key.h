// The key data of one text value in the General sort order (1033): what
// follows the flag byte in an index entry. Access does not store the text:
// each character becomes sort codes (jet/indexes/index_code_tables.h), so letters of
// either case give the same bytes and a key cannot be turned back into text.
//
// Jet 3, General 97:
//   inline codes of every character, then either 00 or, when accented letters
//   occur, a nibble stream 0 | (2 per significant letter since the last
//   accent, then the accent's nibble)... | 0, padded to whole bytes.
//   Descending inverts all of it.
//
// Jet 4, General legacy (ascending only):
//   inline codes, 01, then, if any: the accent ("extra") codes with trailing
//   00-02 trimmed; if unprintable or "crazy" characters occur: 01 01, the
//   crazy flags three to a byte (0x80 | a<<4 | b<<2 | c) and FF 02 80 FF 80
//   (plus FF when unprintables follow), then 01 and one record per
//   unprintable character: u16 BE (7 + 4 * position) | 0x8000, 06, code.
//   The key ends with 00.
//
// Both take the first 255 characters of the text and drop trailing spaces.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "jet/result.h"

namespace jet {

// Characters of a text value that take part in its key.
inline constexpr size_t kMaxTextKeyChars = 255;

// Appends the key data of `utf8` to `out`. Refuses (NotSupported, naming the
// character) what no real Access file shows the form of: a NUL character, and
// a 'ß' followed by an accented letter. InvalidArgument: not UTF-8.
Status appendGeneral97TextKey(std::string_view utf8, bool ascending, std::vector<uint8_t>& out);

// Appends the key data of `utf8` (ascending) to `out`. Refuses (NotSupported)
// characters beyond U+FFFF. InvalidArgument: not UTF-8.
Status appendGeneralLegacyTextKey(std::string_view utf8, std::vector<uint8_t>& out);

}  // namespace jet
