#!/usr/bin/env python3
"""Fails on the two shapes of a co_await expression that GCC 12 compiles wrongly.

GCC 12 destroys some temporaries of a co_await's full-expression twice when the coroutine
resumes: the closure of a lambda with captures (its captured copies are freed twice), the
temporaries of a conditional operator's branches, and a braced temporary of a class (its members
freed twice). Each damages the heap, often only in an optimised build and far from the cause
(accepting a call and connecting a live's room crashed that way). So a statement that awaits
builds none of them: the lambda, the chosen value or the record goes into a named local first.

- a lambda with a capture list ([x], [&], [=], [this]…) in the statement of a co_await;
- a conditional operator (a ? b : c) in the statement of a co_await;
- a braced temporary with members (Options{…}, Type{.field = …}) in the statement of a co_await.

Usage: scripts/check_coroutine_expressions.py [file…]   (default: every .cpp and .h under src/
and tests/; exits non-zero and names each place)
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CAPTURING_LAMBDA = re.compile(r"\[\s*[^\]\s][^\]]*\]\s*(\([^()]*\))?\s*(mutable\s*)?(->[^{;]*)?\{")
AWAIT = re.compile(r"\bco_await\b")
BRACED_TEMPORARY = re.compile(r"\b[A-Za-z_][\w:]*(<[^;{}()]*>)?\{\s*[^}\s]")


def code_only(text):
    """The text with comments, string and character literals blanked (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif text[i] == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:j]))
            i = j
        elif text[i] == "'" and re.search(r"\b\d[\w']*$", text[max(0, i - 40):i]):
            out.append(text[i])  # a digit separator (1'000), not a character literal
            i += 1
        elif text[i] in "\"'":
            quote, j = text[i], i + 1
            while j < n and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            out.append(quote * 2 + " " * max(0, j - i - 1))
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def edge_of_statement(code, at, step, into, out_of, ends):
    """Walks from `at` by `step` to where its statement ends that way: a bracket that closes
    around it, or one of `ends` at its own depth."""
    depth, at = 0, at
    while 0 < at < len(code) if step < 0 else at < len(code):
        c = code[at - 1] if step < 0 else code[at]
        if c in into:
            depth += 1
        elif c in out_of:
            if depth == 0:
                break
            depth -= 1
        elif c in ends and depth == 0:
            break
        at += step
    return at


def statement_around(code, at):
    """The statement holding position `at`: back to the last ; { or } at its depth, on to its ;."""
    return (edge_of_statement(code, at, -1, ")]", "([", ";{}"),
            edge_of_statement(code, at, 1, "([{", ")]}", ";"))


def has_conditional(statement):
    # A '?' that is not part of '??' trigraph-like text or a template default; '::' is not ':'.
    flat = statement.replace("::", "  ")
    question = flat.find("?")
    return question >= 0 and ":" in flat[question:]


def faults(path):
    with open(path, encoding="utf-8") as f:
        code = code_only(f.read())
    seen = set()
    for m in AWAIT.finditer(code):
        start, end = statement_around(code, m.start())
        if (start, end) in seen:
            continue
        seen.add((start, end))
        statement = code[start:end]
        line = code.count("\n", 0, m.start()) + 1
        if CAPTURING_LAMBDA.search(statement):
            yield line, "a lambda with captures in a co_await statement: name it in a local first"
        elif has_conditional(statement):
            yield line, "a conditional operator in a co_await statement: name its value in a local first"
        elif BRACED_TEMPORARY.search(statement):
            yield line, "a braced temporary in a co_await statement: name it in a local first"


def sources(arguments):
    if arguments:
        return arguments
    found = []
    for top in ("src", "tests"):
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            found += [os.path.join(folder, n) for n in sorted(names) if n.endswith((".cpp", ".h"))]
    return found


def main():
    count = 0
    for path in sources(sys.argv[1:]):
        for line, text in faults(path):
            print(f"{os.path.relpath(path, ROOT)}:{line}: {text}")
            count += 1
    if count:
        print(f"{count} co_await statement(s) GCC 12 compiles wrongly", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
