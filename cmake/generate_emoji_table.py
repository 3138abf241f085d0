#!/usr/bin/env python3
"""Turns Unicode's emoji-test.txt into the C++ table of the emoji picker.

Every fully-qualified line becomes one row: the emoji, its name, its group and, for a sequence
with skin-tone modifiers, the row of the same emoji without them (its base). Usage:
    generate_emoji_table.py <emoji-test.txt> <output.cpp>
"""
import re
import sys

TONES = {0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF}
LINE = re.compile(r"^([0-9A-F ]+?)\s*;\s*fully-qualified\s*#\s*\S+\s+E[0-9.]+\s+(.+)$")


def cxx_string(text):
    return '"' + "".join("\\%03o" % b if b >= 0x80 or b in (0x22, 0x5C, 0x3F) else chr(b) for b in text.encode("utf-8")) + '"'


def main(source, target):
    groups = []
    rows = []  # (codepoints, name, group index)
    group = -1
    with open(source, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("# group:"):
                groups.append(line[len("# group:"):].strip())
                group = len(groups) - 1
                continue
            m = LINE.match(line)
            if not m:
                continue
            points = tuple(int(p, 16) for p in m.group(1).split())
            rows.append((points, m.group(2).strip(), group))
    index = {points: i for i, (points, _, _) in enumerate(rows)}
    by_name = {name: i for i, (points, name, _) in enumerate(rows) if not any(p in TONES for p in points)}
    out = []
    out.append("// Generated from emoji-test.txt by cmake/generate_emoji_table.py; do not edit.")
    out.append('#include "utils/emoji/emoji_table.h"')
    out.append("")
    out.append("namespace {")
    out.append("const char *const kGroups[] = {")
    for name in groups:
        out.append("    %s," % cxx_string(name))
    out.append("};")
    out.append("const EmojiTableRow kRows[] = {")
    for points, name, grp in rows:
        base = -1
        if any(p in TONES for p in points):
            stripped = tuple(p for p in points if p not in TONES)
            base = index.get(stripped, -1)
            if base < 0:
                # A toned sequence whose plain form is written with the emoji presentation
                # selector after its first code point (a hand written with U+FE0F, say).
                base = index.get(stripped[:1] + (0xFE0F,) + stripped[1:], -1)
            if base < 0:
                # Two people with their own tones ("handshake: light skin tone, dark skin tone")
                # belong to the emoji of the name before the colon.
                base = by_name.get(name.split(":")[0], -1)
        emoji = "".join(chr(p) for p in points)
        out.append("    {%s, %s, %d, %d}," % (cxx_string(emoji), cxx_string(name), grp, base))
    out.append("};")
    out.append("} // namespace")
    out.append("")
    out.append("const EmojiTableRow *emojiTableRows() { return kRows; }")
    out.append("int emojiTableRowCount() { return %d; }" % len(rows))
    out.append("const char *const *emojiTableGroups() { return kGroups; }")
    out.append("int emojiTableGroupCount() { return %d; }" % len(groups))
    out.append("")
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
