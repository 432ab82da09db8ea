#include "jet/tables/row_preparation.h"

#include <array>
#include <string>

#include "jet/tables/long_value.h"
#include "jet/tables/row_layout.h"
#include "jet/tables/value_codec.h"
#include "jet/util/error_context.h"

namespace jet {

void RowFields::reset(size_t n) {
    bytes.resize(n);
    for (auto& field : bytes) field.clear();
    present.assign(n, 0);
    values.resize(n);
    for (auto& value : values) value = Null{};
}

Status matchColumns(const TableDef& def, const ColumnValues& values,
                    std::vector<const Value*>& byColumn) {
    const std::vector<Column>& columns = def.columns;
    byColumn.assign(columns.size(), nullptr);
    // Names mostly come in the table's order: each search starts after the
    // column found last, and goes round. (Names differ in more than letter
    // case, so the first match is the only one.)
    size_t next = 0;
    for (const auto& [name, value] : values) {
        size_t found = columns.size();
        for (size_t k = 0; k < columns.size(); ++k) {
            const size_t i = (next + k) % columns.size();
            if (namesMatch(columns[i].name, name)) {
                found = i;
                break;
            }
        }
        if (found == columns.size()) {
            return Status::notFound("table \"" + def.name + "\" has no column \"" + name + "\"");
        }
        byColumn[found] = &value;
        next = found + 1;
    }
    return Status::ok();
}

namespace {

// Whether the column's field has no bytes for the value, only its null-mask
// bit: a Yes/No column, or no value.
bool takesNoBytes(const Column& column, const Value& value) {
    return column.type == ColumnType::Boolean || isNull(value);
}

// encodeColumn for a value that takesNoBytes, which cannot fail.
void setBitOnly(const Column& column, const Value& value, uint8_t& presentBit, Value& decodedValue,
                std::vector<uint8_t>& out) {
    const bool present = nullMaskBit(column, value);
    presentBit = present ? 1 : 0;
    // Set as the alternative itself: no Value is made and moved in, and a
    // field already Null, as most are from row to row, stays as it is.
    if (column.type == ColumnType::Boolean) {
        decodedValue = present;
    } else if (!isNull(decodedValue)) {
        decodedValue = Null{};
    }
    out.clear();
}

// encodeColumn for a value with bytes, but for decoding them back.
Status encodeBytes(JetVersion version, uint16_t codePage, const Column& column, const Value& value,
                   uint8_t& presentBit, Value& decodedValue, std::vector<uint8_t>& out) {
    presentBit = 1;
    if (!isNull(decodedValue)) decodedValue = Null{};
    out.clear();
    return encodeFieldInto(version, column, value, codePage, out);
}

}  // namespace

Status encodeColumn(JetVersion version, uint16_t codePage, const Column& column, const Value& value,
                    bool decode, RowFields& fields, size_t i, std::vector<uint8_t>& out) {
    if (takesNoBytes(column, value)) {
        setBitOnly(column, value, fields.present[i], fields.values[i], out);
        return Status::ok();
    }
    JET_TRY(
        encodeBytes(version, codePage, column, value, fields.present[i], fields.values[i], out));
    if (!decode || column.isLongValue()) return Status::ok();
    RawField raw{true, out};
    auto decoded = decodeField(version, column, raw, codePage);
    if (!decoded) return decoded.status().withContext("column \"" + column.name + "\"");
    fields.values[i] = std::move(*decoded);
    return Status::ok();
}

bool valueNeededFor(const TableDef& def, const Column& column) {
    if (column.isAutoNumber()) return true;
    for (const Index& index : def.indexes) {
        for (const IndexColumn& key : index.columns) {
            if (key.columnNumber == column.number) return true;
        }
    }
    return false;
}

RowPreparer::RowPreparer(JetVersion version, uint16_t codePage, TableDef def)
    : version_(version),
      codePage_(codePage),
      def_(std::move(def)),
      layout_(layoutOf(version, codePage, def_)),
      shape_(rowShapeOf(version, def_)) {
    for (const Column& column : def_.columns) needed_.push_back(valueNeededFor(def_, column));
}

Status RowPreparer::prepare(const ColumnValues& values, PreparedRow& row, bool withImage) const {
    JET_TRY(matchColumns(def_, values, row.given));
    return encodeGiven(row, withImage);
}

Status RowPreparer::prepareMatched(const ColumnValues& values, std::span<const size_t> columns,
                                   PreparedRow& row, bool withImage) const {
    if (columns.size() != values.size()) {
        return Status::invalidArgument("a column is wanted for each value");
    }
    row.given.assign(def_.columns.size(), nullptr);
    for (size_t k = 0; k < values.size(); ++k) {
        if (columns[k] >= def_.columns.size()) {
            return Status::invalidArgument("table \"" + def_.name + "\" has no column " +
                                           std::to_string(columns[k]));
        }
        row.given[columns[k]] = &values[k].second;
    }
    return encodeGiven(row, withImage);
}

Status RowPreparer::encodeGiven(PreparedRow& row, bool withImage) const {
    const size_t n = def_.columns.size();
    row.layout = layout_;
    // Every field is set below: the buffers are only sized, not emptied.
    if (row.fields.bytes.size() != n) row.fields.reset(n);
    row.toNumber.assign(n, 0);
    static const Value kNone = Null{};
    // Held here, as none is resized below: what the fields' bytes are
    // written through would otherwise make the compiler read each vector's
    // bounds again for every column.
    const Column* const columns = def_.columns.data();
    const Value* const* const given = row.given.data();
    std::vector<uint8_t>* const bytes = row.fields.bytes.data();
    uint8_t* const present = row.fields.present.data();
    Value* const decoded = row.fields.values.data();
    for (size_t i = 0; i < n; ++i) {
        const Column& column = columns[i];
        const Value* value = given[i] != nullptr ? given[i] : &kNone;
        if (column.isAutoNumber() && isNull(*value) &&
            (column.type == ColumnType::Long || column.type == ColumnType::Guid)) {
            // Numbered by the insert, into the room the image keeps for it.
            if (!column.isFixed()) {
                return Status::notSupported(columnLabel(column) + " is numbered in a way " +
                                            "only its insert knows");
            }
            row.toNumber[i] = 1;
            bytes[i].clear();
            present[i] = 0;
            decoded[i] = Null{};
            continue;
        }
        // Most fields of a card are a Yes/No or empty: set here, without
        // encodeColumn's call and Status.
        if (takesNoBytes(column, *value)) {
            setBitOnly(column, *value, present[i], decoded[i], bytes[i]);
            continue;
        }
        // Only a value the insert needs decoded back takes encodeColumn's way.
        if (needed_[i]) {
            JET_TRY(
                encodeColumn(version_, codePage_, column, *value, true, row.fields, i, bytes[i]));
        } else {
            JET_TRY(
                encodeBytes(version_, codePage_, column, *value, present[i], decoded[i], bytes[i]));
        }
    }
    row.hasImage = false;
    if (!withImage) return Status::ok();
    if (!shape_) return shape_.status();
    return buildPreparedImage(*shape_, def_, row);
}

Status buildPreparedImage(JetVersion version, const TableDef& def, PreparedRow& row) {
    JET_ASSIGN(const RowShape shape, rowShapeOf(version, def));
    return buildPreparedImage(shape, def, row);
}

Status buildPreparedImage(const RowShape& shape, const TableDef& def, PreparedRow& row) {
    const JetVersion version = shape.version;
    static constexpr std::array<uint8_t, 16> kRoom{};  // held for what the insert fills in
    const size_t n = def.columns.size();
    if (row.fields.bytes.size() != n || row.toNumber.size() != n) {
        return Status::invalidArgument("the row was prepared for another table");
    }
    row.toStore.assign(n, 0);
    row.toFill.clear();
    row.raw.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Column& column = def.columns[i];
        std::vector<uint8_t>& bytes = row.fields.bytes[i];
        row.raw[i] = {row.fields.present[i] != 0, bytes};
        if (row.toNumber[i]) {
            const size_t size = column.type == ColumnType::Guid ? 16 : 4;
            row.raw[i] = {true, std::span<const uint8_t>(kRoom).first(size)};
            row.toFill.push_back(i);
        } else if (column.isLongValue() && row.fields.present[i]) {
            JET_ASSIGN(const LongValueStorage storage, storageFor(version, bytes.size()));
            if (storage == LongValueStorage::Inline) {
                JET_ASSIGN(bytes, makeInlineLongValue(bytes));
                row.raw[i] = {true, bytes};
            } else {
                row.toStore[i] = 1;
                row.toFill.push_back(i);
                row.raw[i] = {true, std::span<const uint8_t>(kRoom).first(kLongValueHeaderSize)};
            }
        }
    }
    JET_TRY(buildRowInto(shape, def, row.raw, row.image, &row.fieldOffsets));
    row.hasImage = true;
    return Status::ok();
}

