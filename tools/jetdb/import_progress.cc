#include "tools/jetdb/import_progress.h"

#include <unistd.h>
#include <cstdio>

namespace jetdb {

namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kInterval = std::chrono::milliseconds(250);

}  // namespace

ImportProgress::ImportProgress(bool atomic)
    : rowsWord_(atomic ? "rows ready, saved together at the end" : "rows imported"),
      terminal_(::isatty(2) == 1),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

ImportProgress::~ImportProgress() {
    finish();
}

void ImportProgress::rowDone(uint64_t rows) {
    // The clock is read every 64 rows only: rows can come faster than that.
    if (!terminal_ || rows % 64 != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < kQuietStart || now - last_ < kInterval) return;
    last_ = now;
    show(rowsWord_, rows);
}

void ImportProgress::saving(uint64_t rows) {
    if (!terminal_ || !shown_) return;
    show("rows read, saving", rows);
}

void ImportProgress::show(const char* what, uint64_t rows) {
    std::fprintf(stderr, "\r\033[Kjetdb import: %llu %s", static_cast<unsigned long long>(rows),
                 what);
    std::fflush(stderr);
    shown_ = true;
}

void ImportProgress::finish() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace jetdb
