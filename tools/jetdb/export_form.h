// A column value in the text form jetdb export writes, before an output
// format puts its own quoting around it. JSON Lines and CSV share these
// texts, so a value reads the same in both:
//
//   Text, Memo          the text                                    Text
//   Byte/Integer/Long   the number                                  Literal
//   Single, Double      shortest number that reads back to the same bits
//   Currency, Numeric   exact number with four / the column's scale of decimals
//   Yes/No              true / false                                Literal
//   Date/Time           "YYYY-MM-DD HH:MM:SS"                       Text
//   GUID                "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"    Text
//   Binary, OLE         base64                                      Text
//   no value            nothing                                     None
#pragma once

#include <string>
#include <string_view>

#include "jet/value.h"

namespace jetdb {

// How a value went into its text. Only a damaged file or a foreign writer
// gives values that Access itself cannot hold; they are written as close as
// the formats allow.
enum class ValueFit {
    Exact,
    DateAsDayCount,  // a date outside the years 100-9999: its day count as a number
    NotANumber,      // NaN or an infinity (a float or a date): no value
};

struct ExportForm {
    // Literal: a number, true or false (bare in JSON); Text: a string in JSON.
    enum class Kind { None, Literal, Text };
    Kind kind = Kind::None;
    // Text values are seen in place; every other text is made in `scratch`.
    std::string_view text;
    ValueFit fit = ValueFit::Exact;
};

// `scratch` is overwritten; its storage may be reused value after value.
// Text is passed on as stored: each format decides what to do with bytes
// that are not UTF-8.
ExportForm exportForm(const jet::Value& value, std::string& scratch);

}  // namespace jetdb
