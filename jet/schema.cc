/*
 * Names column types for printing, compares names while ignoring ASCII letter case, and finds a
 * table's column by such a compare. findColumn relies on namesMatch, and namesMatch relies on
 * asciiLower.
 */
#include "jet/schema.h"

#include <algorithm>

namespace jet {

const char* columnTypeName(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean:
            return "Boolean";
        case ColumnType::Byte:
            return "Byte";
        case ColumnType::Integer:
            return "Integer";
        case ColumnType::Long:
            return "Long Integer";
        case ColumnType::Currency:
            return "Currency";
        case ColumnType::Single:
            return "Single";
        case ColumnType::Double:
            return "Double";
        case ColumnType::DateTime:
            return "DateTime";
        case ColumnType::Binary:
            return "Binary";
        case ColumnType::Text:
            return "Text";
        case ColumnType::Ole:
            return "OLE";
        case ColumnType::Memo:
            return "Memo";
        case ColumnType::Guid:
            return "Replication ID";
        case ColumnType::Numeric:
            return "Numeric";
    }
    // A type byte matching none of the cases, such as 0x0D, falls out of the switch to "Unknown".
    return "Unknown";
}

namespace {
// Locale-independent: bytes of multi-byte UTF-8 characters are never folded.
char asciiLower(char c) {
    // Only 'A' to 'Z' shift, so 'Q' becomes 'q', while '[' and bytes above 0x7F stay as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool namesMatch(std::string_view a, std::string_view b) {
    // Names are mostly given as spelled: one compare of the bytes settles those.
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    // Equal lengths with differing bytes: "Name" and "NAME" match pair by pair.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

const Column* TableDef::findColumn(std::string_view wanted) const {
    auto it = std::find_if(columns.begin(), columns.end(),
                           [&](const Column& c) { return namesMatch(c.name, wanted); });
    // If two names differ only by case, the one earlier in the vector wins. The pointer stays
    // valid only while `columns` is left unchanged.
    return it == columns.end() ? nullptr : &*it;
}

}  // namespace jet
