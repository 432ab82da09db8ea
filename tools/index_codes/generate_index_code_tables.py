#!/usr/bin/env python3
"""Generates jet/indexes/index_code_tables.cc from Access's text-index code lists.

Usage:
    generate_index_code_tables.py CODES_DIR OUTPUT

CODES_DIR holds the four code lists (index_codes_gen_97.txt,
index_mappings_ext_gen_97.txt, index_codes_genleg.txt and
index_codes_ext_genleg.txt). Each line of a codes file describes one character:
a kind letter (S simple, G significant, I international, U unprintable,
P ext-unprintable, Z international-ext, X ignored) followed by comma-separated
hex byte strings (an odd number of digits lost its leading zero). The mappings
file has "from,to" decimal pairs.

The output stores each table as runs of code points whose codes count up by
one or stay the same (see jet/indexes/index_code_tables.h), so the 65,536 Jet 4
characters take a few thousand lines.
"""

import hashlib
import os
import sys

KINDS = {
    "X": "Ignored",
    "S": "Simple",
    "G": "Significant",
    "I": "International",
    "U": "Unprintable",
    "P": "UnprintableExt",
    "Z": "InternationalExt",
}
# How many comma-separated fields each kind's line has.
FIELDS = {"X": 1, "S": 1, "G": 1, "I": 2, "U": 1, "P": 1, "Z": 3}

SURROGATES = range(0xD800, 0xE000)


def hex_bytes(text, what):
    """A hex byte string as (size, value); odd lengths lost a leading zero."""
    if text == "":
        return 0, 0
    if len(text) % 2:
        text = "0" + text
    size = len(text) // 2
    if size > 4:
        sys.exit(f"{what}: code {text} is longer than 4 bytes")
    return size, int(text, 16)


def parse_line(line, what):
    kind = line[:1]
    if kind not in KINDS:
        sys.exit(f"{what}: unknown kind {line!r}")
    fields = line[1:].split(",")
    if len(fields) != FIELDS[kind]:
        sys.exit(f"{what}: expected {FIELDS[kind]} fields in {line!r}")
    code_size, code = hex_bytes(fields[0], what)
    extra_size, extra = hex_bytes(fields[1], what) if len(fields) > 1 else (0, 0)
    if extra_size > 2:
        sys.exit(f"{what}: extra code longer than 2 bytes in {line!r}")
    crazy = 0
    if kind == "Z":
        crazy = 2 if fields[2] == "1" else 3
    if kind in "SGIZUP" and code_size == 0:
        sys.exit(f"{what}: missing code in {line!r}")
    if kind == "P" and code_size != 1:
        sys.exit(f"{what}: ext-unprintable needs a one-byte code in {line!r}")
    return (kind, code_size, code, extra_size, extra, crazy)


def read_lines(path):
    with open(path, encoding="ascii") as f:
        return [line.rstrip("\r\n") for line in f]


def to_runs(chars):
    """chars: list of (code point, parsed line), ascending and gap-free.

    A run's codes either stay the same (step 0) or count up by one (step 1).
    """
    runs = []
    for cp, (kind, code_size, code, extra_size, extra, crazy) in chars:
        if runs:
            run = runs[-1]
            first, last_cp, rkind, rsize, rcode, rxsize, rextra, rcrazy, rstep = run
            distance = cp - first
            same_shape = (cp == last_cp + 1 and kind == rkind and code_size == rsize
                          and extra_size == rxsize and extra == rextra and crazy == rcrazy)
            if same_shape and code_size == 0:
                run[1] = cp
                continue
            if same_shape and rstep is None and code in (rcode, rcode + 1):
                run[1] = cp
                run[8] = code - rcode
                continue
            if same_shape and rstep is not None and code == rcode + rstep * distance:
                run[1] = cp
                continue
        runs.append([cp, cp, kind, code_size, code, extra_size, extra, crazy, None])
    return runs


