// Column values as JSON, the form `jetdb export` writes one row per line in:
// the texts of export_form.h, strings always valid UTF-8, no value as null.
#pragma once

#include <string>
#include <string_view>

#include "jet/value.h"
#include "tools/jetdb/export_form.h"

namespace jetdb {

// Appends a JSON string literal. Control characters are escaped; a byte that
// is not part of valid UTF-8 becomes U+FFFD, so the output is always valid.
void appendJsonString(std::string& out, std::string_view utf8);

// Appends the value's export form (see export_form.h) as JSON: Text forms as
// strings, Literal ones bare, no value as null. `scratch` is working storage
// that a caller writing many values keeps from one to the next.
ValueFit appendJsonValue(std::string& out, const jet::Value& value, std::string& scratch);
ValueFit appendJsonValue(std::string& out, const jet::Value& value);

}  // namespace jetdb