uint64_t RowPreparer::layoutOf(JetVersion version, uint16_t codePage, const TableDef& def) {
    // FNV-1a over everything the encoding and the row's layout depend on.
    uint64_t hash = 0xcbf29ce484222325;
    auto mix = [&](uint64_t value) {
        for (int b = 0; b < 8; ++b) {
            hash ^= (value >> (8 * b)) & 0xFF;
            hash *= 0x100000001b3;
        }
    };
    mix(static_cast<uint64_t>(version));
    mix(codePage);
    mix(def.tdefPage);
    mix(def.maxColumns);
    mix(def.varColumnSlots);
    mix(def.columns.size());
    for (const Column& column : def.columns) {
        mix(static_cast<uint64_t>(column.type));
        mix(column.number);
        mix(column.varIndex);
        mix(column.fixedOffset);
        mix(column.length);
        mix(uint64_t{column.flags} | uint64_t{column.extraFlags} << 8 |
            uint64_t{column.precision} << 16 | uint64_t{column.scale} << 24);
        mix(column.codePage);
        for (char c : column.name) mix(static_cast<unsigned char>(c));
    }
    for (const Index& index : def.indexes) {
        for (const IndexColumn& key : index.columns) mix(key.columnNumber);
        mix(0xFFFFFFFF);
    }
    return hash;
}

}  // namespace jet
