// UTF-8 in and out, for the text codecs. Strict on input: overlong forms,
// surrogates and code points past U+10FFFF are errors, so nothing invalid
// ever reaches a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jet::utf8 {

// The longest UTF-8 form of a code point, in bytes.
inline constexpr std::size_t kMaxBytes = 4;

// Writes the UTF-8 form of a code point (at most U+10FFFF, not a surrogate)
// at `out`, which has room for kMaxBytes, and returns its length.
std::size_t encode(char32_t codePoint, char* out);

// Appends the UTF-8 form of a code point, as encode() writes it.
void append(std::string& out, char32_t codePoint);

// Reads the code point that starts at `pos` and moves `pos` past it. Returns
// false, leaving `pos` alone, when the bytes there are not valid UTF-8.
bool next(std::string_view text, std::size_t& pos, char32_t& codePoint);

// "U+00E9", for messages.
std::string codePointName(char32_t codePoint);

// The character quoted for a message ("'é' (U+00E9)"); control characters
// and the like are shown by number only.
std::string describeCharacter(char32_t codePoint);

// The byte at which `text` stops being valid UTF-8, or npos.
std::size_t firstInvalidByte(std::string_view text);

}  // namespace jet::utf8
