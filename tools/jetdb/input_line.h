// Reading the input of jetdb import a line at a time, in bounded memory: a
// line longer than any row needs is an error naming it, not an exhausted
// machine.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <span>
#include <string>

namespace jetdb {

// The longest input line jetdb import takes: a row's values with room for
// long memo and binary values, yet memory the user can spare.
inline constexpr size_t kMaxInputLineBytes = size_t{64} << 20;

enum class LineRead { Line, End, TooLong };

// Reads the next line of `input` into `line`, without its '\n', as
// std::getline does, but keeps no more than `limit` bytes of it: TooLong
// when the line runs past them (the rest of the input is left unread).
LineRead readBoundedLine(std::istream& input, std::string& line, size_t limit);

// The lines of an input as readBoundedLine gives them, read in large blocks
// and handed out where they lie in the block: an import of millions of short
// lines copies none of them. A line is writable, so a parser may rewrite it
// in place, and stays valid until the next call. Memory stays below the
// limit plus one block.
class InputLines {
  public:
    InputLines(std::istream& input, size_t limit);

    LineRead next(std::span<char>& line);

  private:
    // Reads more of the input after the unread bytes; false at its end.
    bool fill();

    std::istream& input_;
    size_t limit_;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t begin_ = 0;    // the first unread byte
    size_t end_ = 0;      // past the last byte read
    size_t scanned_ = 0;  // unread bytes known to hold no '\n'
};

// The error text for a line past kMaxInputLineBytes.
std::string lineTooLong();

}  // namespace jetdb
