/*
 * Inserts, updates and removes the rows of one table inside a transaction's pages, keeping its
 * data pages, long values, indexes and table definition in step. An insert turns each column's
 * value into field bytes (writing long values out first), builds index keys and the row image,
 * places the image on a data page, then adds index entries and raises the definition's row count
 * and AutoNumber. An update or removal first reads the stored row, following an overflow header to
 * its target, splits it back into fields and derives the old keys, so that only the index entries
 * whose keys differ are changed. Hints, when given, carry page choices and reusable buffers from
 * one call to the next and belong to one definition page at a time.
 */
#include "jet/table_writer.h"

#include <array>
#include <optional>
#include <random>
#include <string>

#include "jet/indexes/index_key.h"
#include "jet/pages/data_page_editor.h"
#include "jet/pages/row_placement.h"
#include "jet/tables/long_value.h"
#include "jet/tables/row_layout.h"
#include "jet/tables/value_codec.h"
#include "jet/util/byte_order.h"
#include "jet/util/error_context.h"

namespace jet {
namespace {

// Names a row in messages, such as "page 12, row 3".
std::string rowName(RowId row) {
    return "page " + std::to_string(row.page) + ", row " + std::to_string(row.slot);
}

}  // namespace

// A row as stored: where its data is and the data itself.
struct TableWriter::StoredRow {
    // For an overflow row this is the target slot, not the header slot the caller named.
    RowId data;  // the header itself, or its overflow target
    bool overflow = false;
    std::vector<uint8_t> bytes;
};

// Hints left by another table are cleared and rebound here, so page hints and cached layouts never
// cross tables; hints for the same table are kept across writers.
TableWriter::TableWriter(TransactionPages& pages, const Format& format, uint16_t codePage,
                         const TableDefinition& table, PendingIndexEntries* pending,
                         InsertHints* hints)
    : pages_(pages),
      format_(format),
      codePage_(codePage),
      table_(table),
      allocator_(pages, format),
      longValues_(pages, allocator_, format),
      indexes_(pages, allocator_, format, table.def.tdefPage, pending, table.def.rowCount),
      hints_(hints) {
    if (hints_ != nullptr && hints_->tdefPage != table.def.tdefPage) {
        hints_->clear();
        hints_->tdefPage = table.def.tdefPage;
    }
}

// Finds or creates this column's long value page hint, starting at 0, and returns a pointer into
// hints_->longValuePages; without hints it gives null.
uint32_t* TableWriter::longValueHint(const Column& column) {
    if (hints_ == nullptr) return nullptr;
    for (auto& [number, page] : hints_->longValuePages) {
        if (number == column.number) return &page;
    }
    return &hints_->longValuePages.emplace_back(column.number, 0).second;
}

std::string TableWriter::tableName() const {
    return "table \"" + table_.def.name + "\"";
}

// byColumn gets one entry per column of the definition; insert and update treat a null entry as a
// column not given.
Status TableWriter::resolve(const ColumnValues& values, std::vector<const Value*>& byColumn) {
    return matchColumns(table_.def, values, byColumn);
}

// A column's decoded value must be kept when it is an AutoNumber, which noteAutoNumber reads, or a
// key column of any real index, which indexKeysInto reads.
bool TableWriter::valueNeeded(const Column& column) const {
    if (column.isAutoNumber()) return true;
    for (const RealIndex& index : table_.realIndexes) {
        for (const IndexColumn& key : index.columns) {
            if (key.columnNumber == column.number) return true;
        }
    }
    return false;
}

// A long value column is encoded into the scratch `longValue`, then written out, and its field
// bytes become what the long value write stores in the row; a null long value leaves its field
// empty and writes nothing.
Status TableWriter::encode(size_t i, const Value& value, Fields& fields,
                           std::vector<uint8_t>& longValue) {
    const Column& column = table_.def.columns[i];
    std::vector<uint8_t>& out = column.isLongValue() ? longValue : fields.bytes[i];
    Status encoded = encodeColumn(format_.version, codePage_, column, value, valueNeeded(column),
                                  fields, i, out);
    if (!encoded) return encoded.withContext(tableName());
    if (!column.isLongValue()) return Status::ok();
    fields.bytes[i].clear();
    if (!fields.present[i]) return Status::ok();
    return longValues_.write(mapsOf(column), longValue, fields.bytes[i], longValueHint(column));
}

// The prepared data of column i is swapped out rather than copied, and the field then receives
// what the long value write stores in the row.
Status TableWriter::storeLongValue(size_t i, Fields& fields, std::vector<uint8_t>& data) {
    const Column& column = table_.def.columns[i];
    data.swap(fields.bytes[i]);
    fields.bytes[i].clear();
    return longValues_.write(mapsOf(column), data, fields.bytes[i], longValueHint(column));
}

// Null when the table keeps no maps for the column; the null goes on to the long value code as it
// is.
const LongValueMaps* TableWriter::mapsOf(const Column& column) const {
    for (const auto& maps : table_.longValueMaps) {
        if (maps.columnNumber == column.number) return &maps;
    }
    return nullptr;
}

TableWriter::Fields TableWriter::emptyFields() const {
    Fields fields;
    fields.reset(table_.def.columns.size());
    return fields;
}

// Pairs each column's presence flag with its bytes, then lays out the row image; a failure is
// tagged with the table name.
Status TableWriter::build(const Fields& fields, std::vector<RawField>& raw,
                          std::vector<uint8_t>& image) {
    raw.resize(fields.bytes.size());
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = {fields.present[i] != 0, fields.bytes[i]};
    Status built = buildRowInto(format_.version, table_.def, raw, image);
    if (!built) return built.withContext(tableName());
    return Status::ok();
}

// Any slot that is not a live row of this table is NotFound: a page past the file's end, a page
// that is not this table's data page, a slot past the page's row count, or flags other than 0 or
// an overflow header with its 4-byte pointer.
Result<TableWriter::StoredRow> TableWriter::read(RowId id) {
    if (id.page >= pages_.pageCount()) {
        return Status::notFound(tableName() + " has no row at " + rowName(id));
    }
    JET_ASSIGN(auto bytes, pages_.read(id.page));
    if (bytes[0] != static_cast<uint8_t>(PageType::Data) ||
        loadU32(bytes, kDataOwnerOffset) != table_.def.tdefPage) {
        return Status::notFound(tableName() + " has no row at " + rowName(id));
    }
    JET_ASSIGN(auto editor, DataPageEditor::parse(format_, id.page, bytes));
    if (id.slot >= editor.rowCount()) {
        return Status::notFound(tableName() + " has no row at " + rowName(id));
    }
    const auto& slot = editor.row(id.slot);
    if (slot.flags == 0) return StoredRow{id, false, slot.bytes};
    if (slot.flags != kRowOverflowHeader || slot.bytes.size() < 4) {
        return Status::notFound(tableName() + " has no row at " + rowName(id));
    }
    // The header's four bytes hold the target's page and slot together.
    RowId target = RowId::fromU32(loadU32(slot.bytes, 0));
    // A header that names a bad target is Corruption rather than NotFound, since the row itself
    // exists.
    if (target.page >= pages_.pageCount()) {
        return Status::corruption(tableName() + ": the row at " + rowName(id) +
                                  " points beyond the end of the file");
    }
    JET_ASSIGN(auto targetBytes, pages_.read(target.page));
    JET_ASSIGN(auto targetPage, DataPageEditor::parse(format_, target.page, targetBytes));
    if (targetPage.owner() != table_.def.tdefPage || target.slot >= targetPage.rowCount() ||
        targetPage.row(target.slot).flags != kRowOverflowTarget) {
        return Status::corruption(tableName() + ": the row at " + rowName(id) +
                                  " points at a row that is not its own");
    }
    return StoredRow{target, true, targetPage.row(target.slot).bytes};
}

// Every column keeps its stored bytes; only plain columns are decoded into values.
Result<TableWriter::Fields> TableWriter::split(const StoredRow& row) {
    JET_ASSIGN(auto raw, splitRow(format_.version, table_.def, row.bytes));
    Fields fields = emptyFields();
    for (size_t i = 0; i < raw.size(); ++i) {
        const Column& column = table_.def.columns[i];
        fields.present[i] = raw[i].present;
        fields.bytes[i].assign(raw[i].bytes.begin(), raw[i].bytes.end());
        if (column.isLongValue()) continue;
        // A Boolean is stored as its presence bit alone, so that bit is its value.
        if (column.type == ColumnType::Boolean) {
            fields.values[i] = raw[i].present;
            continue;
        }
        // An absent field keeps the value that emptyFields gave it.
        if (!raw[i].present) continue;
        auto decoded = decodeField(format_.version, column, raw[i], codePage_);
        if (!decoded) return decoded.status().withContext("column \"" + column.name + "\"");
        fields.values[i] = std::move(*decoded);
    }
    return fields;
}

// Takes the name of the first logical index on this real index; without one it gives "#3" for real
// index 3, kept in unnamedIndex_, so the view lasts only until the next unnamed lookup.
std::string_view TableWriter::indexName(size_t real) const {
    for (const auto& index : table_.def.indexes) {
        if (index.realNumber == real) return index.name;
    }
    unnamedIndex_ = "#" + std::to_string(real);
    return unnamedIndex_;
}

Result<TableWriter::IndexKeys> TableWriter::indexKeys(const Fields& fields) {
    IndexKeys keys;
    JET_TRY(indexKeysInto(fields, keys));
    return keys;
}

// keys is resized to the count of real indexes and each entry rebuilt in place, so buffers kept in
// hints are reused from one insert to the next.
Status TableWriter::indexKeysInto(const Fields& fields, IndexKeys& keys) {
    keys.resize(table_.realIndexes.size());
    for (size_t r = 0; r < table_.realIndexes.size(); ++r) {
        const RealIndex& index = table_.realIndexes[r];
        const std::string_view name = indexName(r);
        bool allNull = isAllNullKey(index.columns, table_.def.columns, fields.values);
        // An all-null key in an index that ignores nulls gets no key, so the row gets no entry in
        // that index.
        if (allNull && (index.flags & kIndexIgnoreNulls) != 0) {
            // No key to build, but an index this engine cannot keep is refused all the same.
            Status supported =
                checkIndexKeySupported(format_.version, name, index.columns, table_.def.columns);
            if (!supported) return supported.withContext(tableName());
            keys[r].reset();
            continue;
        }
        if (!keys[r]) keys[r].emplace();
        Status built = buildIndexKeyInto(format_.version, name, index.columns, table_.def.columns,
                                         fields.values, *keys[r]);
        if (!built) return built.withContext(tableName());
    }
    return Status::ok();
}

// Both sizes bound the loop; an index with no key is skipped, and the all-null flag tells the
// index code the key holds only nulls.
Status TableWriter::addIndexEntries(RowId row, const IndexKeys& keys, const Fields& fields) {
    for (size_t r = 0; r < table_.realIndexes.size() && r < keys.size(); ++r) {
        if (!keys[r]) continue;
        const RealIndex& index = table_.realIndexes[r];
        const bool allNull = isAllNullKey(index.columns, table_.def.columns, fields.values);
        Status added = indexes_.add(index, indexName(r), (index.flags & kIndexUnique) != 0,
                                    *keys[r], allNull, row);
        if (!added) return added.withContext(tableName());
    }
    return Status::ok();
}

// Keys are taken by value and moved out one index at a time; a missing entry counts as no key,
// which is how remove drops every entry.
Status TableWriter::changeIndexes(RowId row, IndexKeys before, IndexKeys after,
                                  const Fields* newFields) {
    for (size_t r = 0; r < table_.realIndexes.size(); ++r) {
        const RealIndex& index = table_.realIndexes[r];
        std::optional<std::vector<uint8_t>> oldKey;
        std::optional<std::vector<uint8_t>> newKey;
        if (r < before.size()) oldKey = std::move(before[r]);
        if (r < after.size()) newKey = std::move(after[r]);
        // Equal keys, both absent included, leave the index alone; an update that changes no key
        // column of an index touches none of its pages.
        if (oldKey == newKey) continue;
        IndexChange change{std::move(oldKey), std::move(newKey), false, row};
        // Without new fields, as in remove, newKeyAllNull stays false.
        if (newFields != nullptr) {
            change.newKeyAllNull =
                isAllNullKey(index.columns, table_.def.columns, newFields->values);
        }
        Status applied = indexes_.apply(index, indexName(r), (index.flags & kIndexUnique) != 0,
                                        std::move(change));
        if (!applied) return applied.withContext(tableName());
    }
    return Status::ok();
}

// The hinted data page is tried first, unless it is avoidPage; update passes the row's own page
// there, so an overflow target never lands on the page of its header.
Result<RowId> TableWriter::place(std::span<const uint8_t> bytes, uint16_t flags,
                                 uint32_t avoidPage) {
    if (hints_ != nullptr && hints_->dataPage != 0 && hints_->dataPage != avoidPage) {
        JET_ASSIGN(auto slot, addRowAfterOwnRow(pages_, format_, hints_->dataPage,
                                                table_.def.tdefPage, bytes, flags));
        // A hit keeps the hint as it is; only a row placed by placeFound moves it.
        if (slot) return RowId{hints_->dataPage, *slot};
    }
    JET_ASSIGN(RowId placed, placeFound(bytes, flags, avoidPage));
    if (hints_ != nullptr) hints_->dataPage = placed.page;
    return placed;
}

// Tries the last page of the table's page map, then starts a new page; a row too big even for an
// empty page is InvalidArgument.
Result<RowId> TableWriter::placeFound(std::span<const uint8_t> bytes, uint16_t flags,
                                      uint32_t avoidPage) {
    JET_ASSIGN(auto last, allocator_.lastInMap(table_.ownedPages));
    if (last && *last != avoidPage) {
        JET_ASSIGN(auto slot,
                   addRowToPage(pages_, format_, *last, table_.def.tdefPage, bytes, flags, true));
        if (slot) return RowId{*last, *slot};
    }
    // Without a page map a new page could not be recorded as the table's, so none is allocated.
    if (table_.ownedPages.isNull()) {
        return Status::notSupported(tableName() + " has no page map to add a page to");
    }
    JET_ASSIGN(uint32_t page, allocator_.allocate());
    JET_ASSIGN(bool fits,
               startPageWithRow(pages_, format_, page, table_.def.tdefPage, bytes, flags));
    if (!fits) return Status::invalidArgument(tableName() + ": the row is too big for a page");
    // The new page goes into the table's owned map and is set in its free page map too; the row is
    // its first, slot 0.
    JET_TRY(allocator_.setInMap(table_.ownedPages, page, true));
    JET_TRY(allocator_.setInMap(table_.freePages, page, true));
    return RowId{page, 0};
}

// Rewrites one slot and rebuilds its page. When the page no longer fits and `fitted` is given,
// that is reported as false with Ok and nothing is written, so update can move the row instead.
Status TableWriter::setSlot(RowId where, uint16_t flags, std::vector<uint8_t> bytes, bool* fitted) {
    JET_ASSIGN(auto pageBytes, pages_.read(where.page));
    JET_ASSIGN(auto editor, DataPageEditor::parse(format_, where.page, pageBytes));
    editor.row(where.slot) = {flags, std::move(bytes)};
    auto built = editor.build();
    if (!built) {
        if (fitted != nullptr) {
            *fitted = false;
            return Status::ok();
        }
        return built.status().withContext(tableName());
    }
    if (fitted != nullptr) *fitted = true;
    return pages_.write(where.page, *built);
}

// Only the sign of rowDelta counts, one row at a time; a count of 0 stays 0 when lowered.
Status TableWriter::adjustDefinition(int rowDelta, std::optional<uint32_t> autoNumber) {
    JET_ASSIGN(auto* page, pages_.modify(table_.def.tdefPage));
    uint32_t count = loadU32(*page, format_.tdefRowCountOffset);
    if (rowDelta < 0 && count > 0) --count;
    if (rowDelta > 0) ++count;
    storeU32(*page, format_.tdefRowCountOffset, count);
    if (autoNumber) storeU32(*page, format_.tdefAutoNumberOffset, *autoNumber);
    return Status::ok();
}

// Releases the long values of present long value columns; with `only`, just the columns it marks,
// so an update keeps the long values it did not replace.
Status TableWriter::releaseLongValues(const Fields& fields, const std::vector<bool>* only) {
    for (size_t i = 0; i < fields.bytes.size(); ++i) {
        if (!table_.def.columns[i].isLongValue() || !fields.present[i]) continue;
        if (only != nullptr && !(*only)[i]) continue;
        Status released = longValues_.release(mapsOf(table_.def.columns[i]), fields.bytes[i]);
        if (!released) {
            return released.withContext(tableName() + ", column \"" + table_.def.columns[i].name +
                                        "\"");
        }
    }
    return Status::ok();
}

// Gives one past the last number: after 41 comes 42. From INT32_MAX up, which also covers stored
// values above it, the column is out of numbers.
Result<int32_t> TableWriter::nextLongNumber(const Column& column, uint32_t lastAuto) const {
    if (lastAuto >= static_cast<uint32_t>(INT32_MAX)) {
        return Status::invalidArgument(tableName() + ": column \"" + column.name +
                                       "\" has run out of numbers");
    }
    return static_cast<int32_t>(lastAuto + 1);
}

// Makes a Long AutoNumber's next number or a random GUID with its version bits set; any other
// column, AutoNumber or not, gets no value and stays null.
Result<std::optional<Value>> TableWriter::madeValue(const Column& column, uint32_t lastAuto) {
    if (!column.isAutoNumber()) return std::optional<Value>();
    if (column.type == ColumnType::Long) {
        JET_ASSIGN(const int32_t number, nextLongNumber(column, lastAuto));
        return std::optional<Value>(number);
    }
    if (column.type == ColumnType::Guid) {
        std::random_device random;
        Guid guid;
        for (auto& byte : guid.bytes) byte = static_cast<uint8_t>(random());
        guid.bytes[kGuidVersionByte] = static_cast<uint8_t>(
            (guid.bytes[kGuidVersionByte] & ~kGuidVersionMask) | kGuidVersionRandom);
        return std::optional<Value>(guid);
    }
    return std::optional<Value>();
}

// Raises newAuto to the highest positive Long AutoNumber stored so far. With last 10, a row
// holding 12 sets it to 12, while 7 or -3 leaves it unchanged.
void TableWriter::noteAutoNumber(size_t i, const Fields& fields,
                                 std::optional<uint32_t>& newAuto) const {
    const Column& column = table_.def.columns[i];
    if (!column.isAutoNumber() || column.type != ColumnType::Long) return;
    const auto* value = std::get_if<int32_t>(&fields.values[i]);
    if (value == nullptr) return;
    const auto number = static_cast<uint32_t>(*value);
    const uint32_t highest = newAuto.value_or(table_.def.lastAutoNumber);
    if (*value > 0 && number > highest) newAuto = number;
}

// Only null or missing values are made by the table, so a caller's own AutoNumber is stored as
// given and may raise the counter through noteAutoNumber.
Result<RowId> TableWriter::insert(const ColumnValues& values) {
    std::optional<InsertBuffers> local;  // made only without hints
    InsertBuffers& buffers = hints_ != nullptr ? hints_->buffers : local.emplace();
    std::vector<const Value*>& given = buffers.given;
    JET_TRY(resolve(values, given));
    const TableDef& def = table_.def;
    std::optional<uint32_t> newAuto;
    Fields& fields = buffers.fields;
    fields.reset(def.columns.size());
    // The value used for every column the caller did not give.
    static const Value kNone = Null{};
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const Column& column = def.columns[i];
        const Value* value = given[i] != nullptr ? given[i] : &kNone;
        std::optional<Value> made;  // a value the table makes for the column
        if (isNull(*value)) {
            JET_ASSIGN(made, madeValue(column, def.lastAutoNumber));
            if (made) value = &*made;
        }
        // Long values are written here, before the row has a place on any page.
        JET_TRY(encode(i, *value, fields, buffers.longValue));
        if (column.isAutoNumber()) noteAutoNumber(i, fields, newAuto);
    }
    JET_TRY(indexKeysInto(fields, buffers.keys));
    JET_TRY(build(fields, buffers.raw, buffers.image));
    return finishInsert(fields, buffers.keys, buffers.image, newAuto);
}

