/*
 * Uses the steady clock to decide when a new progress text is due, and draws it on standard error.
 * Each text starts with a carriage return and an erase-line escape, so it replaces the one before.
 */
#include "tools/jetdb/progress_line.h"

#include <unistd.h>
#include <cstdio>

namespace jetdb {

namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kInterval = std::chrono::milliseconds(250);

}  // namespace

ProgressLine::ProgressLine()
    : terminal_(::isatty(2) == 1), start_(std::chrono::steady_clock::now()), last_(start_) {}

ProgressLine::~ProgressLine() {
    finish();
}

bool ProgressLine::due() {
    if (!terminal_) return false;
    const auto now = std::chrono::steady_clock::now();
    // last_ starts equal to start_. Nothing is due in the first second; after that, texts are due
    // at most every 250 ms.
    if (now - start_ < kQuietStart || now - last_ < kInterval) return false;
    last_ = now;
    return true;
}

void ProgressLine::show(const std::string& text) {
    if (!terminal_) return;
    // Returns to the start of the line and clears it before writing; no newline is added, so the
    // next text overwrites this one.
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::finish() {
    // Runs from the destructor as well, and clears at most once.
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace jetdb
