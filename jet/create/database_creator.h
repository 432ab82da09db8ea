// Layer create/: new databases laid out whole. Uses indexes/ and the
// layers below it; nothing of check/.
//
// New databases, built whole: every table, row, long value and index entry
// is known before the first byte is written, so the file is laid out in
// memory page by page and then written under a temporary name beside the
// target, synced, and moved into place. An existing file is never replaced.
//
//   jet::NewTable cards{"Cards", {{"ID", jet::ColumnType::Long, 0, true},
//                                 {"Name", jet::ColumnType::Text, 255}},
//                       {{"PrimaryKey", {{"ID"}}, true, true}}, {}};
//   auto status = jet::createDatabase("new.mdb", jet::JetVersion::Jet4, {&cards, 1});
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/file_system.h"
#include "jet/result.h"
#include "jet/schema.h"
#include "jet/value.h"

namespace jet {

struct NewColumn {
    std::string name;
    ColumnType type = ColumnType::Text;
    // Text: characters (1-255); Binary: bytes (1-255); ignored by other types.
    uint16_t size = 0;
    bool autoNumber = false;  // Long only
    uint8_t precision = 18;   // Numeric only
    uint8_t scale = 0;        // Numeric only
};

struct NewIndexColumn {
    std::string name;
    bool ascending = true;
};

struct NewIndex {
    std::string name;
    std::vector<NewIndexColumn> columns;  // 1 to 10
    bool primaryKey = false;              // implies unique and required
    bool unique = false;
    bool required = false;     // a row must have a value for every key column
    bool ignoreNulls = false;  // rows whose key columns are all NULL get no entry
};

struct NewTable {
    std::string name;
    std::vector<NewColumn> columns;
    std::vector<NewIndex> indexes;
    // Values in column order. A NULL AutoNumber takes the next number; a
    // row may be shorter than the columns (the rest are NULL).
    std::vector<std::vector<Value>> rows;
};

// Lays out a whole database file in memory: page 0, the global usage map,
// the system tables with their catalog rows and indexes, then `tables`.
// `relationships` between them become the rows of MSysRelationships.
// InvalidArgument, naming the table and column, when a definition, value or
// relationship is refused.
Result<std::vector<uint8_t>> buildDatabaseImage(JetVersion version,
                                                std::span<const NewTable> tables,
                                                std::span<const Relationship> relationships = {});

// Builds the image and writes it to `path`, which must not exist yet: the
// bytes go to a temporary file in the same folder, are synced, and the file
// is then linked under its name, which fails rather than replace a file that
// appeared meanwhile.
Status createDatabase(const std::string& path, JetVersion version, std::span<const NewTable> tables,
                      std::span<const Relationship> relationships = {});
// The same through `fs` (a memory file system in tests).
Status createDatabase(FileSystem& fs, const std::string& path, JetVersion version,
                      std::span<const NewTable> tables,
                      std::span<const Relationship> relationships = {});

}  // namespace jet
