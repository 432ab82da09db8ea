// Runs another program as a whole process, its output thrown away: how the
// benchmarks time peers such as mdb-export against our own tools.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Runs argv[0] (searched in PATH) with the arguments and waits for it. Returns
// its exit status, or -1 when it could not be started or died of a signal.
int runQuietly(const std::vector<std::string>& argv);
// The same with its standard output written to the file at `outputPath`.
int runWritingTo(const std::vector<std::string>& argv, const std::string& outputPath);

}  // namespace bench
