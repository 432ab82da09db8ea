// A console reporter that also keeps each benchmark's real time per
// iteration, so that a benchmark program can print its ratios to the peers
// once every benchmark has run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

class RatioReport : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal.
    RatioReport();

    void ReportRuns(const std::vector<Run>& runs) override;

    // Seconds of real time per iteration of the named benchmark (its function's name).
    std::optional<double> seconds(const std::string& name) const;

    // "  what: 12.3x (target ...)"; nothing when either benchmark is missing.
    void printRatio(const std::string& what, const std::string& slower, const std::string& faster,
                    const std::string& target) const;
    // "  what: 0.8% (target ...)": part / whole as a percentage.
    void printShare(const std::string& what, const std::string& part, const std::string& whole,
                    const std::string& target) const;

  private:
    std::map<std::string, double> seconds_;
};

}  // namespace bench
