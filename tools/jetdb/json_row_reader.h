// The rows of a JSON Lines import, one line after another, as the values the
// engine inserts. Made for millions of lines: the line is parsed where it lies,
// and the values, the key-to-column matches and every buffer are kept from
// one row to the next instead of being made anew.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/result.h"
#include "jet/schema.h"
#include "jet/value.h"
#include "tools/jetdb/json_line.h"

namespace jetdb {

class JsonRowReader {
  public:
    // `def` outlives the reader.
    explicit JsonRowReader(const jet::TableDef& def);

    // The line's values, as parseJsonObjectLine and then columnValues (JSON)
    // would give them, errors and their order included: on error
    // `failedColumn` names the key at fault (empty for a fault of the JSON).
    // The line is rewritten where its strings hold escapes; the values stay
    // valid until the next call.
    jet::Result<const jet::ColumnValues*> read(std::span<char> line, std::string& failedColumn);
    // For each value of the last line read, its column's place in def.columns.
    std::span<const size_t> columnsOfValues() const { return positions_; }

  private:
    // The column for a key other than the last line's at its position.
    const jet::Column* learnColumn(size_t position, std::string_view key);

    const jet::TableDef& def_;
    std::vector<JsonMemberView> members_;
    jet::ColumnValues values_;
    std::vector<const jet::Column*> namedFor_;  // whose name values_[i] holds
    std::vector<size_t> positions_;             // columnsOfValues()
    // The keys of the lines before, by position, and their columns: lines
    // mostly give their keys alike, which then cost one comparison each.
    std::vector<std::string> knownKeys_;
    std::vector<const jet::Column*> knownColumns_;
    // For each column of the table, the row that last gave it a value.
    std::vector<uint64_t> givenInRow_;
    uint64_t row_ = 0;
};

}  // namespace jetdb
