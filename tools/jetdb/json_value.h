// Column values as JSON, the form `jetdb export` writes one row per line in:
//
//   Text, Memo          string (always valid UTF-8)
//   Byte/Integer/Long   number
//   Single, Double      shortest number that reads back to the same bits
//   Currency, Numeric   exact number with four / the column's scale of decimals
//   Yes/No              true / false
//   Date/Time           "YYYY-MM-DD HH:MM:SS"
//   GUID                "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//   Binary, OLE         base64 string
//   no value            null
#pragma once

#include <string>
#include <string_view>

#include "jet/value.h"

namespace jetdb {

// Appends a JSON string literal. Control characters are escaped; a byte that
// is not part of valid UTF-8 becomes U+FFFD, so the output is always valid.
void appendJsonString(std::string& out, std::string_view utf8);

// How a value went into JSON. Only a damaged file or a foreign writer gives
// values that Access itself cannot hold; they are written as close as JSON allows.
enum class JsonFit {
    Exact,
    DateAsDayCount,  // a date outside the years 100-9999: its day count as a number
    NotANumber,      // NaN or an infinity (a float or a date): null
};

JsonFit appendJsonValue(std::string& out, const jet::Value& value);

}  // namespace jetdb
