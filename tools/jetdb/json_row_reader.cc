#include "tools/jetdb/json_row_reader.h"

#include <cstdint>
#include <cstring>

#include "tools/jetdb/column_value.h"

namespace jetdb {

JsonRowReader::JsonRowReader(const jet::TableDef& def)
    : def_(def), givenInRow_(def.columns.size(), 0) {}

namespace {

// Whether a and b hold the same T at `at`, moving `at` past it.
template <typename T>
bool samePart(std::string_view a, std::string_view b, size_t& at) {
    T x;
    T y;
    std::memcpy(&x, a.data() + at, sizeof(T));
    std::memcpy(&y, b.data() + at, sizeof(T));
    at += sizeof(T);
    return x == y;
}

// Keys are a few letters long: compared here in a few word loads, which
// costs less than a library call or a loop over their letters.
bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    size_t at = 0;
    while (a.size() - at >= 8) {
        if (!samePart<uint64_t>(a, b, at)) return false;
    }
    if (a.size() - at >= 4 && !samePart<uint32_t>(a, b, at)) return false;
    if (a.size() - at >= 2 && !samePart<uint16_t>(a, b, at)) return false;
    return a.size() == at || a[at] == b[at];
}

}  // namespace

const jet::Column* JsonRowReader::learnColumn(size_t position, std::string_view key) {
    const jet::Column* column = def_.findColumn(key);
    if (position >= knownKeys_.size()) {
        knownKeys_.resize(position + 1);
        knownColumns_.resize(position + 1);
    }
    knownKeys_[position].assign(key);
    knownColumns_[position] = column;
    return column;
}

jet::Result<const jet::ColumnValues*> JsonRowReader::read(std::span<char> line,
                                                          std::string& failedColumn) {
    failedColumn.clear();
    if (auto status = parseJsonObjectInPlace(line, members_); !status) return status;
    ++row_;
    // Only a row of more values than any before makes new ones.
    const size_t n = members_.size();
    values_.resize(n);
    namedFor_.resize(n, nullptr);
    positions_.resize(n);
    // Held here: the text copied into the values would otherwise make the
    // compiler read the vectors' bounds again for every member.
    const jet::Column* const columns = def_.columns.data();
    uint64_t* const givenInRow = givenInRow_.data();
    size_t* const positions = positions_.data();
    const jet::Column** const namedFor = namedFor_.data();
    const uint64_t row = row_;
    for (size_t i = 0; i < n; ++i) {
        const JsonMemberView& member = members_[i];
        // Mostly the key the line before had at this place.
        const jet::Column* column = i < knownKeys_.size() && sameKey(knownKeys_[i], member.key)
                                        ? knownColumns_[i]
                                        : learnColumn(i, member.key);
        if (column == nullptr) {
            failedColumn = member.key;
            return jet::Status::notFound("the table has no such column");
        }
        const auto place = static_cast<size_t>(column - columns);
        // "Power" and "power" name one column: which value would win is no choice to make silently.
        if (givenInRow[place] == row) {
            failedColumn = member.key;
            return jet::Status::invalidArgument("the column is given twice");
        }
        givenInRow[place] = row;
        positions[i] = place;
        auto& [name, value] = values_[i];
        if (namedFor[i] != column) {
            name = column->name;
            namedFor[i] = column;
        }
        if (assignCommonValue(*column, member.value, value)) continue;
        if (auto status = assignColumnValue(*column, member.value, ValueSource::Json, value);
            !status) {
            failedColumn = member.key;
            return status;
        }
    }
    return &values_;
}

}  // namespace jetdb
