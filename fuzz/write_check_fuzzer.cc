// libFuzzer target: a database file made of arbitrary bytes is checked as
// `jetdb check` checks it and written to (on each table an insert, updates
// and a delete with long values), on a file system held in memory. Any crash,
// sanitizer report, hang or outsized allocation is a fault of the engine; so
// is an error without a message, and a change that fails yet alters the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/damaged_write_workload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto outcome = testsupport::checkAndWriteEverything({data, size});
    for (const auto& fault : outcome.faults) std::fprintf(stderr, "fault: %s\n", fault.c_str());
    if (!outcome.faults.empty()) std::abort();
    return 0;
}
