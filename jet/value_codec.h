// One column's stored bytes to a Value and back, for every column type.
#pragma once

#include <span>
#include <vector>

#include "jet/result.h"
#include "jet/row_layout.h"
#include "jet/schema.h"
#include "jet/value.h"

namespace jet {

// Decodes a non-long-value field (long values go through readLongValue first,
// then decodeLongValue). Text is decoded to UTF-8 with the given code page
// (Jet 3) or as Jet 4 text. A field whose size does not match its type is Corruption.
Result<Value> decodeField(JetVersion version, const Column& column, const RawField& field,
                          uint16_t codePage);

// Decodes the assembled bytes of a Memo (to text) or OLE (to bytes) value.
Value decodeLongValue(JetVersion version, const Column& column, std::span<const uint8_t> data,
                      uint16_t codePage);

// Encodes a value for a column. InvalidArgument names the column and why:
// too long for its size, not a number for a number column, a character the
// code page cannot hold, out of the type's range.
Result<std::vector<uint8_t>> encodeField(JetVersion version, const Column& column,
                                         const Value& value, uint16_t codePage);

}  // namespace jet
