#!/usr/bin/env python3
"""Reads the includes under src/ and fails when they break the layers.

- A feature includes no other feature: it reaches chats through the data layer and anything else
  through what the shell hands it. The edges listed in scripts/layer_exceptions.txt are being
  taken apart and may only get fewer (a listed edge that is gone must leave the list); an include
  cycle between features is a fault even when listed.
- The UI kit (src/widgets: the controls and the painted history) never includes the data layer,
  a feature, the shell or the composition (src/app); it takes plain values and callbacks.
- Only the composition (src/app) and the shell itself include the shell (src/shell), which
  composes the features.
- The data layer (src/data) includes no feature, UI kit or shell header, and its library
  (corvessa_data in src/CMakeLists.txt) never links Qt Widgets: features sit on it, not it on them.

Usage: scripts/check_layers.py   (from anywhere; exits non-zero and names each fault)
"""
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')


def resolve(including_dir, name):
    for base in (including_dir, SRC):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            return os.path.relpath(path, SRC)
    return None


def includes():
    """Yields (file, line number, included file), paths relative to src/."""
    for folder, _, names in os.walk(SRC):
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    target = match and resolve(folder, match.group(1))
                    if target:
                        yield os.path.relpath(path, SRC), number, target


UIKIT = ("widgets/",)
ABOVE_UIKIT = ("data/", "features/", "shell/", "app/")


def uikit_faults(source, number, target):
    """The UI kit builds into its own library below data and every screen: it reaches none of them."""
    if source.startswith(UIKIT) and target.startswith(ABOVE_UIKIT):
        return [f"src/{source}:{number}: the UI kit includes {target}"]
    return []


def feature_of(path):
    parts = path.split("/")
    return parts[1] if parts[0] == "features" and len(parts) > 2 else None


def cycles(edges):
    """Strongly connected groups of more than one feature (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return groups


def data_layer_faults(found):
    """The data layer reaches nothing above it, by include or by link."""
    faults = []
    faults = []
    for source, number, target in found:
        if source.startswith("data/") and target.startswith(("features/", "widgets/", "shell/")):
            faults.append(f"src/{source}:{number}: the data layer includes {target}")
    with open(os.path.join(SRC, "CMakeLists.txt"), encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    for call in re.finditer(r"target_link_libraries\(\s*corvessa_data\b([^)]*)\)", text):
        if "Widgets" in call.group(1):
            faults.append("src/CMakeLists.txt: corvessa_data links Qt Widgets")
    return faults


def main():
    faults = data_layer_faults(includes())
    edges = collections.defaultdict(set)
    where = collections.defaultdict(list)
    for source, number, target in includes():
        faults.extend(uikit_faults(source, number, target))
        if target.startswith("shell/") and not source.startswith(("shell/", "app/", "main.cpp")):
            faults.append(f"src/{source}:{number}: includes the shell ({target}), which only src/app may")
        a, b = feature_of(source), feature_of(target)
        if a and b and a != b:
            edges[a].add(b)
            edges.setdefault(b, set())
            where[(a, b)].append(f"src/{source}:{number}")

    # A feature reaches another only through what the data layer offers (ChatRef, ChatOpener,
    # the session) or what the shell hands it; the listed edges are being taken apart.
    allowed = set()
    exceptions = os.path.join(ROOT, "scripts", "layer_exceptions.txt")
    with open(exceptions) as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                allowed.add(tuple(line))
    for (a, b), places in sorted(where.items()):
        if (a, b) in allowed:
            continue
        faults.append(f"the {a} feature includes the {b} feature:")
        faults.extend(f"  {place}" for place in places[:5])
    for a, b in sorted(allowed - set(where)):
        faults.append(f"scripts/layer_exceptions.txt lists {a} {b}, which {a} no longer includes: take the line out")
    for group in cycles(edges):
        faults.append("features include each other: " + " <-> ".join(group))

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"layers: {len(allowed)} listed feature include(s) left, nothing new")
    return 0


if __name__ == "__main__":
    sys.exit(main())