// True when the preparer decodes every column whose value this writer needs; when false,
// insertPrepared decodes those key columns itself.
bool TableWriter::preparedKeysDecoded() const {
    for (const Column& column : table_.def.columns) {
        if (valueNeeded(column) && !valueNeededFor(table_.def, column)) return false;
    }
    return true;
}

// Inserts a row whose image a RowPreparer laid out, filling in only the fields known at insert
// time: AutoNumbers and long value references.
Result<RowId> TableWriter::insertPrepared(PreparedRow& row) {
    const TableDef& def = table_.def;
    const size_t n = def.columns.size();
    uint64_t layout = hints_ != nullptr ? hints_->layout : 0;
    bool keysDecoded = hints_ != nullptr && hints_->preparedKeysDecoded;
    // A layout of 0 means none is cached yet; it is worked out once and kept in hints, together
    // with keysDecoded.
    if (layout == 0) {
        layout = RowPreparer::layoutOf(format_.version, codePage_, def);
        keysDecoded = preparedKeysDecoded();
        if (hints_ != nullptr) {
            hints_->layout = layout;
            hints_->preparedKeysDecoded = keysDecoded;
        }
    }
    // A row prepared for another layout or column count would put fields at the wrong offsets, so
    // it is refused.
    if (row.layout != layout || row.fields.bytes.size() != n || row.toNumber.size() != n) {
        return Status::invalidArgument(tableName() +
                                       ": the row was prepared for another form of the table");
    }
    // Without an image one is built from the row shape, itself cached in hints.
    if (!row.hasImage) {
        std::optional<RowShape> local;
        std::optional<RowShape>& shape = hints_ != nullptr ? hints_->shape : local;
        if (!shape) {
            auto worked = rowShapeOf(format_.version, def);
            if (!worked) return worked.status().withContext(tableName());
            shape = *worked;
        }
        Status built = buildPreparedImage(*shape, def, row);
        if (!built) return built.withContext(tableName());
    }
    if (row.toStore.size() != n || row.fieldOffsets.size() != n) {
        return Status::invalidArgument(tableName() + ": the prepared row has no image");
    }
    std::optional<InsertBuffers> local;  // made only without hints
    InsertBuffers& buffers = hints_ != nullptr ? hints_->buffers : local.emplace();
    Fields& fields = row.fields;
    // Fills the room the image keeps for column i with its field, now known.
    auto fillIn = [&](size_t i, std::span<const uint8_t> bytes, size_t room) -> Status {
        const size_t at = row.fieldOffsets[i];
        // The room must match exactly and lie wholly inside the image; the check subtracts instead
        // of adding, so a huge offset cannot wrap around.
        if (bytes.size() != room || at > row.image.size() || row.image.size() - at < room) {
            return Status::invalidArgument(tableName() + ": the prepared row has no room for " +
                                           columnLabel(def.columns[i]));
        }
        std::copy(bytes.begin(), bytes.end(), row.image.begin() + static_cast<std::ptrdiff_t>(at));
        return Status::ok();
    };
    std::optional<uint32_t> newAuto;
    // Only the columns the image keeps room for are looked at.
    for (const size_t i : row.toFill) {
        if (i >= n) {
            return Status::invalidArgument(tableName() + ": the prepared row has no column " +
                                           std::to_string(i));
        }
        const Column& column = def.columns[i];
        // A Long AutoNumber fills a room of 4 bytes.
        if (row.toNumber[i] && column.type == ColumnType::Long) {
            // A Long AutoNumber, by far the most common: the next number,
            // stored as its four bytes, little-endian, without a trip
            // through the codec.
            JET_ASSIGN(const int32_t number, nextLongNumber(column, def.lastAutoNumber));
            std::array<uint8_t, 4> bytes{};
            storeU32(bytes, 0, static_cast<uint32_t>(number));
            fields.present[i] = 1;
            fields.values[i] = number;
            JET_TRY(fillIn(i, bytes, 4));
        } else if (row.toNumber[i]) {
            JET_ASSIGN(std::optional<Value> made, madeValue(column, def.lastAutoNumber));
            if (!made) {
                return Status::notSupported(tableName() + ": " + columnLabel(column) +
                                            " cannot be numbered");
            }
            JET_TRY(encode(i, *made, fields, buffers.longValue));
            JET_TRY(fillIn(i, fields.bytes[i], 16));
        } else if (row.toStore[i]) {
            JET_TRY(storeLongValue(i, fields, buffers.longValue));
            JET_TRY(fillIn(i, fields.bytes[i], kLongValueHeaderSize));
        }
    }
    // Every AutoNumber column is looked at, not only those just filled, so a number the preparer
    // stored can raise the counter too.
    for (size_t i = 0; i < n; ++i) {
        if (def.columns[i].isAutoNumber()) noteAutoNumber(i, fields, newAuto);
    }
    // A key column the preparer left undecoded (see preparedKeysDecoded) is
    // decoded here.
    for (const RealIndex& index : keysDecoded ? std::span<const RealIndex>()
                                              : std::span<const RealIndex>(table_.realIndexes)) {
        for (const IndexColumn& key : index.columns) {
            size_t i = 0;
            while (i < n && def.columns[i].number != key.columnNumber) ++i;
            // Only a key field that is present but has no decoded value yet needs decoding.
            if (i == n || !fields.present[i] || !isNull(fields.values[i])) continue;
            const Column& column = def.columns[i];
            // Booleans take their value from presence, and long values are never decoded here.
            if (column.type == ColumnType::Boolean || column.isLongValue()) continue;
            auto decoded = decodeField(format_.version, column, {true, fields.bytes[i]}, codePage_);
            if (!decoded) return decoded.status().withContext("column \"" + column.name + "\"");
            fields.values[i] = std::move(*decoded);
        }
    }
    JET_TRY(indexKeysInto(fields, buffers.keys));
    return finishInsert(fields, buffers.keys, row.image, newAuto);
}

