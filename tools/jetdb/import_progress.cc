#include "tools/jetdb/import_progress.h"

#include <string>

namespace jetdb {

ImportProgress::ImportProgress(bool atomic)
    : rowsWord_(atomic ? "rows ready, saved together at the end" : "rows imported") {}

void ImportProgress::rowDone(uint64_t rows) {
    // The clock is read every 64 rows only: rows can come faster than that.
    if (rows % 64 == 0 && line_.due()) show(rowsWord_, rows);
}

void ImportProgress::saving(uint64_t rows) {
    if (line_.shown()) show("rows read, saving", rows);
}

void ImportProgress::show(const char* what, uint64_t rows) {
    line_.show("jetdb import: " + std::to_string(rows) + " " + what);
}

}  // namespace jetdb
