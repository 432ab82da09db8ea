// One column's stored bytes to a Value and back, for every column type.
#pragma once

#include <span>
#include <vector>

#include "jet/result.h"
#include "jet/schema.h"
#include "jet/tables/row_layout.h"
#include "jet/value.h"

namespace jet {

// Decodes a non-long-value field (long values go through readLongValue first,
// then decodeLongValue). Text is decoded to UTF-8 with the given code page
// (Jet 3) or as Jet 4 text. A field whose size does not match its type is
// Corruption; its message leaves naming the column to the caller.
Result<Value> decodeField(JetVersion version, const Column& column, const RawField& field,
                          uint16_t codePage);

// Decodes the assembled bytes of a Memo (to text) or OLE (to bytes) value.
Value decodeLongValue(JetVersion version, const Column& column, std::span<const uint8_t> data,
                      uint16_t codePage);

// As decodeField and decodeLongValue, into `out`: a text or binary value
// reuses the storage that `out` already holds, so that reading row after row
// into the same values allocates nothing for them. On failure `out` is Null.
Status decodeFieldInto(JetVersion version, const Column& column, const RawField& field,
                       uint16_t codePage, Value& out);
void decodeLongValueInto(JetVersion version, const Column& column, std::span<const uint8_t> data,
                         uint16_t codePage, Value& out);

// Encodes a value for a column. InvalidArgument names the column and why:
// too long for its size, not a number for a number column, a character the
// code page cannot hold, out of the type's range.
//
// What each column takes: Yes/No a bool (or no value, meaning No) and gives no
// bytes, its value being the null-mask bit; number columns any number kind, or
// text that is wholly a number ("12", not "12a"); Date/Time a DateTime or text
// "YYYY-MM-DD HH:MM:SS"; GUID a Guid or "{...}" text; Text and Memo text, or a
// number written out; Binary and OLE bytes. Whole-number columns refuse a
// fraction; Currency and Numeric refuse decimals they cannot keep, except from
// a float or double, which are rounded. Memo and OLE give the value's data;
// the caller stores it as a long value (see long_value.h). Fixed-length Text
// is filled up with spaces.
Result<std::vector<uint8_t>> encodeField(JetVersion version, const Column& column,
                                         const Value& value, uint16_t codePage);
// encodeField into `out`, replacing what it held but keeping its room, so
// a bulk insert reuses one buffer a column.
Status encodeFieldInto(JetVersion version, const Column& column, const Value& value,
                       uint16_t codePage, std::vector<uint8_t>& out);

// The null-mask bit a value sets: false for no value; for Yes/No the value.
// Inline: a bulk insert asks it for every field of every row.
inline bool nullMaskBit(const Column& column, const Value& value) {
    if (column.type == ColumnType::Boolean) {
        const auto* flag = std::get_if<bool>(&value);
        return flag != nullptr && *flag;
    }
    return !isNull(value);
}

}  // namespace jet
