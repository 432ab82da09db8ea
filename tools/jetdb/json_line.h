// Reading one line of JSON Lines as jetdb import takes it: an object whose
// members are scalars (string, number, true, false, null), as `jetdb export`
// writes them. Nested objects and arrays have no column to go into.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/result.h"

namespace jetdb {

enum class JsonKind { Null, Bool, Number, String };

// A scalar whose text lies elsewhere (in the line it was read from).
struct JsonScalarView {
    JsonKind kind = JsonKind::Null;
    std::string_view text;
};

struct JsonScalar {
    using Kind = JsonKind;
    Kind kind = Kind::Null;
    // The string's UTF-8 text, the number as written, "true" or "false".
    std::string text;

    operator JsonScalarView() const { return {kind, text}; }
};

struct JsonMember {
    std::string key;
    JsonScalar value;
};

struct JsonMemberView {
    std::string_view key;
    JsonScalarView value;
};

// The members in the order written. InvalidArgument says what is wrong and at
// which character: not JSON, not an object, a nested value, a key twice.
jet::Result<std::vector<JsonMember>> parseJsonObjectLine(std::string_view line);

// As parseJsonObjectLine, for a reader of many lines: the members go into
// `members` (emptied first, its storage kept) and point into `line`, where a
// string holding escapes is rewritten in place (its text is never longer than
// its escaped form).
jet::Status parseJsonObjectInPlace(std::span<char> line, std::vector<JsonMemberView>& members);

// Whether the text is a number as JSON writes one ("-12", "1.5e3").
bool isJsonNumber(std::string_view text);

}  // namespace jetdb
