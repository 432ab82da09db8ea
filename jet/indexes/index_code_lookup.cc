// Finding one character's sort codes in the run tables.
#include <algorithm>

#include "jet/indexes/index_code_tables.h"

namespace jet::index_codes {
namespace {

CharCode codeInRuns(std::span<const CodeRun> runs, uint32_t codePoint) {
    // The last run whose first code point is not above codePoint.
    auto after = std::upper_bound(runs.begin(), runs.end(), codePoint,
                                  [](uint32_t cp, const CodeRun& run) { return cp < run.first; });
    // A code point below the first run's start, or any code point when the table is empty, gets
    // the default CharCode, which is Ignored.
    if (after == runs.begin()) return {};
    const CodeRun& run = *(after - 1);
    CharCode c;
    c.kind = run.kind;
    c.codeSize = run.codeSize;
    // Codes along a run grow by `step` per code point: a run starting at 0x41 with code 0x100 and
    // step 1 gives 0x43 the code 0x102, while with step 0 every code point of the run shares one
    // code.
    c.code = run.code + run.step * (codePoint - run.first);
    c.extraSize = run.extraSize;
    c.extra = run.extra;
    c.crazy = run.crazy;
    return c;
}

}  // namespace

CharCode general97Code(uint32_t codePoint) {
    if (codePoint <= 0xFF) return codeInRuns(general97Runs(), codePoint);
    auto mappings = general97HighMappings();
    auto it = std::lower_bound(mappings.begin(), mappings.end(), codePoint,
                               [](const HighCharMapping& m, uint32_t cp) { return m.from < cp; });
    // A high code point missing from the mapping is Ignored; a mapped one takes the codes of its
    // single-byte target from the same runs.
    if (it == mappings.end() || it->from != codePoint) return {};
    return codeInRuns(general97Runs(), it->to);
}

CharCode generalLegacyCode(uint32_t codePoint) {
    if (codePoint > 0xFFFF) return {};
    return codeInRuns(generalLegacyRuns(), codePoint);
}

}  // namespace jet::index_codes
