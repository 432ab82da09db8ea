// Column values as CSV fields (RFC 4180), the form `jetdb export --format csv`
// writes: the texts of export_form.h, a field in double quotes where it holds
// a comma, a quote or a line break (its quotes doubled), no value as an empty
// field and an empty text as "". Text is always valid UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "jet/value.h"
#include "tools/jetdb/export_form.h"

namespace jetdb {

// A text field (a column name, a text value), quoted where it needs to be;
// "" when empty, so that it is not read back as no value.
void appendCsvText(std::string& out, std::string_view utf8);

// `scratch` as for appendJsonValue.
ValueFit appendCsvValue(std::string& out, const jet::Value& value, std::string& scratch);

}  // namespace jetdb
