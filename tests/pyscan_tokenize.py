#!/usr/bin/env python3
"""pyscan against Python's own tokenize module.

The lines pyscan should print for a source are derived from tokenize's
tokens: NAME, NUMBER, STRING and OP take pyscan's classes by its keyword,
operator and delimiter lists and its number and string forms; NEWLINE,
INDENT and DEDENT stay; NL, COMMENT, ENCODING and ENDMARKER have no line in
pyscan; an ERRORTOKEN is where pyscan stops with its error line.

Where pyscan's own rules tokenize a valid source differently, the expected
lines follow pyscan's rule and the file is counted under the rule's name
(the classes README lists under "What it does not do yet"); anything else
that differs is a fault.

    pyscan_tokenize.py expect FILE
        prints the lines expected on standard output, then the expected
        standard error after a line "--- stderr"; exit 2 when tokenize
        rejects the source.
    pyscan_tokenize.py compare PYSCAN [--emulator E] [--sample N] [--jobs J]
                               [ROOT ...]
        runs PYSCAN (under E) over every *.py under the roots (by default
        the trees the distribution's packages install), or over a sample of
        N of them chosen evenly, and reports the agreement; exit 1 on any
        difference that no class explains, 77 when there is no source.
    pyscan_tokenize.py generated PYSCAN [--emulator E] [--count N] [--seed S]
        the same over N small generated sources that Python compiles:
        nested blocks, brackets and continuations over lines, comments,
        blank lines, and endings with and without a line end or with
        trailing blanks.
"""

import glob
import io
import multiprocessing
import os
import random
import re
import subprocess
import sys
import tokenize

KEYWORDS = set("False None True and as assert break class continue def del elif else except "
               "finally for from global if import in is lambda nonlocal not or pass raise return "
               "try while with yield".split())
OPERATORS = set("+ - * / % & | ^ ~ < > ** // << >> <= >= == !=".split())

# The classes of difference, by the rule of pyscan's that makes them.
SPLIT_DELIMITERS = "':=' and '...' are several delimiters"
UNDERSCORE_NUMBERS = "numbers with underscores are split"
NOT_UTF8 = "sources in another encoding are read after conversion to UTF-8"
CLASSES = [SPLIT_DELIMITERS, UNDERSCORE_NUMBERS, NOT_UTF8]
# Not a rule of pyscan's but a correction of the reference (joined_names).
JOINED_NAMES = "names with combining marks, which tokenize splits, joined"

SPLIT = {":=": [":", "="], "...": [".", ".", "."]}

# pyscan's number rules, longest match first, lower rule first on a tie;
# what none of them takes is an identifier part, '.' or an exponent's sign.
NUMBER_RULES = [
    ("IMAG       ", re.compile(r"(?:[0-9]+|[0-9]+\.[0-9]*(?:[Ee][+-]?[0-9]+)?|\.[0-9]+"
                               r"(?:[Ee][+-]?[0-9]+)?|[0-9]+[Ee][+-]?[0-9]+)[Jj]")),
    ("FLOAT      ", re.compile(r"[0-9]+\.[0-9]*(?:[Ee][+-]?[0-9]+)?|\.[0-9]+(?:[Ee][+-]?[0-9]+)?"
                               r"|[0-9]+[Ee][+-]?[0-9]+")),
    # One entry per alternative: re takes the first alternative, not the longest.
    ("INTEGER    ", re.compile(r"0+")),
    ("INTEGER    ", re.compile(r"[1-9][0-9]*")),
    ("INTEGER    ", re.compile(r"0[Bb][01]+")),
    ("INTEGER    ", re.compile(r"0[Oo][0-7]+")),
    ("INTEGER    ", re.compile(r"0[Xx][0-9A-Fa-f]+")),
    ("IDENTIFIER ", re.compile(r"[A-Za-z_][A-Za-z_0-9]*")),
    ("DELIMITER  ", re.compile(r"\.")),
    ("OPERATOR   ", re.compile(r"[+-]")),
]
RULE_ORDER = {"INTEGER    ": 0, "FLOAT      ": 1, "IMAG       ": 2, "IDENTIFIER ": 3,
              "DELIMITER  ": 4, "OPERATOR   ": 5}


