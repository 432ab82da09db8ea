// The per-character sort codes of text index keys in the "General" sort order
// (1033): Jet 3's General 97 and Jet 4's General legacy (sort version 0).
//
// Each character has a kind and up to three fields, as Access's code lists
// give them:
//
//   kind              code                      extra            crazy
//   Simple            inline bytes              -                -
//   Significant       inline bytes (Jet 3)      -                -
//   International     inline bytes              extra code       -
//   Unprintable       code of the trailer       -                -
//   UnprintableExt    added to the last extra   -                -
//   InternationalExt  inline bytes              extra code or -  2 or 3
//   Ignored           -                         -                -
//
// The tables are stored as runs: a run covers the code points from its
// `first` up to the next run's, all of one kind and extra code, and the code
// of each code point is the run's code plus `step` times its distance from
// `first` (the lists are full of such sequences, which keeps the tables small).
// The figures live in index_code_tables.cc, generated from the code lists.
#pragma once

#include <cstdint>
#include <span>

namespace jet::index_codes {

enum class CharKind : uint8_t {
    Ignored,
    Simple,
    Significant,
    International,
    Unprintable,
    UnprintableExt,
    InternationalExt,
};

struct CodeRun {
    uint16_t first = 0;
    CharKind kind = CharKind::Ignored;
    uint8_t codeSize = 0;   // bytes of `code`, 0-4
    uint32_t code = 0;      // big-endian byte string of codeSize bytes
    uint8_t step = 0;       // 0: every code point has `code`; 1: codes count up
    uint8_t extraSize = 0;  // 0-2
    uint16_t extra = 0;     // big-endian byte string of extraSize bytes
    uint8_t crazy = 0;      // InternationalExt: the 2-bit flag (2 or 3)
};

// Jet 3 characters above U+00FF that sort as one of the 256 single-byte ones.
struct HighCharMapping {
    uint16_t from = 0;
    uint8_t to = 0;
};

// One character's codes, fields as in the table above.
struct CharCode {
    CharKind kind = CharKind::Ignored;
    uint8_t codeSize = 0;
    uint32_t code = 0;
    uint8_t extraSize = 0;
    uint16_t extra = 0;
    uint8_t crazy = 0;
};

// Jet 3 (General 97): code points above U+00FF sort as their single-byte
// equivalent where the mapping has one, else they are ignored.
CharCode general97Code(uint32_t codePoint);
// Jet 4 (General legacy): every code point of the basic plane; anything above
// U+FFFF comes back Ignored (the caller refuses such characters).
CharCode generalLegacyCode(uint32_t codePoint);

// The generated tables themselves (index_code_tables.cc).
// Runs over U+0000-U+00FF (Jet 3), sorted by `first`, the first at 0.
std::span<const CodeRun> general97Runs();
// The higher code points Jet 3 maps onto single bytes, sorted by `from`.
std::span<const HighCharMapping> general97HighMappings();
// Runs over U+0000-U+FFFF (Jet 4), sorted by `first`, the first at 0. The
// surrogate range is Ignored.
std::span<const CodeRun> generalLegacyRuns();

}  // namespace jet::index_codes
