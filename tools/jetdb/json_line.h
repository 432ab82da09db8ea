// Reading one line of JSON Lines as jetdb import takes it: an object whose
// members are scalars (string, number, true, false, null), as `jetdb export`
// writes them. Nested objects and arrays have no column to go into.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jet/result.h"

namespace jetdb {

struct JsonScalar {
    enum class Kind { Null, Bool, Number, String };
    Kind kind = Kind::Null;
    // The string's UTF-8 text, the number as written, "true" or "false".
    std::string text;
};

struct JsonMember {
    std::string key;
    JsonScalar value;
};

// The members in the order written. InvalidArgument says what is wrong and at
// which character: not JSON, not an object, a nested value, a key twice.
jet::Result<std::vector<JsonMember>> parseJsonObjectLine(std::string_view line);

// Whether the text is a number as JSON writes one ("-12", "1.5e3").
bool isJsonNumber(std::string_view text);

}  // namespace jetdb
