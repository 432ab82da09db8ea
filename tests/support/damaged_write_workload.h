// What a damaged file goes through on the write side, shared by the tests
// and the fuzzer: the file is put on a file system held in memory, checked
// as `jetdb check` checks it, then written to (on each table an insert, two
// updates and a delete, with long values inline, on one page and in chains,
// each its own transaction) and checked again.
//
// Every failure must come back as an error with a message, and a change
// that fails must leave the file byte for byte as it was. What broke those
// rules is returned, one line each; a crash or a hang is for the caller's
// sanitizers and time limits to see.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

struct DamagedWriteOutcome {
    std::vector<std::string> faults;  // broken rules, as above
    size_t changesRefused = 0;        // changes that ended with a clean error
    size_t changesMade = 0;
};

DamagedWriteOutcome checkAndWriteEverything(std::span<const uint8_t> bytes);

}  // namespace testsupport
