#!/usr/bin/env python3
"""The XML programs against Python's expat on the XML and SVG files that
this machine's packages install as shared data.

For every file that expat reads as well-formed: xmlnest and xmlnestraw must
print expat's element outline, xmltags expat's tags in their source text,
each with the balance line; xmltidy's copy must read back through expat to
the same elements, attributes and text. A file on which a program differs
from expat passes only when it holds one of the constructs that the
program's own rules treat otherwise (README, "What it does not do yet"); the
class is named in the summary, and a difference outside every class fails.

    xml_real_files.py BINARY_DIR [--emulator CMD] [--sample N] [--jobs N]
                      [--root DIR]... [--verbose]
    xml_real_files.py BINARY_DIR --self-test
    xml_real_files.py --expat nest|tags|events < DOCUMENT

--self-test checks the classes themselves on small documents of each;
--expat prints expat's reading of one document, for the programs' tests.
Exit status 0 when every file agrees or differs only within a named class,
1 otherwise, 77 when python3's expat or the programs are missing.
"""

import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys

try:
    import xml.parsers.expat as expat
except ImportError:  # pragma: no cover - the cross build's host may lack it
    print("python3 without expat")
    sys.exit(77)

PROGRAMS = ("xmlnest", "xmlnestraw", "xmltags", "xmltidy")


def machine_files(roots):
    files = []
    for root in roots:
        for top, dirs, names in os.walk(root):
            dirs.sort()
            for name in sorted(names):
                path = os.path.join(top, name)
                if name.endswith((".xml", ".svg")) and os.path.isfile(path):
                    files.append(path)
    return sorted(set(os.path.realpath(f) for f in files))


def tag_end(d, i):
    """The index after the ">" that ends the tag opening at i, quotes kept."""
    q = None
    while True:
        c = d[i:i + 1]
        if q:
            if c == q:
                q = None
        elif c in (b'"', b"'"):
            q = c
        elif c == b">":
            return i + 1
        i += 1


def expat_read(d):
    """expat's view of a document: the xmlnest outline, the xmltags outline
    and the events (start tags with attributes, end tags, text). None when
    expat rejects it."""
    p = expat.ParserCreate()
    nest, tags, events, text = [], [], [], []
    state = {"depth": 0, "empty": False}

    def flush():
        if text:
            events.append(("T", "".join(text)))
            del text[:]

    def start(name, attrs):
        flush()
        events.append(("S", name, sorted(attrs.items())))
        i = p.CurrentByteIndex
        j = tag_end(d, i)
        state["empty"] = d[j - 2:j] == b"/>"
        pad = b" " * state["depth"]
        nest.append(pad + name.encode())
        tags.append(pad + d[i:j])
        if not state["empty"]:
            state["depth"] += 1

    def instruction(target, data):
        flush()
        events.append(("P", target, data))

    def end(name):
        flush()
        events.append(("E", name))
        if state["empty"]:
            state["empty"] = False
            return
        state["depth"] -= 1
        pad = b" " * state["depth"]
        i = p.CurrentByteIndex
        nest.append(pad + name.encode())
        tags.append(pad + d[i:d.index(b">", i) + 1])

    p.StartElementHandler = start
    p.EndElementHandler = end
    p.ProcessingInstructionHandler = instruction
    p.CharacterDataHandler = text.append
    try:
        p.Parse(d, True)
    except expat.ExpatError:
        return None
    flush()
    summary = b"Tags are balanced\n"
    return {
        "nest": b"".join(l + b"\n" for l in nest) + summary,
        "tags": b"".join(l + b"\n" for l in tags) + summary,
        "events": events,
    }


def events_of(d):
    r = expat_read(d)
    return None if r is None else r["events"]


# The documented classes of difference (README, "What it does not do
# yet"): a name, the test that a document holds the construct, and the
# programs whose own rules read it otherwise than expat. A difference counts
# as a class only when the document holds its construct.
def not_utf8(d):
    if d.startswith((b"\xfe\xff", b"\xff\xfe")):
        return True
    try:
        d.decode("utf-8")
        return False
    except UnicodeDecodeError:
        return True


def subset(d):
    """The internal subset of the document type declaration, or b""."""
    m = re.search(rb"<!DOCTYPE[^\[>]*\[", d)
    if not m:
        return b""
    end = d.find(b"]>", m.end())
    return d[m.end():end if end >= 0 else len(d)]


def markup_in_declaration(d):
    pieces = rb'"[^"]*"|' + rb"'[^']*'|<!--.*?-->|<\?.*?\?>"
    return any(b"<" in p[1:] for p in re.findall(pieces, subset(d), re.S))


def entity_with_markup(d):
    # "<" written as itself or as a character reference.
    names = re.findall(rb"<!ENTITY\s+([^\s%]+)\s+(?:\"[^\"]*(?:<|&#)|'[^']*(?:<|&#))", subset(d))
    return any(b"&" + n + b";" in d for n in names)


def instruction_with_markup(d):
    return any(re.search(rb"[<>]", p) for p in re.findall(rb"<\?.*?\?>", d, re.S))


