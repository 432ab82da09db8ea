// The key of one index entry: what a row contributes to an index, as Access
// builds it. Keys compare as plain unsigned bytes, so each column's data is
// encoded to sort that way.
//
// For each column of the index, in order:
//
//   flag byte   ascending  descending
//   value       7F         80
//   NULL        00         FF          (nothing follows a NULL)
//
// then the column's data (descending: every data byte inverted, unless noted):
//
//   Byte                     the byte
//   Integer, Long, Currency  big-endian two's complement, top bit flipped
//   Single, Double, Date     big-endian IEEE; non-negative: top bit flipped,
//                            negative: every byte inverted
//   Yes/No                   never NULL: 7F 00 Yes, 7F FF No
//                            (descending 80 FF Yes, 80 00 No)
//   GUID                     the 16 bytes in canonical order, then as Binary
//   Binary                   8-byte segments, each followed by 09 when more
//                            follow; the last zero-padded and followed by its
//                            length 1-8 (descending keeps the 09s)
//   Text                     sort codes, see jet/indexes/index_text_key.h
//
// Access 97 text keys use the General 97 order, Access 2000-2003 the General
// legacy order. Refused (NotSupported, naming the index): Numeric, Memo and
// OLE key columns, text columns in another sort order (or, in Jet 3, another
// code page than 1252), descending text keys
// in Jet 4 (no real file shows their form) and the few characters
// jet/indexes/index_text_key.h lists.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "jet/result.h"
#include "jet/schema.h"
#include "jet/value.h"

namespace jet {

// The sort order of text keys this engine builds: General.
inline constexpr uint16_t kGeneralSortOrder = 1033;

// Whether keys of this index can be built at all, judged on its columns alone
// (values can still be refused one by one). NotFound when a key column is
// not in tableColumns. Messages name the index and the column.
Status checkIndexKeySupported(JetVersion version, std::string_view indexName,
                              std::span<const IndexColumn> keyColumns,
                              std::span<const Column> tableColumns);

// The key of one row. rowValues is indexed like tableColumns (a cursor's
// values()). A value of the wrong kind for its column is InvalidArgument.
Result<std::vector<uint8_t>> buildIndexKey(JetVersion version, std::string_view indexName,
                                           std::span<const IndexColumn> keyColumns,
                                           std::span<const Column> tableColumns,
                                           std::span<const Value> rowValues);

// buildIndexKey into `key`, emptied first and its room kept: a bulk insert
// makes one key a row.
Status buildIndexKeyInto(JetVersion version, std::string_view indexName,
                         std::span<const IndexColumn> keyColumns,
                         std::span<const Column> tableColumns, std::span<const Value> rowValues,
                         std::vector<uint8_t>& key);

// The same for a table's logical index.
Result<std::vector<uint8_t>> buildIndexKey(JetVersion version, const Index& index,
                                           const TableDef& table, std::span<const Value> rowValues);

// True when every key column of the row is NULL: an index that ignores
// nulls has no entry for such a row. (A Yes/No column is never NULL.)
bool isAllNullKey(std::span<const IndexColumn> keyColumns, std::span<const Column> tableColumns,
                  std::span<const Value> rowValues);

}  // namespace jet
