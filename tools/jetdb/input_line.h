// Reading the input of jetdb import a line at a time, in bounded memory: a
// line longer than any row needs is an error naming it, not an exhausted
// machine.
#pragma once

#include <cstddef>
#include <istream>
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

// The error text for a line past kMaxInputLineBytes.
std::string lineTooLong();

}  // namespace jetdb
