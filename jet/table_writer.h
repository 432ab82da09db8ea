// Changes to one table's rows, built on a TransactionPages: insert, update
// and delete, each with its long values, index entries, page maps and the
// row count and AutoNumber of the table definition. The caller commits (or
// drops) the transaction; nothing is handed to it when a step fails.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/cursor.h"
#include "jet/indexes/index_writer.h"
#include "jet/pages/format.h"
#include "jet/pages/page_allocator.h"
#include "jet/pages/transaction_pages.h"
#include "jet/result.h"
#include "jet/tables/long_value_writer.h"
#include "jet/tables/row_layout.h"
#include "jet/tables/row_preparation.h"
#include "jet/tables/table_definition.h"
#include "jet/value.h"

namespace jet {

// What an insert works in, kept from one insert to the next so that a bulk
// insert allocates none of it per row.
struct InsertBuffers {
    RowFields fields;
    std::vector<const Value*> given;  // the value for each column, or null
    std::vector<uint8_t> longValue;   // a long value's data, before it is stored
    std::vector<RawField> raw;
    std::vector<uint8_t> image;  // the row as stored
    // Each index's key, as TableWriter's IndexKeys.
    std::vector<std::optional<std::vector<uint8_t>>> keys;
};

// Where a transaction's inserts into one table last put a row and each long
// value, for the next insert to try those pages before it looks up the last
// page of their maps. Pages only join the maps while a transaction does
// nothing but insert into the table, so the owner clears the hints before
// any other change.
struct InsertHints {
    uint32_t tdefPage = 0;                                      // the table they are for
    uint32_t dataPage = 0;                                      // 0 for none
    std::vector<std::pair<uint16_t, uint32_t>> longValuePages;  // column number, page
    uint64_t layout = 0;               // RowPreparer::layoutOf the table, once worked out
    bool preparedKeysDecoded = false;  // and TableWriter::preparedKeysDecoded
    std::optional<RowShape> shape;     // and rowShapeOf it
    InsertBuffers buffers;             // not a hint: kept through clear()

    void clear() {
        tdefPage = 0;
        dataPage = 0;
        longValuePages.clear();
        layout = 0;
        shape.reset();
    }
};

class TableWriter {
  public:
    // With `pending`, the index entries of inserted rows wait there; with
    // `hints`, inserts try the pages the last one used (see InsertHints).
    TableWriter(TransactionPages& pages, const Format& format, uint16_t codePage,
                const TableDefinition& table, PendingIndexEntries* pending = nullptr,
                InsertHints* hints = nullptr);

    // Columns left out are NULL (No for Yes/No) or take the next AutoNumber.
    Result<RowId> insert(const ColumnValues& values);
    // Inserts a row prepared for this table (see RowPreparer), whose fields
    // it takes over: the row is used up.
    Result<RowId> insertPrepared(PreparedRow& row);
    // Changes the named columns of the row; the others keep their stored bytes.
    Status update(RowId row, const ColumnValues& changes);
    Status remove(RowId row);

  private:
    // Whether a prepared row comes with every index key column decoded: the
    // preparer knows the indexes by the table's logical ones only.
    bool preparedKeysDecoded() const;
    struct StoredRow;
    using Fields = RowFields;
    using IndexKeys = std::vector<std::optional<std::vector<uint8_t>>>;

    std::string tableName() const;
    // The value given for each column, by place in def.columns; null where none.
    Status resolve(const ColumnValues& values, std::vector<const Value*>& byColumn);
    // Whether an index key or the AutoNumber needs the column's value as stored.
    bool valueNeeded(const Column& column) const;
    // Encodes one value into `fields` at column i (long values are stored,
    // their data encoded in `longValue` first).
    Status encode(size_t i, const Value& value, Fields& fields, std::vector<uint8_t>& longValue);
    // The value the table makes for column i when given none, if it makes one.
    Result<std::optional<Value>> madeValue(const Column& column, uint32_t lastAuto);
    // The number a Long AutoNumber column takes after `lastAuto`.
    Result<int32_t> nextLongNumber(const Column& column, uint32_t lastAuto) const;
    // Stores the long value whose data `fields` holds at column i.
    Status storeLongValue(size_t i, Fields& fields, std::vector<uint8_t>& data);
    // An insert once its fields, keys and image are made: the row placed,
    // its index entries and the definition's count and AutoNumber.
    Result<RowId> finishInsert(const Fields& fields, const IndexKeys& keys,
                               std::span<const uint8_t> image, std::optional<uint32_t> newAuto);
    // The AutoNumber a row's value at column i takes the table to, if it does.
    void noteAutoNumber(size_t i, const Fields& fields, std::optional<uint32_t>& newAuto) const;
    const LongValueMaps* mapsOf(const Column& column) const;
    Fields emptyFields() const;
    // The row image of `fields`, into `image`.
    Status build(const Fields& fields, std::vector<RawField>& raw, std::vector<uint8_t>& image);
    Result<StoredRow> read(RowId id);
    Result<Fields> split(const StoredRow& row);
    // The name of real index `real`, valid until the next call: a logical
    // index's, else "#" and its number.
    std::string_view indexName(size_t real) const;
    // Every index's key for the row, or nullopt where the index has no entry.
    Result<IndexKeys> indexKeys(const Fields& fields);
    // indexKeys into `keys`, keeping their room.
    Status indexKeysInto(const Fields& fields, IndexKeys& keys);
    Status changeIndexes(RowId row, IndexKeys before, IndexKeys after, const Fields* newFields);
    // The entries of a new row: changeIndexes from no keys to `keys`.
    Status addIndexEntries(RowId row, const IndexKeys& keys, const Fields& fields);
    // Puts a row image on a page of the table with room, or a new page.
    Result<RowId> place(std::span<const uint8_t> bytes, uint16_t flags, uint32_t avoidPage);
    // place() without the hints: the last page of the table's map, or a new one.
    Result<RowId> placeFound(std::span<const uint8_t> bytes, uint16_t flags, uint32_t avoidPage);
    uint32_t* longValueHint(const Column& column);
    Status setSlot(RowId where, uint16_t flags, std::vector<uint8_t> bytes, bool* fitted);
    Status adjustDefinition(int rowDelta, std::optional<uint32_t> autoNumber);
    Status releaseLongValues(const Fields& fields, const std::vector<bool>* only);

    TransactionPages& pages_;
    const Format& format_;
    uint16_t codePage_;
    const TableDefinition& table_;
    PageAllocator allocator_;
    LongValueWriter longValues_;
    IndexWriter indexes_;
    InsertHints* hints_;
    mutable std::string unnamedIndex_;  // what indexName() gives for an index without a name
};

}  // namespace jet