def number_label(t):
    if t[-1] in "jJ":
        return "IMAG       "
    if t[:2].lower() in ("0x", "0o", "0b"):
        return "INTEGER    "
    if any(c in t for c in ".eE"):
        return "FLOAT      "
    return "INTEGER    "


def split_number(text):
    """The lines pyscan's rules give for a number with underscores."""
    out, at = [], 0
    while at < len(text):
        best = None
        for label, rule in NUMBER_RULES:
            m = rule.match(text, at)
            if m and (best is None or m.end() > best[1]
                      or (m.end() == best[1] and RULE_ORDER[label] < RULE_ORDER[best[0]])):
                best = (label, m.end())
        label, end = best
        out.append(label + text[at:end])
        at = end
    return out


def column(line, col):
    c = 0
    for ch in line[:col]:
        c = (c // 8 + 1) * 8 if ch == "\t" else c + 1
    return c


def decode(data):
    """The source as text, and whether it was in another encoding than UTF-8."""
    encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
    return data.decode(encoding), encoding not in ("utf-8", "utf-8-sig")


def error_at(kind, string):
    """Whether a token is a character that no rule of Python's takes.
    tokenize gives the blanks before such a character as an error token of
    their own."""
    return kind == tokenize.ERRORTOKEN and not string.isspace()


def joined_names(tokens, notes):
    """(type, string, start) of each token. tokenize reads a name as a run of
    \\w, which leaves out the combining marks that identifiers may hold:
    it gives such a name in pieces, the marks as error tokens. Of a run of
    touching pieces, the longest start that the language takes as one
    identifier (str.isidentifier) is one name again."""
    run = []

    def flush():
        while run:
            n = len(run)
            while n > 1 and not "".join(t.string for t in run[:n]).isidentifier():
                n -= 1
            if n > 1:
                notes.add(JOINED_NAMES)
            yield run[0].type if n == 1 else tokenize.NAME, "".join(
                t.string for t in run[:n]), run[0].start
            del run[:n]

    for tok in tokens:
        if tok.type == tokenize.NAME or error_at(tok.type, tok.string):
            if run and tok.start != run[-1].end:
                yield from flush()
            run.append(tok)
            continue
        yield from flush()
        yield tok.type, tok.string, tok.start
    yield from flush()


def expect(text):
    """pyscan's expected output and error line for a source, with the
    classes of difference that it met. Raises what tokenize raises."""
    lines = io.StringIO(text).readlines()  # lines as tokenize reads them
    out, err, classes = [], "", set()
    tokens = tokenize.generate_tokens(io.StringIO(text).readline)
    for k, s, start in joined_names(tokens, classes):
        if k in (tokenize.ENDMARKER, tokenize.NL, tokenize.COMMENT):
            continue
        if k == tokenize.NEWLINE:
            out.append("NEWLINE")
        elif k == tokenize.INDENT:
            out.append("INDENT")
        elif k == tokenize.DEDENT:
            out.append("DEDENT")
        elif k == tokenize.NAME:
            out.append(("KEYWORD    " if s in KEYWORDS else "IDENTIFIER ") + s)
        elif k == tokenize.NUMBER:
            if "_" in s:
                classes.add(UNDERSCORE_NUMBERS)
                out.extend(split_number(s))
            else:
                out.append(number_label(s) + s)
        elif k == tokenize.STRING:
            prefix = s[:s.find(s[-1])]
            out.append(("BYTES      " if "b" in prefix.lower() else "STRING     ") + s)
        elif k == tokenize.OP:
            if s in SPLIT:
                classes.add(SPLIT_DELIMITERS)
            for p in SPLIT.get(s, [s]):
                out.append(("OPERATOR   " if p in OPERATORS else "DELIMITER  ") + p)
        elif error_at(k, s):
            row, col = start
            err = "Error: invalid input at line %d column %d\n" % (row, column(lines[row - 1], col))
            break
        elif k != tokenize.ERRORTOKEN:
            raise ValueError("token %s %r at %s" % (tokenize.tok_name[k], s, start))
    return "".join(line + "\n" for line in out), err, classes


def first_difference(want, got):
    a, b = want.splitlines(), got.splitlines()
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return "token line %d: tokenize gives %r, pyscan %r" % (i + 1, x, y)
    return "token line %d: tokenize gives %r, pyscan %r" % (
        min(len(a), len(b)) + 1, a[len(b)] if len(a) > len(b) else "(end)",
        b[len(a)] if len(b) > len(a) else "(end)")


def compare_one(job):
    """(path, verdict, classes, detail): verdict is "agree", "rejected"
    (tokenize does not take the source) or "differ"."""
    command, path = job
    with open(path, "rb") as f:
        data = f.read()
    try:
        text, converted = decode(data)
        want, want_err, classes = expect(text)
    except (SyntaxError, UnicodeDecodeError, tokenize.TokenError, ValueError) as e:
        return path, "rejected", [], "%s: %s" % (type(e).__name__, e.args[0] if e.args else e)
    if converted:
        classes.add(NOT_UTF8)
        run = subprocess.run(command, input=text.encode("utf-8"), capture_output=True)
    else:
        run = subprocess.run(command + [path], stdin=subprocess.DEVNULL, capture_output=True)
    got, got_err = run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")
    if run.returncode != 0:
        return path, "differ", sorted(classes), "exit status %d" % run.returncode
    if got != want:
        return path, "differ", sorted(classes), first_difference(want, got)
    if got_err != want_err:
        return path, "differ", sorted(classes), "stderr %r, tokenize gives %r" % (got_err, want_err)
    return path, "agree", sorted(classes), ""


def generated_source(rnd):
    """A small source of statements in nested blocks, whose line ends are
    the cases that need care: inside brackets, after a continuation
    (onto any column), in strings, and at the end of the input."""
    blanks = ["", " ", "  ", "\t", "    "]
    ends = ["\n", "\r\n"]

    def statement():
        return rnd.choice([
            "x = 1", "pass", "s = '''a\nb'''", "v = 'a\\\nb'", "u = x  # c",
            "f(a,%s b)" % rnd.choice(["", "\n", "\\\n", "\\\r\n", " # c\n"]),
            "y = [1,%s 2]" % rnd.choice(["", "\n   ", "\\\n"]),
            "z = 1 + \\%s2" % rnd.choice(["\n", "\n  ", "\n        ", "\r\n"]),
            "t = (%s)" % rnd.choice(["1", "\n1\n", "\\\n1"])])

    def block(depth, n):
        lines = []
        for _ in range(n):
            indent, r = "    " * depth, rnd.random()
            if r < 0.2 and depth < 3:
                lines.append(indent + "if a:" + rnd.choice(ends))
                lines += block(depth + 1, rnd.randint(1, 3))
            elif r < 0.3:
                lines.append(rnd.choice(blanks) + rnd.choice(["", "# c"]) + rnd.choice(ends))
            else:
                lines.append(indent + statement() + rnd.choice(["", " ", "  # c"])
                             + rnd.choice(ends))
        return lines

    source, cut = "".join(block(0, rnd.randint(1, 5))), rnd.random()
    if cut < 0.3:
        return source.rstrip("\r\n")
    if cut < 0.5:
        return source + rnd.choice(blanks)
    if cut < 0.6:
        return source + rnd.choice(blanks) + "# c"
    return source


def arguments(argv, numbers):
    """The command that runs pyscan (its path, then "--emulator E"), the
    values of the numeric options named in `numbers` (a dict of defaults),
    and the other arguments."""
    command, rest, others = [argv[0]], argv[1:], []
    while rest:
        arg = rest.pop(0)
        if arg == "--emulator":
            command.insert(0, rest.pop(0))
        elif arg.startswith("--") and arg[2:] in numbers:
            numbers[arg[2:]] = int(rest.pop(0))
        else:
            others.append(arg)
    return command, numbers, others


def generated(argv):
    command, n, _ = arguments(argv, {"count": 1000, "seed": 1})
    count, rnd, compared, differ = n["count"], random.Random(n["seed"]), 0, 0
    for _ in range(count):
        source = generated_source(rnd)
        try:
            compile(source, "generated", "exec")
        except SyntaxError:
            continue  # a continuation or dedent that Python does not take
        want, want_err, _ = expect(source)
        run = subprocess.run(command, input=source.encode("utf-8"), capture_output=True)
        got, got_err = run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")
        compared += 1
        if (got, got_err, run.returncode) != (want, want_err, 0):
            differ += 1
            print("DIFFER %r: %s" % (source, first_difference(want, got) if got != want
                                     else "stderr %r, tokenize gives %r" % (got_err, want_err)))
    print("generated sources: %d; compared with tokenize: %d; differ: %d" %
          (count, compared, differ))
    return 1 if differ else 0


DEFAULT_ROOTS = ["/usr/lib/python3/dist-packages", "/usr/lib/python3*", "/usr/share"]


def sources(roots):
    found = set()
    for pattern in roots:
        for root in glob.glob(pattern):
            for path in glob.glob(os.path.join(root, "**", "*.py"), recursive=True):
                if os.path.isfile(path) and not os.path.islink(path):
                    found.add(os.path.realpath(path))
    return sorted(found)


def compare(argv):
    command, n, roots = arguments(argv, {"sample": 0, "jobs": 2})
    sample, jobs = n["sample"], n["jobs"]
    files = sources(roots or DEFAULT_ROOTS)
    if sample and sample < len(files):
        step = len(files) / sample
        files = [files[int(i * step)] for i in range(sample)]
    if not files:
        print("no Python sources found")
        return 77
    with multiprocessing.Pool(jobs) as pool:
        results = pool.map(compare_one, [(command, f) for f in files], chunksize=8)
    agree = [r for r in results if r[1] == "agree"]
    rejected = [r for r in results if r[1] == "rejected"]
    differ = [r for r in results if r[1] == "differ"]
    compared = len(agree) + len(differ)
    print("files: %d; compared with tokenize: %d; rejected by tokenize: %d" %
          (len(files), compared, len(rejected)))
    print("agree token for token: %d (%.2f%%); differ: %d" %
          (len(agree), 100.0 * len(agree) / max(compared, 1), len(differ)))
    print("agreeing files whose expected tokens follow one of pyscan's own rules:")
    for c in CLASSES:
        print("  %s: %d" % (c, sum(c in r[2] for r in agree)))
    print("agreeing files with %s: %d" % (JOINED_NAMES, sum(JOINED_NAMES in r[2] for r in agree)))
    why = {}
    for r in rejected:
        key = re.sub(r" at \(.*\)$", "", r[3])[:80]
        why[key] = why.get(key, 0) + 1
    for key, n in sorted(why.items(), key=lambda kv: -kv[1]):
        print("rejected, %s: %d" % (key, n))
    for path, _, classes, detail in differ:
        print("DIFFER %s: %s" % (path, detail))
    return 1 if differ else 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "expect":
        with open(sys.argv[2], "rb") as f:
            data = f.read()
        try:
            out, err, _ = expect(decode(data)[0])
        except (SyntaxError, UnicodeDecodeError, tokenize.TokenError, ValueError) as e:
            print("tokenize: %s" % e, file=sys.stderr)
            return 2
        sys.stdout.write(out + "--- stderr\n" + err)
        return 0
    if len(sys.argv) >= 3 and sys.argv[1] == "compare":
        return compare(sys.argv[2:])
    if len(sys.argv) >= 3 and sys.argv[1] == "generated":
        return generated(sys.argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
