// The bytes of a table definition, written the way Access lays them out, and
// their split over a chain of tdef pages. The reverse of table_definition's
// parser: whatever it reads back equals what went in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/pages/format.h"
#include "jet/result.h"
#include "jet/tables/table_definition.h"

namespace jet {

// The definition as one byte stream: the first page's 8-byte header (next
// page left 0), the header fields, parts A-G and the closing FF FF. Names
// the code page cannot hold (Jet 3) are InvalidArgument naming the table.
// `entryCounts` gives each real index's entry count (none: zero).
Result<std::vector<uint8_t>> serializeTableDefinition(const Format& format,
                                                      const TableDefinition& table,
                                                      std::span<const uint32_t> entryCounts = {});

// How many tdef pages a stream of this length takes.
size_t tableDefinitionPageCount(const Format& format, size_t streamLength);

// The stream cut into pages: the first page whole, each continuation page
// after its own 8-byte header; next-page links and (Jet 4) free space filled
// in, Jet 3's "VC" marker on every page. `pages` holds the page numbers.
std::vector<std::vector<uint8_t>> splitTableDefinition(const Format& format,
                                                       std::span<const uint8_t> stream,
                                                       std::span<const uint32_t> pages);

}  // namespace jet
