// Page 0 and page 1 of a new database.
//
// Page 0 is written in clear and then masked with the RC4 header stream:
// the constant block at 0x18, code page 1252, sort order General (Jet 3 at
// 0x3A; Jet 4 at 0x6E), no encryption key, a blank password (Jet 4: the
// password area holds the mask made from the creation date), and "00 01" in
// each of the 256 slots at the end of the page, as Access leaves them.
//
// Page 1 is a data page owned by 1 with two usage-map rows: row 0 the global
// map (a set bit is a free page; every page beyond the end of the file
// counts as free), row 1 an empty map.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/pages/format.h"

namespace jet {

std::vector<uint8_t> buildHeaderPage(const Format& format, double creationDate);

// The global map of a file of `pageCount` pages, all in use.
std::vector<uint8_t> buildGlobalMapPage(const Format& format, uint32_t pageCount);

// The row of an inline usage map holding `pages`. Empty when the pages do
// not fit in one inline map of `maxBitmapBytes`.
std::vector<uint8_t> buildInlineUsageMap(const Format& format, const std::vector<uint32_t>& pages,
                                         size_t maxBitmapBytes);

}  // namespace jet
