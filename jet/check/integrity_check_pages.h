// Page ownership and page maps, for the integrity check: books every page a
// table's definition, maps, indexes and long-value columns name, checks that
// each is of the kind its user expects, that no page has two users, and that
// the global usage map marks free exactly the pages nobody uses. Also checks
// the row location table and free space of every data page in use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/check/integrity_check_state.h"
#include "jet/tables/long_value.h"

namespace jet {

// What the global usage map (page 1, row 0) says of each page of the file.
struct GlobalMapView {
    bool readable = false;
    bool isReference = false;
    std::vector<bool> free;     // the map's bit is set
    std::vector<bool> covered;  // the map has a bit for the page at all
};

// Books page 0 and page 1 and reads the global map.
GlobalMapView readGlobalMap(CheckState& state);

// Books the pages of one table: its definition chain, the pages its maps
// are stored on, its data pages, index pages and long-value pages.
void bookTablePages(CheckState& state, CheckedTable& table);

// Every page either free in the global map or used by exactly one thing.
void checkPageAccounting(CheckState& state, const GlobalMapView& global);

// Row location table and free space of every data page in use.
void checkDataPageLayouts(CheckState& state);

// The pages of the usage map stored at `where`, ascending; books the page
// the map's row is on and, for a reference map, its bitmap pages under
// `owner`. nullopt (with a fault) when the map cannot be read. Pages the
// map lists beyond the end of the file are a fault unless `beyondEndIsFree`
// (the global map marks them free, as it should).
std::optional<std::vector<uint32_t>> readMapPages(CheckState& state, RowId where, OwnerId owner,
                                                  const std::string& mapName,
                                                  bool beyondEndIsFree = false);

// What a page looks like, for messages: "an index page of the table defined on page 5".
std::string describePage(std::span<const uint8_t> bytes);

// "4, 7-9, 12" (at most a few dozen numbers, then "...").
std::string pageList(const std::vector<uint32_t>& pages);

}  // namespace jet