// The row is placed before its index entries are added, since each entry needs its RowId; the
// definition's row count and AutoNumber are raised last, and only once both have succeeded.
Result<RowId> TableWriter::finishInsert(const Fields& fields, const IndexKeys& keys,
                                        std::span<const uint8_t> image,
                                        std::optional<uint32_t> newAuto) {
    JET_ASSIGN(RowId where, place(image, 0, 0));
    RowId id{where.page, where.slot};
    JET_TRY(addIndexEntries(id, keys, fields));
    JET_TRY(adjustDefinition(+1, newAuto));
    return id;
}

// Reads and splits the stored row, re-encodes each given column into a copy, then rewrites the row
// and changes only the index entries whose keys differ.
Status TableWriter::update(RowId row, const ColumnValues& changes) {
    std::vector<const Value*> given;
    JET_TRY(resolve(changes, given));
    JET_ASSIGN(StoredRow stored, read(row));
    JET_ASSIGN(Fields before, split(stored));
    JET_ASSIGN(auto oldKeys, indexKeys(before));
    Fields after = before;
    std::vector<uint8_t> longValue;
    std::vector<bool> replaced(given.size(), false);
    for (size_t i = 0; i < given.size(); ++i) {
        if (!given[i]) continue;
        const Column& column = table_.def.columns[i];
        // AutoNumber columns are refused before anything is written.
        if (column.isAutoNumber()) {
            return Status::invalidArgument(tableName() + ": column \"" + column.name +
                                           "\" is an AutoNumber and cannot be changed");
        }
        replaced[i] = true;
        JET_TRY(encode(i, *given[i], after, longValue));
    }
    JET_ASSIGN(auto newKeys, indexKeys(after));
    std::vector<RawField> raw;
    std::vector<uint8_t> image;
    JET_TRY(build(after, raw, image));
    // The replaced columns' old long values are released only once the new row image has been
    // built.
    JET_TRY(releaseLongValues(before, &replaced));

    bool fitted = false;
    // A row stored in its own slot is rewritten there if it still fits; otherwise its data moves
    // to a target on another page and the slot keeps a 4-byte pointer to it.
    if (!stored.overflow) {
        JET_TRY(setSlot(stored.data, 0, image, &fitted));
        if (!fitted) {
            // Too big for its page: the data moves, the slot keeps a pointer to it.
            JET_ASSIGN(RowId target, place(image, kRowOverflowTarget, row.page));
            std::vector<uint8_t> pointer(4);
            storeU32(pointer, 0, target.toU32());
            JET_TRY(setSlot(stored.data, kRowOverflowHeader, pointer, nullptr));
        }
    } else {
        JET_TRY(setSlot(stored.data, kRowOverflowTarget, image, &fitted));
        if (!fitted) {
            JET_TRY(setSlot(stored.data, kRowDeleted, {}, nullptr));
            JET_ASSIGN(RowId target, place(image, kRowOverflowTarget, stored.data.page));
            std::vector<uint8_t> pointer(4);
            storeU32(pointer, 0, target.toU32());
            JET_TRY(setSlot(row, kRowOverflowHeader, pointer, nullptr));
        }
    }
    // Indexes are changed last, with the keys taken before and after the change.
    return changeIndexes(row, std::move(oldKeys), std::move(newKeys), &after);
}

// Index entries go first, while the old keys can still be derived; then the long values, then the
// overflow target and the header slot, and the row count drops by one.
Status TableWriter::remove(RowId row) {
    JET_ASSIGN(StoredRow stored, read(row));
    JET_ASSIGN(Fields before, split(stored));
    JET_ASSIGN(auto oldKeys, indexKeys(before));
    JET_TRY(changeIndexes(row, std::move(oldKeys), {}, nullptr));
    JET_TRY(releaseLongValues(before, nullptr));
    if (stored.overflow) JET_TRY(setSlot(stored.data, kRowDeleted, {}, nullptr));
    JET_TRY(setSlot(row, kRowDeleted, {}, nullptr));
    return adjustDefinition(-1, std::nullopt);
}

}  // namespace jet
