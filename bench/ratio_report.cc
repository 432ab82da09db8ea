/*
 * Prints as the console reporter does and keeps each run's real seconds per iteration by function
 * name; printRatio and printShare then divide two of those times, printing nothing when one is
 * missing or the divisor is not positive.
 */
#include "bench/ratio_report.h"

#include <unistd.h>

#include <cstdio>

namespace bench {

RatioReport::RatioReport()
    : ConsoleReporter(isatty(STDOUT_FILENO) == 1 ? OO_Defaults : OO_Tabular) {}

void RatioReport::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
        // Only plain iterations count; a later run of the same name replaces the earlier.
        if (run.iterations > 0 && run.run_type == Run::RT_Iteration) {
            seconds_[run.run_name.function_name] =
                run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }
}

std::optional<double> RatioReport::seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    if (it == seconds_.end()) return std::nullopt;
    return it->second;
}

void RatioReport::printRatio(const std::string& what, const std::string& slower,
                             const std::string& faster, const std::string& target) const {
    auto a = seconds(slower), b = seconds(faster);
    if (!a || !b || *b <= 0) return;
    // For example, 3 ms against 0.5 ms prints 6.00x.
    std::printf("  %-58s %8.2fx   (%s)\n", what.c_str(), *a / *b, target.c_str());
}

void RatioReport::printShare(const std::string& what, const std::string& part,
                             const std::string& whole, const std::string& target) const {
    auto a = seconds(part), b = seconds(whole);
    if (!a || !b || *b <= 0) return;
    std::printf("  %-58s %8.3f%%   (%s)\n", what.c_str(), 100.0 * *a / *b, target.c_str());
}

}  // namespace bench
