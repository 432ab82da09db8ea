/*
 * Turns a scalar read from JSON, a CSV field or a command-line word into the jet::Value a column
 * takes, and says what the column expects when it cannot. columnValues handles a whole row: it
 * resolves each key to a column, refuses unknown or repeated keys, and converts each value with
 * columnValue. assignColumnValue is the fast path for one value at a time: it reuses the string a
 * value already holds and falls back to columnValue only for conversions that can fail.
 * scalarFromWord, scalarForColumn and parseAssignment build the scalars these functions read, from
 * command-line words and CSV fields.
 */
#include "tools/jetdb/column_value.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

#include "jet/codec/date_text.h"
#include "tools/jetdb/base64.h"

namespace jetdb {

namespace {

// The message quotes what was given. A string longer than 40 bytes is cut, so a 50-byte base64
// value shows its first 40 bytes followed by ..." in the message.
jet::Status expected(const std::string& what, JsonScalarView scalar) {
    std::string given;
    switch (scalar.kind) {
        case JsonScalar::Kind::Null:
            given = "null";
            break;
        case JsonScalar::Kind::Bool:
        case JsonScalar::Kind::Number:
            given = scalar.text;
            break;
        case JsonScalar::Kind::String:
            // Long texts (base64 of a picture) are cut for the message.
            given = "\"";
            given += scalar.text.substr(0, 40);
            given += scalar.text.size() > 40 ? "...\"" : "\"";
            break;
    }
    return jet::Status::invalidArgument("expects " + what + ", not " + given);
}

template <typename Float>
jet::Result<jet::Value> floatValue(JsonScalarView scalar, const char* typeName) {
    // from_chars must use up the whole text and give a finite number, so "1e400" for a Single
    // column fails as out of range and does not become infinity.
    if (scalar.kind != JsonScalar::Kind::Number) return expected("a number", scalar);
    Float number{};
    const char* end = scalar.text.data() + scalar.text.size();
    auto [stop, error] = std::from_chars(scalar.text.data(), end, number);
    if (error != std::errc() || stop != end || !std::isfinite(number)) {
        return jet::Status::invalidArgument(std::string(scalar.text) + " is out of range for a " +
                                            std::string(typeName) + " column");
    }
    return jet::Value{number};
}

// Text and Memo columns take strings, numbers as written, and any word of the command line.
bool isText(const jet::Column& column, JsonScalarView scalar, ValueSource source) {
    using Kind = JsonScalar::Kind;
    // From JSON, true given for a Text column is refused; from the command line the same word is
    // taken as the text "true". Null never counts as text.
    return (column.type == jet::ColumnType::Text || column.type == jet::ColumnType::Memo) &&
           (scalar.kind == Kind::String || scalar.kind == Kind::Number ||
            (source == ValueSource::CommandLine && scalar.kind != Kind::Null));
}

}  // namespace

jet::Status assignColumnValue(const jet::Column& column, JsonScalarView scalar, ValueSource source,
                              jet::Value& value) {
    using Kind = JsonScalar::Kind;
    // No value, text for Text and Memo, and true or false for Yes/No all end here, before the
    // switch below.
    if (assignCommonValue(column, scalar, value)) return jet::Status::ok();
    // The values that columnValue gives as the scalar's own text.
    bool asWritten = isText(column, scalar, source);
    // The number columns and the GUID column take their scalar's text unchanged when its kind
    // fits. Any other kind goes on to columnValue, which refuses it with its message.
    switch (column.type) {
        case jet::ColumnType::Byte:
        case jet::ColumnType::Integer:
        case jet::ColumnType::Long:
        case jet::ColumnType::Currency:
        case jet::ColumnType::Numeric:
            asWritten = scalar.kind == Kind::Number;
            break;
        case jet::ColumnType::Guid:
            asWritten = scalar.kind == Kind::String;
            break;
        default:
            break;
    }
    // assignText reuses the string already held in value, so a Long column fed "42" row after row
    // keeps one string's storage.
    if (asWritten) {
        assignText(scalar.text, value);
        return jet::Status::ok();
    }
    JET_ASSIGN(value, columnValue(column, scalar, source));
    return jet::Status::ok();
}

jet::Result<jet::Value> columnValue(const jet::Column& column, JsonScalarView scalar,
                                    ValueSource source) {
    using Kind = JsonScalar::Kind;
    using jet::ColumnType;
    // No value is accepted for every column type, before the type is looked at.
    if (scalar.kind == Kind::Null) return jet::Value{jet::Null{}};
    switch (column.type) {
        case ColumnType::Boolean:
            if (scalar.kind != Kind::Bool) return expected("true or false", scalar);
            return jet::Value{scalar.text == "true"};
        case ColumnType::Text:
        case ColumnType::Memo:
            if (isText(column, scalar, source)) return jet::Value{std::string(scalar.text)};
            return expected("text in double quotes", scalar);
        case ColumnType::Binary:
        case ColumnType::Ole: {
            if (scalar.kind != Kind::String) return expected("base64 text", scalar);
            // Undecodable base64 gets the same message as a value that is not a string at all.
            auto bytes = decodeBase64(scalar.text);
            if (!bytes) return expected("base64 text", scalar);
            return jet::Value{std::move(*bytes)};
        }
        case ColumnType::Single:
            return floatValue<float>(scalar, "Single");
        case ColumnType::Double:
            return floatValue<double>(scalar, "Double");
        case ColumnType::DateTime: {
            // A bare number is taken as a day count: 0 is passed on as DateTime{0.0}, after the
            // same whole-text and finiteness checks a Double gets.
            if (scalar.kind == Kind::Number) {
                // Export writes a date outside the years 100-9999 as its day count.
                JET_ASSIGN(jet::Value days, floatValue<double>(scalar, "Date/Time"));
                return jet::Value{jet::DateTime{std::get<double>(days)}};
            }
            if (scalar.kind != Kind::String) {
                return expected("a date \"YYYY-MM-DD HH:MM:SS\"", scalar);
            }
            auto days = jet::parseDateTimeText(scalar.text);
            if (!days)
                return expected("a date \"YYYY-MM-DD HH:MM:SS\" in the years 100 to 9999", scalar);
            return jet::Value{jet::DateTime{*days}};
        }
        case ColumnType::Guid:
            // A GUID string is passed on as text, braces and all; its form is not checked here.
            if (scalar.kind != Kind::String) return expected("a GUID \"{...}\"", scalar);
            return jet::Value{std::string(scalar.text)};
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Numeric:
            if (scalar.kind != Kind::Number) return expected("a number", scalar);
            return jet::Value{std::string(scalar.text)};
    }
    // Reached only for a column type that none of the cases above names.
    return jet::Status::notSupported("jetdb cannot write columns of this type");
}

JsonScalar scalarFromWord(std::string_view word) {
    // The checks run in order, so "null", "true" and "false" never become text; a word such as
    // "abc", or an empty word, falls through to String.
    if (word == "null") return {JsonScalar::Kind::Null, ""};
    if (word == "true" || word == "false") return {JsonScalar::Kind::Bool, std::string(word)};
    if (isJsonNumber(word)) return {JsonScalar::Kind::Number, std::string(word)};
    return {JsonScalar::Kind::String, std::string(word)};
}

JsonScalarView scalarForColumn(const jet::Column& column, std::string_view text) {
    using jet::ColumnType;
    // Every kind starts as String, which columnValue refuses for number, date and Yes/No columns:
    // "abc" for a Long column stays a String and gets "expects a number".
    JsonScalarView scalar{JsonScalar::Kind::String, text};
    switch (column.type) {
        case ColumnType::Boolean:
            // Only the exact words true and false become Bool; "TRUE" stays a String.
            if (text == "true" || text == "false") scalar.kind = JsonScalar::Kind::Bool;
            break;
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Numeric:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
            if (isJsonNumber(text)) scalar.kind = JsonScalar::Kind::Number;
            break;
        case ColumnType::Text:
        case ColumnType::Memo:
        case ColumnType::Binary:
        case ColumnType::Ole:
        case ColumnType::Guid:
            break;
    }
    return scalar;
}

std::optional<ColumnAssignment> parseAssignment(std::string_view word) {
    const size_t equals = word.find('=');
    // The word is split at the first '=', so "Note=a=b" sets Note to "a=b". "=5" names no column
    // and gives nullopt, while "Name=" gives Name an empty String.
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    return ColumnAssignment{std::string(word.substr(0, equals)),
                            scalarFromWord(word.substr(equals + 1))};
}

jet::Result<jet::ColumnValues> columnValues(const jet::TableDef& def,
                                            const std::vector<JsonMember>& members,
                                            ValueSource source, std::string& failedColumn) {
    jet::ColumnValues values;
    std::unordered_set<const jet::Column*> given;
    for (const auto& member : members) {
        // Set before each step, so any early return names the key at fault; it is cleared after
        // the loop when all keys succeed.
        failedColumn = member.key;
        const jet::Column* column = def.findColumn(member.key);
        if (column == nullptr) return jet::Status::notFound("the table has no such column");
        // "Power" and "power" name one column: which value would win is no choice to make silently.
        if (!given.insert(column).second) {
            return jet::Status::invalidArgument("the column is given twice");
        }
        JET_ASSIGN(jet::Value value, columnValue(*column, member.value, source));
        // Each value is stored under the table's spelling of the column name, in the order the
        // members were given.
        values.emplace_back(column->name, std::move(value));
    }
    failedColumn.clear();
    return values;
}

}  // namespace jetdb
