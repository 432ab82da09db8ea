#include "tools/jetdb/input_line.h"

#include <algorithm>
#include <cstring>

namespace jetdb {

namespace {

// Large enough that reading costs a few system calls per megabyte, small
// enough to be nothing beside the engine's pages.
constexpr size_t kBlockBytes = size_t{1} << 20;

}  // namespace

LineRead readBoundedLine(std::istream& input, std::string& line, size_t limit) {
    line.clear();
    std::streambuf* buffer = input.rdbuf();
    bool any = false;
    while (true) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            input.setstate(std::ios::eofbit);
            return any ? LineRead::Line : LineRead::End;
        }
        any = true;
        if (c == '\n') return LineRead::Line;
        if (line.size() == limit) return LineRead::TooLong;
        line.push_back(static_cast<char>(c));
    }
}

InputLines::InputLines(std::istream& input, size_t limit) : input_(input), limit_(limit) {}

LineRead InputLines::next(std::span<char>& line) {
    while (true) {
        char* const unread = buffer_.get() + begin_;
        const size_t from = begin_ + scanned_;
        const void* newline =
            from < end_ ? std::memchr(buffer_.get() + from, '\n', end_ - from) : nullptr;
        if (newline != nullptr) {
            const size_t length = static_cast<size_t>(static_cast<const char*>(newline) - unread);
            line = {unread, length};
            begin_ += length + 1;
            scanned_ = 0;
            return length > limit_ ? LineRead::TooLong : LineRead::Line;
        }
        scanned_ = end_ - begin_;
        if (scanned_ > limit_) return LineRead::TooLong;
        if (!fill()) {
            if (scanned_ == 0) return LineRead::End;
            // The last line, without a '\n'.
            line = {buffer_.get() + begin_, scanned_};
            begin_ = end_;
            scanned_ = 0;
            return LineRead::Line;
        }
    }
}

bool InputLines::fill() {
    const size_t unread = end_ - begin_;
    if (begin_ > 0) {
        if (unread > 0) std::memmove(buffer_.get(), buffer_.get() + begin_, unread);
        begin_ = 0;
        end_ = unread;
    }
    if (end_ == capacity_) {
        // A line longer than the buffer: room for it up to the limit, and a block more.
        const size_t grown =
            capacity_ == 0 ? kBlockBytes : std::min(capacity_ * 2, limit_ + 1 + kBlockBytes);
        auto larger = std::make_unique_for_overwrite<char[]>(grown);
        if (end_ > 0) std::memcpy(larger.get(), buffer_.get(), end_);
        buffer_ = std::move(larger);
        capacity_ = grown;
    }
    // What the stream has ready, or one byte if that means waiting: a line
    // typed or piped in slowly is handled as soon as it is complete.
    std::streambuf* source = input_.rdbuf();
    const std::streamsize room = static_cast<std::streamsize>(capacity_ - end_);
    const std::streamsize want = std::clamp<std::streamsize>(source->in_avail(), 1, room);
    const std::streamsize got = source->sgetn(buffer_.get() + end_, want);
    if (got <= 0) {
        input_.setstate(std::ios::eofbit);
        return false;
    }
    end_ += static_cast<size_t>(got);
    return true;
}

std::string lineTooLong() {
    return "the line is longer than " + std::to_string(kMaxInputLineBytes >> 20) +
           " MiB, the longest an import takes";
}

}  // namespace jetdb