CLASSES = {
    "not UTF-8": (not_utf8, PROGRAMS),
    "end tag with white space before its >":
        (lambda d: re.search(rb"</[^>\s]+\s+>", d) is not None, ("xmlnest", "xmlnestraw", "xmltidy")),
    "markup in the literals of a document type declaration":
        (markup_in_declaration, ("xmlnest", "xmlnestraw")),
    "processing instruction holding < or >": (instruction_with_markup, ("xmlnest", "xmlnestraw")),
    "entity whose text is markup": (entity_with_markup, ("xmlnest", "xmlnestraw", "xmltags")),
}


def classes_held(program, d):
    return [name for name, (holds, programs) in CLASSES.items() if program in programs and holds(d)]


def run(command, data):
    r = subprocess.run(command, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return r.stdout, r.stderr, r.returncode


def agrees(program, result, ref):
    out, err, status = result
    if status != 0 or err != b"":
        return False
    if program == "xmltidy":
        return events_of(out) == ref["events"]
    return out == ref["nest" if program.startswith("xmlnest") else "tags"]


def verdicts(commands, d):
    """Per program: None where it agrees with expat, else the first class
    the document holds, else "FAIL". None for all when expat rejects it."""
    ref = expat_read(d)
    if ref is None:
        return None
    found = {}
    for program in PROGRAMS:
        if agrees(program, run(commands[program], d), ref):
            found[program] = None
        else:
            held = classes_held(program, d)
            found[program] = held[0] if held else "FAIL"
    return found


# Small documents of each class, with the programs that differ on them: the
# classes are the programs' own rules, not names for any difference.
SELF_TEST = [
    (b"<r><a>x</a ></r>", "end tag with white space before its >", ("xmlnest", "xmlnestraw", "xmltidy")),
    (b"<?xml version='1.0' encoding='ISO-8859-1'?><r>\xe9</r>", "not UTF-8", ("xmlnest", "xmltidy")),
    (b"<?xml version='1.0' encoding='ISO-8859-1'?><\xe9/>", "not UTF-8", ("xmlnest", "xmlnestraw", "xmltidy")),
    (b"<!DOCTYPE r [<!ENTITY e '<b>'>]><r/>", "markup in the literals of a document type declaration",
     ("xmlnest", "xmlnestraw")),
    (b"<r><?pi a> <b> ?></r>", "processing instruction holding < or >", ("xmlnest", "xmlnestraw")),
    (b"<!DOCTYPE r [<!ENTITY e '&#60;b/>'>]><r>&e;</r>", "entity whose text is markup",
     ("xmlnest", "xmlnestraw", "xmltags")),
    (b"<r a='x/y'><r><![CDATA[<s>]]></r><?pi x?></r>", None, ()),
]


def self_test(commands):
    failures = 0
    for d, name, differing in SELF_TEST:
        found = verdicts(commands, d)
        expected = {p: (name if p in differing else None) for p in PROGRAMS}
        if found != expected:
            failures += 1
            print("self test: %r: expected %s, found %s" % (d, expected, found))
    print("self test: %d of %d documents as expected" % (len(SELF_TEST) - failures, len(SELF_TEST)))
    return 1 if failures else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary_dir", nargs="?")
    ap.add_argument("--expat", choices=("nest", "tags", "events"),
                    help="print expat's reading of standard input and stop")
    ap.add_argument("--emulator", default="")
    ap.add_argument("--sample", type=int, default=0, help="at most this many files, evenly spread")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--root", action="append")
    ap.add_argument("--self-test", action="store_true")
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()
    if args.expat:
        ref = expat_read(sys.stdin.buffer.read())
        if ref is None:
            return 1
        if args.expat == "events":
            ref["events"] = "".join("%s\n" % (e,) for e in ref["events"]).encode()
        sys.stdout.buffer.write(ref[args.expat])
        return 0
    if not args.binary_dir:
        ap.error("BINARY_DIR is needed")
    commands = {}
    for program in PROGRAMS:
        path = os.path.join(args.binary_dir, "examples", program, program)
        if not os.access(path, os.X_OK):
            print(path, "not built")
            return 77
        commands[program] = ([args.emulator] if args.emulator else []) + [path]
    if args.self_test:
        return self_test(commands)
    files = machine_files(args.root or ["/usr/share"])
    if not files:
        print("no XML files found")
        return 77
    total = len(files)
    if args.sample and total > args.sample:
        files = [files[i * total // args.sample] for i in range(args.sample)]

    def judge(path):
        with open(path, "rb") as f:
            return path, verdicts(commands, f.read())

    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        results = list(pool.map(judge, files))
    rejected = sum(1 for _, v in results if v is None)
    read = len(files) - rejected
    print("%d of %d files, %d read by expat, %d rejected by expat" % (len(files), total, read, rejected))
    failed = False
    for program in PROGRAMS:
        tally = collections.Counter(v[program] for _, v in results if v is not None)
        print("%-10s agrees on %d of %d" % (program, tally[None], read))
        for name, n in sorted((k, n) for k, n in tally.items() if k is not None):
            print("%-10s   differs on %d: %s" % ("", n, name))
        for path, v in results:
            if v is not None and v[program] is not None and (args.verbose or v[program] == "FAIL"):
                print("  %s %s: %s" % (program, v[program], path))
        failed = failed or tally["FAIL"] > 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
