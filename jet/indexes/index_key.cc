/*
 * Turns a row's values into an index key whose bytes compare as unsigned memory in the index's
 * order. checkIndexKeySupported refuses unsupported column types and text settings before any row
 * is looked at. buildIndexKeyInto runs that check on every call, then for each key column in index
 * order appends a flag byte and, unless the value is NULL, its encoded data through appendBoolean
 * or appendValue. Descending columns get their data bytes inverted after encoding, except Binary,
 * GUID and Text, whose encoders apply the order themselves. buildIndexKey wraps buildIndexKeyInto
 * with a fresh vector, and isAllNullKey decides without building anything.
 */
#include "jet/indexes/index_key.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <type_traits>

#include "jet/indexes/index_text_key.h"

namespace jet {
namespace {

// With these flags NULL sorts first in an ascending column (00 below 7F) and last in a descending
// one (FF above 80); nothing follows a NULL's flag.
constexpr uint8_t kAscendingValue = 0x7F;
constexpr uint8_t kDescendingValue = 0x80;
constexpr uint8_t kAscendingNull = 0x00;
constexpr uint8_t kDescendingNull = 0xFF;
// A 09 after a full segment is above every final length byte 1-8, so of two ascending binary
// values equal over a segment, the one that continues sorts after the one that ends there.
constexpr size_t kBinarySegment = 8;
constexpr uint8_t kBinaryMoreFollows = 0x09;
constexpr uint16_t kWesternCodePage = 1252;

std::string quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

std::string where(std::string_view indexName, const Column& column) {
    return "index " + quoted(indexName) + ", column " + quoted(column.name);
}

// Matches by the column's number, not by its position in the span; returns the first match, or
// nullptr when the table has no such column.
const Column* findColumn(std::span<const Column> columns, uint16_t number) {
    auto it = std::find_if(columns.begin(), columns.end(),
                           [&](const Column& c) { return c.number == number; });
    return it == columns.end() ? nullptr : &*it;
}

Status unknownColumn(std::string_view indexName, uint16_t number) {
    return Status::notFound("index " + quoted(indexName) + " names column number " +
                            std::to_string(number) + ", which the table does not have");
}

// The fixed-width types and Binary pass on type alone; Text passes only with the General sort
// order, sort version 0 on Jet 4, code page 1252 or 0 on Jet 3, and ascending order on Jet 4.
// Numeric, Memo and OLE break out of the switch into the NotSupported at the end.
Status checkColumn(JetVersion version, std::string_view indexName, const IndexColumn& key,
                   const Column& column) {
    switch (column.type) {
        case ColumnType::Boolean:
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::Guid:
        case ColumnType::Binary:
            return Status::ok();
        case ColumnType::Text:
            if (column.sortOrder != kGeneralSortOrder) {
                return Status::notSupported(where(indexName, column) + ": text sort order " +
                                            std::to_string(column.sortOrder) +
                                            " is not supported, only General (1033)");
            }
            // Later versions of General sort some characters differently;
            // only the legacy codes (version 0) are known.
            if (version == JetVersion::Jet4 && column.sortVersion != 0) {
                return Status::notSupported(where(indexName, column) + ": text sort version " +
                                            std::to_string(column.sortVersion) +
                                            " is not supported, only General legacy (0)");
            }
            // The General 97 codes are those of the Windows-1252 characters
            // (0 leaves the code page to the database, 1252 in practice).
            if (version == JetVersion::Jet3 && column.codePage != kWesternCodePage &&
                column.codePage != 0) {
                return Status::notSupported(where(indexName, column) + ": text in code page " +
                                            std::to_string(column.codePage) +
                                            " is not supported, only 1252");
            }
            // Descending text is accepted on Jet 3 only, where appendGeneral97TextKey is told the
            // order.
            if (version == JetVersion::Jet4 && !key.ascending) {
                return Status::notSupported(
                    where(indexName, column) +
                    ": descending text keys of Access 2000-2003 databases are not supported");
            }
            return Status::ok();
        case ColumnType::Numeric:
        case ColumnType::Memo:
        case ColumnType::Ole:
            break;
    }
    return Status::notSupported(where(indexName, column) + ": keys of " +
                                columnTypeName(column.type) + " columns are not supported");
}

// Big-endian bytes of an integer with the sign bit flipped, so that negative
// numbers sort before positive ones.
template <typename T>
void appendSignedBigEndian(std::vector<uint8_t>& out, T value) {
    using U = std::make_unsigned_t<T>;
    // XOR with the top bit maps the signed range onto the unsigned one in order: for int16_t, -1
    // (FFFF) becomes 7FFF and 0 becomes 8000, so -1 sorts first.
    auto bits = static_cast<U>(static_cast<U>(value) ^ (U{1} << (8 * sizeof(T) - 1)));
    // Shifts from the top byte down, so the sizeof(T) bytes come out big-endian.
    for (int shift = 8 * static_cast<int>(sizeof(T)) - 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

// IEEE bits big-endian: positive values get the sign bit set, negative ones
// are inverted whole, which puts them in numeric order.
template <typename Bits>
void appendFloatBits(std::vector<uint8_t>& out, Bits bits) {
    constexpr Bits kSign = Bits{1} << (8 * sizeof(Bits) - 1);
    // For a 32-bit float, 1.0 (3F800000) gets the sign bit and becomes BF800000, while -1.0
    // (BF800000) is inverted to 407FFFFF and -2.0 (C0000000) to 3FFFFFFF, so -2 < -1 < 1 as bytes.
    bits = (bits & kSign) ? static_cast<Bits>(~bits) : static_cast<Bits>(bits | kSign);
    for (int shift = 8 * static_cast<int>(sizeof(Bits)) - 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

void appendBinary(std::vector<uint8_t>& out, std::span<const uint8_t> data, bool ascending) {
    // Descending order XORs each data and length byte with FF here, so the caller must not invert
    // again; the 09 continuation bytes are pushed unmasked.
    const uint8_t mask = ascending ? 0x00 : 0xFF;
    size_t pos = 0;
    // More than eight bytes left means another segment follows; exactly eight go into the final
    // block with length 8. A 10-byte value gives 8 bytes, 09, the last 2 bytes plus 6 zeros, then
    // 02: 18 bytes in all.
    while (data.size() - pos > kBinarySegment) {
        for (size_t i = 0; i < kBinarySegment; ++i) out.push_back(data[pos + i] ^ mask);
        out.push_back(kBinaryMoreFollows);
        pos += kBinarySegment;
    }
    const size_t last = data.size() - pos;
    for (size_t i = 0; i < kBinarySegment; ++i) {
        out.push_back((i < last ? data[pos + i] : uint8_t{0}) ^ mask);
    }
    out.push_back(static_cast<uint8_t>(last) ^ mask);
}

// A GUID as stored (Data1-Data3 little-endian) in canonical byte order.
std::array<uint8_t, 16> canonicalGuid(const Guid& guid) {
    // Reverses Data1 (bytes 0-3), Data2 (4-5) and Data3 (6-7) into big-endian and keeps the last
    // eight bytes as they are.
    const auto& b = guid.bytes;
    return {b[3], b[2], b[1],  b[0],  b[5],  b[4],  b[7],  b[6],
            b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
}

// Inverts every byte from `from` to the end, which in appendValue is the data appended after the
// flag.
void invertFrom(std::vector<uint8_t>& out, size_t from) {
    for (size_t i = from; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
}

// Null when the Value holds another alternative; callers turn that into InvalidArgument.
template <typename T>
const T* valueAs(const Value& value) {
    return std::get_if<T>(&value);
}

// Appends flag and data of one non-NULL value.
Status appendValue(JetVersion version, std::string_view indexName, const Column& column,
                   bool ascending, const Value& value, std::vector<uint8_t>& out) {
    auto wrongKind = [&] {
        return Status::invalidArgument(where(indexName, column) + ": the value does not fit a " +
                                       columnTypeName(column.type) + " column");
    };
    // The flag goes in first and is never inverted: dataStart marks where the inversion at the end
    // begins.
    out.push_back(ascending ? kAscendingValue : kDescendingValue);
    const size_t dataStart = out.size();
    // Cleared by the encoders that apply the order themselves.
    bool invertData = !ascending;
    switch (column.type) {
        case ColumnType::Byte: {
            auto v = valueAs<uint8_t>(value);
            if (!v) return wrongKind();
            out.push_back(*v);
            break;
        }
        case ColumnType::Integer: {
            auto v = valueAs<int16_t>(value);
            if (!v) return wrongKind();
            appendSignedBigEndian(out, *v);
            break;
        }
        case ColumnType::Long: {
            auto v = valueAs<int32_t>(value);
            if (!v) return wrongKind();
            appendSignedBigEndian(out, *v);
            break;
        }
        case ColumnType::Currency: {
            auto v = valueAs<Currency>(value);
            if (!v) return wrongKind();
            // tenThousandths is encoded as a signed integer of its own width, the same way as
            // Integer and Long.
            appendSignedBigEndian(out, v->tenThousandths);
            break;
        }
        case ColumnType::Single: {
            auto v = valueAs<float>(value);
            if (!v) return wrongKind();
            appendFloatBits(out, std::bit_cast<uint32_t>(*v));
            break;
        }
        case ColumnType::Double: {
            auto v = valueAs<double>(value);
            if (!v) return wrongKind();
            appendFloatBits(out, std::bit_cast<uint64_t>(*v));
            break;
        }
        case ColumnType::DateTime: {
            auto v = valueAs<DateTime>(value);
            if (!v) return wrongKind();
            // The date's days count is a double and is ordered by its IEEE bits exactly like
            // Double.
            appendFloatBits(out, std::bit_cast<uint64_t>(v->days));
            break;
        }
        case ColumnType::Guid: {
            auto v = valueAs<Guid>(value);
            if (!v) return wrongKind();
            appendBinary(out, canonicalGuid(*v), ascending);
            // appendBinary already masked the bytes for descending order; inverting them again
            // here would undo it.
            invertData = false;
            break;
        }
        case ColumnType::Binary: {
            auto v = valueAs<Bytes>(value);
            if (!v) return wrongKind();
            // Refused per value rather than by checkIndexKeySupported, because only the value's
            // length makes it unencodable.
            if (v->empty()) {
                // No file shows the key of a zero-length value.
                return Status::notSupported(where(indexName, column) +
                                            ": an empty binary value cannot be indexed");
            }
            appendBinary(out, *v, ascending);
            invertData = false;
            break;
        }
        case ColumnType::Text: {
            auto v = valueAs<std::string>(value);
            if (!v) return wrongKind();
            // Only the Jet 3 encoder takes the order: checkColumn has already refused descending
            // text on Jet 4.
            Status s = version == JetVersion::Jet3 ? appendGeneral97TextKey(*v, ascending, out)
                                                   : appendGeneralLegacyTextKey(*v, out);
            // The encoder's error keeps its own message and gains the index and column names.
            if (!s) return s.withContext(where(indexName, column));
            invertData = false;  // the text encoders handle their own order
            break;
        }
        // Boolean never reaches here from buildIndexKeyInto, which routes it to appendBoolean, and
        // checkIndexKeySupported refuses the other three before any value is encoded.
        case ColumnType::Boolean:  // handled by the caller
        case ColumnType::Numeric:
        case ColumnType::Memo:
        case ColumnType::Ole:
            return wrongKind();
    }
    if (invertData) invertFrom(out, dataStart);
    return Status::ok();
}

// Yes encodes as 00 and No as FF, so ascending puts Yes first; descending writes flag 80 and
// inverts the data to FF for Yes and 00 for No.
void appendBoolean(bool yes, bool ascending, std::vector<uint8_t>& out) {
    out.push_back(ascending ? kAscendingValue : kDescendingValue);
    const uint8_t data = yes ? 0x00 : 0xFF;
    out.push_back(ascending ? data : static_cast<uint8_t>(~data));
}

}  // namespace

// Stops at the first unknown or unsupported column; an index with no columns is reported as
// Corruption rather than NotSupported.
Status checkIndexKeySupported(JetVersion version, std::string_view indexName,
                              std::span<const IndexColumn> keyColumns,
                              std::span<const Column> tableColumns) {
    if (keyColumns.empty()) {
        return Status::corruption("index " + quoted(indexName) + " has no columns");
    }
    for (const IndexColumn& key : keyColumns) {
        const Column* column = findColumn(tableColumns, key.columnNumber);
        if (!column) return unknownColumn(indexName, key.columnNumber);
        JET_TRY(checkColumn(version, indexName, key, *column));
    }
    return Status::ok();
}

Result<std::vector<uint8_t>> buildIndexKey(JetVersion version, std::string_view indexName,
                                           std::span<const IndexColumn> keyColumns,
                                           std::span<const Column> tableColumns,
                                           std::span<const Value> rowValues) {
    std::vector<uint8_t> key;
    key.reserve(16 * keyColumns.size());  // a number's key whole, a text's start
    JET_TRY(buildIndexKeyInto(version, indexName, keyColumns, tableColumns, rowValues, key));
    return key;
}

Status buildIndexKeyInto(JetVersion version, std::string_view indexName,
                         std::span<const IndexColumn> keyColumns,
                         std::span<const Column> tableColumns, std::span<const Value> rowValues,
                         std::vector<uint8_t>& key) {
    // Rechecked on every row, which also guarantees below that findColumn finds each key column.
    JET_TRY(checkIndexKeySupported(version, indexName, keyColumns, tableColumns));
    // Values are looked up by a column's position in tableColumns, so the row must have exactly
    // one value per table column.
    if (rowValues.size() != tableColumns.size()) {
        return Status::invalidArgument("index " + quoted(indexName) + ": the row has " +
                                       std::to_string(rowValues.size()) + " values for " +
                                       std::to_string(tableColumns.size()) + " columns");
    }
    // clear() keeps the vector's capacity, so a caller reusing one key vector across rows avoids
    // reallocating.
    key.clear();
    for (const IndexColumn& keyColumn : keyColumns) {
        const Column* column = findColumn(tableColumns, keyColumn.columnNumber);
        // The pointer difference is the column's index in tableColumns, which the size check above
        // makes a valid index into rowValues.
        const Value& value = rowValues[static_cast<size_t>(column - tableColumns.data())];
        if (column->type == ColumnType::Boolean) {
            // A Yes/No value lives in the null mask: "NULL" there means No.
            const bool* yes = valueAs<bool>(value);
            // A Yes/No column accepts a bool or NULL; NULL encodes as No, and any other
            // alternative is refused.
            if (!yes && !isNull(value)) {
                return Status::invalidArgument(where(indexName, *column) +
                                               ": the value does not fit a Yes/No column");
            }
            appendBoolean(yes && *yes, keyColumn.ascending, key);
        } else if (isNull(value)) {
            // A NULL contributes only its flag byte.
            key.push_back(keyColumn.ascending ? kAscendingNull : kDescendingNull);
        } else {
            JET_TRY(appendValue(version, indexName, *column, keyColumn.ascending, value, key));
        }
    }
    return Status::ok();
}

Result<std::vector<uint8_t>> buildIndexKey(JetVersion version, const Index& index,
                                           const TableDef& table,
                                           std::span<const Value> rowValues) {
    return buildIndexKey(version, index.name, index.columns, table.columns, rowValues);
}

// Returns false as soon as a key column is missing from the table, is Yes/No, lies past the row's
// values or holds a non-NULL value; with no key columns at all it returns true.
bool isAllNullKey(std::span<const IndexColumn> keyColumns, std::span<const Column> tableColumns,
                  std::span<const Value> rowValues) {
    for (const IndexColumn& keyColumn : keyColumns) {
        const Column* column = findColumn(tableColumns, keyColumn.columnNumber);
        if (!column || column->type == ColumnType::Boolean) return false;
        auto slot = static_cast<size_t>(column - tableColumns.data());
        if (slot >= rowValues.size() || !isNull(rowValues[slot])) return false;
    }
    return true;
}

}  // namespace jet