def format_runs(name, runs):
    out = [f"const CodeRun {name}[] = {{"]
    for first, _last, kind, code_size, code, extra_size, extra, crazy, step in runs:
        code_text = f"0x{code:0{2 * code_size}X}" if code_size else "0"
        extra_text = f"0x{extra:0{2 * extra_size}X}" if extra_size else "0"
        out.append(f"    {{0x{first:04X}, K::{KINDS[kind]}, {code_size}, {code_text}, "
                   f"{step or 0}, {extra_size}, {extra_text}, {crazy}}},")
    out.append("};")
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    codes_dir, output = sys.argv[1], sys.argv[2]
    names = ["index_codes_gen_97.txt", "index_mappings_ext_gen_97.txt",
             "index_codes_genleg.txt", "index_codes_ext_genleg.txt"]
    paths = [os.path.join(codes_dir, n) for n in names]

    gen97 = read_lines(paths[0])
    if len(gen97) != 256:
        sys.exit(f"{names[0]}: expected 256 lines, found {len(gen97)}")
    gen97_chars = [(cp, parse_line(line, f"{names[0]}:{cp + 1}"))
                   for cp, line in enumerate(gen97)]
    if any(kind in "UPZ" for _, (kind, *_rest) in gen97_chars):
        sys.exit(f"{names[0]}: kinds U, P and Z belong to Jet 4 only")

    mappings = []
    for number, line in enumerate(read_lines(paths[1]), 1):
        line = line.strip()
        if not line:
            continue
        source, target = (int(x) for x in line.split(","))
        if not 0x100 <= source <= 0xFFFF or not 0 <= target <= 0xFF:
            sys.exit(f"{names[1]}:{number}: mapping out of range: {line}")
        mappings.append((source, target))
    mappings.sort()

    legacy = read_lines(paths[2]) + read_lines(paths[3])
    code_points = [cp for cp in range(0x10000) if cp not in SURROGATES]
    if len(legacy) != len(code_points):
        sys.exit(f"{names[2]} + {names[3]}: expected {len(code_points)} lines, "
                 f"found {len(legacy)}")
    legacy_chars = [(cp, parse_line(line, f"U+{cp:04X}"))
                    for cp, line in zip(code_points, legacy)]
    if any(kind == "G" for _, (kind, *_rest) in legacy_chars):
        sys.exit("the Jet 4 lists have no significant kind")
    ignored = ("X", 0, 0, 0, 0, 0)
    legacy_chars += [(cp, ignored) for cp in SURROGATES]
    legacy_chars.sort(key=lambda item: item[0])

    digest = hashlib.sha256()
    for path in paths:
        with open(path, "rb") as f:
            digest.update(f.read())

    lines = [
        "// Sort codes of text index keys, General sort order (1033).",
        "//",
        "// GENERATED by tools/index_codes/generate_index_code_tables.py from Access's",
        "// code lists in the shared fixtures' index-codes folder:",
    ]
    lines += [f"//   {n}" for n in names]
    lines += [
        "// sha256 of the four, in this order:",
        f"//   {digest.hexdigest()}",
        "// Do not edit; regenerate from the repository's root with",
        "//   python3 tools/index_codes/generate_index_code_tables.py CODES_DIR jet/indexes/index_code_tables.cc",
        "// where CODES_DIR is that index-codes folder.",
        "// clang-format off",
        '#include "jet/indexes/index_code_tables.h"',
        "",
        "namespace jet::index_codes {",
        "namespace {",
        "",
        "using K = CharKind;",
        "",
        "// {first code point, kind, code size, code, step, extra size, extra, crazy flag}",
    ]
    lines += format_runs("kGeneral97", to_runs(gen97_chars))
    lines += ["", "// {code point, the single-byte character it sorts as}",
              "const HighCharMapping kGeneral97High[] = {"]
    lines += [f"    {{0x{s:04X}, 0x{t:02X}}}," for s, t in mappings]
    lines += ["};", ""]
    lines += format_runs("kGeneralLegacy", to_runs(legacy_chars))
    lines += [
        "",
        "}  // namespace",
        "",
        "std::span<const CodeRun> general97Runs() { return kGeneral97; }",
        "std::span<const HighCharMapping> general97HighMappings() { return kGeneral97High; }",
        "std::span<const CodeRun> generalLegacyRuns() { return kGeneralLegacy; }",
        "",
        "}  // namespace jet::index_codes",
        "// clang-format on",
    ]
    with open(output, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
