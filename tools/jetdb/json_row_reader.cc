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

const jet::Column* JsonRowReader::columnFor(size_t position, std::string_view key) {
    if (position < knownKeys_.size() && sameKey(knownKeys_[position], key)) {
        return knownColumns_[position];
    }
    return learnColumn(position, key);
}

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
    if (values_.size() > members_.size()) {
        values_.resize(members_.size());
        namedFor_.resize(members_.size());
    }
    while (values_.size() < members_.size()) values_.emplace_back();
    positions_.resize(members_.size());
    for (size_t i = 0; i < members_.size(); ++i) {
        const JsonMemberView& member = members_[i];
        const jet::Column* column = columnFor(i, member.key);
        if (column == nullptr) {
            failedColumn = member.key;
            return jet::Status::notFound("the table has no such column");
        }
        // "Power" and "power" name one column: which value would win is no choice to make silently.
        uint64_t& given = givenInRow_[static_cast<size_t>(column - def_.columns.data())];
        if (given == row_) {
            failedColumn = member.key;
            return jet::Status::invalidArgument("the column is given twice");
        }
        given = row_;
        positions_[i] = static_cast<size_t>(column - def_.columns.data());
        auto& [name, value] = values_[i];
        if (i >= namedFor_.size()) namedFor_.resize(i + 1, nullptr);
        if (namedFor_[i] != column) {
            name = column->name;
            namedFor_[i] = column;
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
