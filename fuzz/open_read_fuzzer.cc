// libFuzzer target: a database file made of arbitrary bytes is opened, its
// tables listed, and every row of every table read, forward and a few steps
// back from the end. Any crash, sanitizer report, hang or outsized allocation
// is a fault of the engine; so is an error that comes without a message.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "jet/database.h"

namespace {

// Work per input is capped, so that a slow input means a slow engine.
constexpr size_t kMaxTables = 64;
constexpr size_t kMaxRowsPerInput = 20000;
constexpr int kStepsBack = 3;

void requireMessage(const jet::Status& status) {
    if (!status.isOk() && status.message().empty()) std::abort();
}

// Returns false once the input is used up or an error ends the reading.
bool readTable(jet::Database& db, const std::string& name, size_t& rowBudget) {
    auto def = db.tableDef(name);
    requireMessage(def.status());
    auto cursor = db.openTable(name);
    requireMessage(cursor.status());
    if (!cursor) return true;
    auto& rows = **cursor;
    while (rows.hasRow()) {
        if (rowBudget-- == 0) return false;
        auto values = rows.values();
        requireMessage(values.status());
        if (!values) return true;
        const jet::Status moved = rows.moveNext();
        requireMessage(moved);
        if (!moved) return true;
    }
    const jet::Status last = rows.moveLast();
    requireMessage(last);
    for (int step = 0; step < kStepsBack && last && rows.hasRow(); ++step) {
        requireMessage(rows.values().status());
        const jet::Status moved = rows.movePrevious();
        requireMessage(moved);
        if (!moved) break;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    jet::DatabaseOptions options;
    options.cachePages = 16;
    auto db = jet::Database::open(
        jet::makeMemoryFile("fuzz.mdb", std::vector<uint8_t>(data, data + size)), options);
    requireMessage(db.status());
    if (!db) return 0;
    auto names = (*db)->tableNames();
    requireMessage(names.status());
    if (!names) return 0;
    size_t rowBudget = kMaxRowsPerInput;
    for (size_t i = 0; i < names->size() && i < kMaxTables; ++i) {
        if (!readTable(**db, (*names)[i], rowBudget)) break;
    }
    return 0;
}
