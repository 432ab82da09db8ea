// A column's value from its text form, read back as `jetdb export` writes it
// (see json_value.h): the way into the database for import, update and delete.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/database.h"
#include "jet/result.h"
#include "jet/schema.h"
#include "jet/value.h"
#include "tools/jetdb/json_line.h"

namespace jetdb {

// Where a value came from: a command-line VALUE is a bare word, so "true" or
// 12 given for a Text column is that text; in JSON a string is quoted.
enum class ValueSource { Json, CommandLine };

// The value for the column. Numbers of the whole-number, Currency, Numeric
// and GUID columns go on as text, which the engine checks exactly (range,
// decimals) with a message naming the column. InvalidArgument says what the
// column expects; the caller names the column.
jet::Result<jet::Value> columnValue(const jet::Column& column, JsonScalarView scalar,
                                    ValueSource source);

// As columnValue, into `value`: a text goes into the string it holds already,
// so a reader of many rows keeps its storage from one row to the next.
jet::Status assignColumnValue(const jet::Column& column, JsonScalarView scalar, ValueSource source,
                              jet::Value& value);

// Puts `text` into `value`, into its string's room when it holds one.
inline void assignText(std::string_view text, jet::Value& value) {
    if (auto* held = std::get_if<std::string>(&value)) {
        held->assign(text);
    } else {
        value.emplace<std::string>(text);
    }
}

// The part of assignColumnValue for the values most rows are made of, which
// cannot fail: no value, text for a Text or Memo column, true or false for a
// Yes/No column. False, with `value` as it was, for anything else. Inline and
// without a Status, for a caller that assigns values by the million.
inline bool assignCommonValue(const jet::Column& column, JsonScalarView scalar, jet::Value& value) {
    using jet::ColumnType;
    switch (scalar.kind) {
        case JsonKind::Null:
            value = jet::Null{};
            return true;
        case JsonKind::String:
        case JsonKind::Number:
            if (column.type != ColumnType::Text && column.type != ColumnType::Memo) return false;
            assignText(scalar.text, value);
            return true;
        case JsonKind::Bool:
            if (column.type != ColumnType::Boolean) return false;
            value = scalar.text == "true";
            return true;
    }
    return false;
}

// A VALUE on the command line: true, false, null, a number, otherwise text.
JsonScalar scalarFromWord(std::string_view word);

// A CSV field's text as the JSON Lines export would have written it for the
// column: bare for the number and Yes/No columns, where it is a number or
// true/false, a string otherwise (which columnValue refuses for them). A date
// outside the years 100 to 9999 is its day count, bare, as export writes it.
// The caller decides what stands for no value.
JsonScalarView scalarForColumn(const jet::Column& column, std::string_view text);

struct ColumnAssignment {
    std::string column;
    JsonScalar value;
};

// "COLUMN=VALUE", split at the first '='; nullopt without one or without a column.
std::optional<ColumnAssignment> parseAssignment(std::string_view word);

}  // namespace jetdb

namespace jetdb {

// Values named by column, each key matched to the table's column (letter case
// aside) and converted for it. On error `failedColumn` names the key at fault.
jet::Result<jet::ColumnValues> columnValues(const jet::TableDef& def,
                                            const std::vector<JsonMember>& members,
                                            ValueSource source, std::string& failedColumn);

}  // namespace jetdb
