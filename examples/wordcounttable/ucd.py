"""Unicode 13.0 character classes as UTF-8 byte regexes, for the generators
of the precompiled rule tables (wordcounttable, pyscan).

The classes are read from the Unicode Character Database files of this
machine (/usr/share/unicode, Debian's unicode-data) and cut back to Unicode
13.0 with DerivedAge.txt, so a newer database gives the same classes. A set
of code points becomes a regex over bytes: the shortest UTF-8 forms only,
split into runs whose bytes vary in the last positions alone, so that each
run is a row of byte ranges, and the rows are joined as a prefix tree.
"""

import os
import re

UCD = os.environ.get("UCD_DIR", "/usr/share/unicode")
VERSION = (13, 0)


def _ranges_of(path, value_of):
    """Yields (lo, hi, value) from a UCD property file of "X..Y ; V" lines."""
    with open(os.path.join(UCD, path), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            cps, value = [s.strip() for s in line.split(";")[:2]]
            lo, _, hi = cps.partition("..")
            yield int(lo, 16), int(hi or lo, 16), value_of(value)


def assigned_by_version():
    """Set of code points assigned in VERSION or earlier."""
    points = set()
    for lo, hi, age in _ranges_of("DerivedAge.txt", lambda v: tuple(int(x) for x in v.split("."))):
        if age <= VERSION:
            points.update(range(lo, hi + 1))
    return points


def general_categories():
    """Dict code point -> general category for the assigned code points of VERSION."""
    assigned = assigned_by_version()
    cats = {}
    first = None
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            cp, name, cat = int(fields[0], 16), fields[1], fields[2]
            if name.endswith(", First>"):
                first = cp
                continue
            lo = first if name.endswith(", Last>") else cp
            first = None
            for c in range(lo, cp + 1):
                if c in assigned:
                    cats[c] = cat
    return cats


def property_points(path, name):
    """Code points with the binary property `name` in a UCD property file, cut to VERSION."""
    assigned = assigned_by_version()
    points = set()
    for lo, hi, value in _ranges_of(path, lambda v: v):
        if value == name:
            points.update(c for c in range(lo, hi + 1) if c in assigned)
    return points


def with_categories(cats, wanted):
    return {c for c, cat in cats.items() if cat in wanted}


def to_ranges(points):
    """Sorted list of (lo, hi) runs of a set of code points."""
    out = []
    for c in sorted(points):
        if out and out[-1][1] + 1 == c:
            out[-1][1] = c
        else:
            out.append([c, c])
    return [tuple(r) for r in out]


# Bounds of the UTF-8 forms of each length, and the continuation-byte range.
_LENGTH_BOUNDS = [(0, 0x7F), (0x80, 0x7FF), (0x800, 0xFFFF), (0x10000, 0x10FFFF)]


def _encode(c):
    return chr(c).encode("utf-8", "surrogatepass")


def _split(lo, hi):
    """Splits lo..hi (one UTF-8 length) into rows of byte ranges, each row a
    list of (lo_byte, hi_byte) with all rows' byte ranges independent."""
    n = len(_encode(lo))
    if n == 1:
        return [[(lo, hi)]]
    # Find the widest aligned block lo..hi can be cut at: a suffix of k
    # continuation bytes that runs over the full 80-BF range.
    for k in range(n - 1, 0, -1):
        m = (1 << (6 * k)) - 1
        if lo & ~m != hi & ~m:
            if lo & m != 0:
                return _split(lo, lo | m) + _split((lo | m) + 1, hi)
            if hi & m != m:
                return _split(lo, (hi & ~m) - 1) + _split(hi & ~m, hi)
    a, b = _encode(lo), _encode(hi)
    return [[(a[i], b[i]) for i in range(n)]]


def byte_rows(ranges):
    """Rows of byte ranges whose union is exactly the UTF-8 forms of the ranges."""
    rows = []
    for lo, hi in ranges:
        for blo, bhi in _LENGTH_BOUNDS:
            a, b = max(lo, blo), min(hi, bhi)
            if a > b:
                continue
            # The surrogates are no characters: cut them out of the 3-byte run.
            for x, y in ((a, min(b, 0xD7FF)), (max(a, 0xE000), b)) if a <= 0xDFFF and b >= 0xD800 else ((a, b),):
                if x <= y:
                    rows.extend(_split(x, y))
    return rows


def _byte(b):
    return "\\x%02x" % b


def _range_text(lo, hi):
    if lo == hi:
        return _byte(lo)
    return "[" + _byte(lo) + "-" + _byte(hi) + "]"


def regex_of_rows(rows):
    """A regex (no captures, no top-level bar) for a set of byte-range rows,
    factored as a prefix tree on the leading byte ranges."""
    tree = {}
    for row in rows:
        node = tree
        for r in row:
            node = node.setdefault(r, {})
    def emit(node):
        # Ranges that end a row share one bracket list.
        leaves = [r for r in sorted(node) if not node[r]]
        parts = []
        if len(leaves) == 1:
            parts.append(_range_text(*leaves[0]))
        elif leaves:
            parts.append("[" + "".join(_byte(a) if a == b else _byte(a) + "-" + _byte(b)
                                       for a, b in leaves) + "]")
        for r in sorted(node):
            if node[r]:
                parts.append(_range_text(*r) + emit(node[r]))
        return parts[0] if len(parts) == 1 else "(?:" + "|".join(parts) + ")"
    return emit(tree)


def class_regex(points):
    """The regex of one character class given as a set of code points."""
    return regex_of_rows(byte_rows(to_ranges(points)))


def generated_note(command):
    """A comment group naming the command that wrote a regex file. It goes at
    the end of the regex, since a leading global modifier group and leading
    anchors must stand first."""
    return "(?# Generated by %s, do not edit.)" % command
