// The text forms of column values that jetdb writes (and later reads back):
// one function per type, each exact for its type.
//
//   Single, Double   shortest decimal that reads back to the same bits
//   Currency         exact, four decimals                 "-12.3400"
//   Numeric          exact, the value's scale of decimals "1234.50"
//   Date/Time        "YYYY-MM-DD HH:MM:SS", rounded to whole seconds
//   GUID             "{8E39276A-BCA8-4AC4-891E-49911D8438DD}"
#pragma once

#include <optional>
#include <string>

#include "jet/value.h"

namespace jetdb {

// Both return nullopt for NaN and infinities, which have no decimal form.
std::optional<std::string> formatSingle(float value);
std::optional<std::string> formatDouble(double value);

std::string formatCurrency(jet::Currency value);
std::string formatNumeric(const jet::Numeric& value);

// Days since 1899-12-30; the fraction is the time of day, also for negative
// days (-1.25 is 1899-12-29 06:00:00). nullopt outside the years 100 to 9999,
// the range Access can hold, and for NaN or infinity.
std::optional<std::string> formatDateTime(jet::DateTime value);

std::string formatGuid(const jet::Guid& value);

}  // namespace jetdb
