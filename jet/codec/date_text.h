// Date/Time values from text: "YYYY-MM-DD HH:MM:SS" (the form jetdb writes),
// also "YYYY-MM-DD", "YYYY-MM-DD HH:MM" and a 'T' between date and time.
#pragma once

#include <optional>
#include <string_view>

namespace jet {

// Days since 1899-12-30 with the time of day as fraction. Before that day the
// fraction still counts forward (1899-12-29 06:00 is -1.25). Nothing when the
// text is not such a date or lies outside the years 100 to 9999, the range
// Access holds.
std::optional<double> parseDateTimeText(std::string_view text);

}  // namespace jet
