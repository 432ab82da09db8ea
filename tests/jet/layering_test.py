#!/usr/bin/env python3
"""Fails when an include in jet/ runs against the engine's layer order.

Each folder of jet/ is a layer and may include its own headers, those of the
layers before it in LAYERS, and the public vocabulary at the top of jet/ (the
types every layer speaks). The facade at the top (database, table_writer) may
include everything; nothing below it may include the facade.
"""
import pathlib
import re
import sys

# Lower first; layers on one line are peers that must not include each other.
LAYERS = [
    ["util", "codec", "io"],
    ["journal"],
    ["pages"],
    ["sharing"],
    ["tables"],
    ["indexes"],
    ["check", "create"],
]
VOCABULARY = {"status.h", "result.h", "value.h", "schema.h", "file.h", "file_system.h", "cursor.h"}
# What the vocabulary itself may include besides its own kind.
VOCABULARY_NEEDS = {"pages/row_id.h"}
# Within the first group the order is util, codec, io.
GROUP_ORDER = {"util": 0, "codec": 1, "io": 2}

INCLUDE = re.compile(r'^\s*#\s*include\s+"jet/([^"]+)"', re.M)


def rank(folder):
    for i, group in enumerate(LAYERS):
        if folder in group:
            return i
    return None


def allowed(source_folder, target):
    parts = target.split("/")
    if len(parts) == 1:
        if target in VOCABULARY:
            return True
        return source_folder == ""  # the facade, from the top only
    target_folder = parts[0]
    if source_folder == "":
        return True
    if source_folder == target_folder:
        return True
    a, b = rank(source_folder), rank(target_folder)
    if a is None or b is None:
        return False
    if a == 0 and b == 0:
        return GROUP_ORDER[target_folder] < GROUP_ORDER[source_folder]
    return b < a


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".") / "jet"
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".cc", ".h"):
            continue
        relative = path.relative_to(root)
        folder = relative.parts[0] if len(relative.parts) > 1 else ""
        if folder and rank(folder) is None:
            faults.append(f"jet/{relative}: folder {folder}/ is not in the layer order")
            continue
        is_vocabulary = folder == "" and relative.name in VOCABULARY
        for target in INCLUDE.findall(path.read_text()):
            if is_vocabulary:
                ok = target in VOCABULARY or target in VOCABULARY_NEEDS
            else:
                ok = allowed(folder, target)
            if not ok:
                faults.append(f"jet/{relative} includes jet/{target}, against the layer order")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) against the layer order")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
