#!/usr/bin/env python3
"""Writes rules0.re and rules1.re, the regexes of pyscan's two start
conditions (outside brackets and inside them), one top-level alternative per
rule in rule order, with the identifier, space and any-character classes of
Unicode 13.0 written out as UTF-8 byte regexes.

    python3 examples/pyscan/make_rules.py [OUTPUT_DIR]

OUTPUT_DIR defaults to the script's own directory.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wordcounttable"))
import ucd  # noqa: E402

KEYWORDS = ["False", "None", "True", "and", "as", "assert", "break", "class", "continue",
            "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
            "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return",
            "try", "while", "with", "yield"]
OPERATORS = ["+", "-", "*", "/", "%", "&", "|", "^", "~", "<", ">", "**", "//", "<<", ">>",
             "<=", ">=", "==", "!="]
DELIMITERS = ["@", "->", "+=", "-=", "*=", "/=", "%=", "@=", "&=", "|=", "^=", ">>=", "<<=",
              "**=", "//=", "=", ",", ":", ".", ";"]

# Bytes that a plain-string alternative must escape: they are operators of
# the regex syntax. "<" and ">" stay bare, since escaped they are anchors.
SPECIAL = set(".^$()[]{}?*+|\\")


def literal(s):
    return "".join("\\" + c if c in SPECIAL else c for c in s)


def either(*parts):
    return "(?:" + "|".join(parts) + ")"


def main():
    cats = ucd.general_categories()
    surrogates = set(range(0xD800, 0xE000))
    any_cp = set(range(0x110000)) - surrogates
    other_id_start = ucd.property_points("PropList.txt", "Other_ID_Start")
    other_id_continue = ucd.property_points("PropList.txt", "Other_ID_Continue")
    assert other_id_start == {0x1885, 0x1886, 0x2118, 0x212E, 0x309B, 0x309C}, other_id_start
    assert other_id_continue == {0xB7, 0x387, 0x19DA} | set(range(0x1369, 0x1372)), other_id_continue
    id_start = ({ord("_")} | ucd.with_categories(cats, {"Lu", "Ll", "Lt", "Lm", "Lo", "Nl"})
                | other_id_start)
    id_cont = id_start | ucd.with_categories(cats, {"Mn", "Mc", "Nd", "Pc"}) | other_id_continue
    space = set(range(0x09, 0x0E)) | ucd.with_categories(cats, {"Zs"})
    assert space == set(range(9, 14)) | {0x20, 0xA0, 0x1680, 0x202F, 0x205F, 0x3000} | set(
        range(0x2000, 0x200B)), sorted(space)

    cls = ucd.class_regex
    any_re = cls(any_cp)
    any_but_lf = cls(any_cp - {0x0A})
    ascii_re = r"[\x00-\x7f]"

    def short_string(q):
        return q + either(cls(any_cp - {ord(q), 0x5C, 0x0A}), r"\\" + any_re) + "*" + q

    def long_string(q):
        return q * 3 + either(cls(any_cp - {0x5C}), r"\\" + any_re) + "*?" + q * 3

    def short_bytes(q):
        return q + either(cls(set(range(0x80)) - {ord(q), 0x5C, 0x0A}), r"\\" + ascii_re) + "*" + q

    def long_bytes(q):
        return q * 3 + either(cls(any_cp - {0x5C}), r"\\" + ascii_re) + "*?" + q * 3

    exponent = r"[Ee][+\-]?[0-9]+"
    float_re = either(r"[0-9]+\.[0-9]*(?:" + exponent + ")?", r"\.[0-9]+(?:" + exponent + ")?",
                      "[0-9]+" + exponent)
    string = (r"(?:[Uu]|[Rr][Ff]?|[Ff][Rr]?)?"
              + either(long_string('"'), long_string("'"), short_string('"'), short_string("'")))
    bytes_re = (r"(?:[Bb][Rr]?|[Rr][Bb])"
                + either(long_bytes('"'), long_bytes("'"), short_bytes('"'), short_bytes("'")))
    integer = r"0+|[1-9][0-9]*|0[Bb][01]+|0[Oo][0-7]+|0[Xx][0-9A-Fa-f]+"
    imag = either("[0-9]+", float_re) + "[Jj]"
    identifier = either(cls(id_start)) + either(cls(id_cont)) + "*"
    # A comment may end the input without a line end, as the last line of a
    # file may.
    comment = "#" + either(any_but_lf) + r"*(?:\n|\z)"
    error = r"[\x00-\xff][\x80-\xbf]*"
    # The line-start anchor stands before the negative group, where it is a
    # leading anchor tested at the start of the match; inside the group it
    # would be an anchor in the middle of a sequence.
    # The last of the lines may also end the input.
    blank_line_start = (r"^(?^(?:\f?[ \t]*(?:#" + either(any_but_lf) + r"*\r)?\r?\n)*"
                        r"\f?[ \t]*(?:#" + either(any_but_lf) + r"*)?(?:\r?\n|\z))")
    tokens = ([either(string), either(bytes_re), either(integer), either(float_re), either(imag)]
              + [literal(k) for k in KEYWORDS] + [identifier]
              + [literal(o) for o in OPERATORS] + [literal(d) for d in DELIMITERS] + [error])

    outside = [
        r"^\f?[ \t]*",
        r"\r?\n",
        comment,
        r"^\f?[ \t]+\i",
        r"^\f?[ \t]*\j",
        r"\j",
        r"(?^[ \t]+)",
        # Not a negative pattern: its action sets the indentation stops
        # aside until the continued line ends.
        r"\\\r?\n\f?[ \t]*",
        blank_line_start,
        r"[(\[{]",
    ] + tokens
    # Inside brackets a backslash line continuation is white space too.
    inside = [either(cls(space), r"\\\r?\n") + "+", comment, r"[(\[{]", r"[)\]}]"] + tokens
    assert len(outside) == 89 and len(inside) == 83

    note = ucd.generated_note("examples/pyscan/make_rules.py")
    out_dir = sys.argv[1] if len(sys.argv) > 1 else HERE
    for name, rules in (("rules0.re", outside), ("rules1.re", inside)):
        with open(os.path.join(out_dir, name), "w", encoding="ascii") as f:
            f.write("(?m)" + "|".join(rules) + note + "\n")


if __name__ == "__main__":
    main()
