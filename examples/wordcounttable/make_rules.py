#!/usr/bin/env python3
"""Writes rules.re, the regex of wordcounttable's three rules, from the
Unicode 13.0 database: a line end, a word of letters, decimal digits and
punctuation in UTF-8, and any other character (or stray continuation bytes).

    python3 examples/wordcounttable/make_rules.py [OUTPUT_DIR]

OUTPUT_DIR defaults to the script's own directory.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ucd  # noqa: E402

WORD_CATEGORIES = {"Lu", "Ll", "Lt", "Lm", "Lo", "Nd", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po"}


def main():
    word = ucd.with_categories(ucd.general_categories(), WORD_CATEGORIES)
    # The database must be the one these rules describe.
    assert len(word) == 132689 and len(ucd.to_ranges(word)) == 732, (len(word), len(ucd.to_ranges(word)))
    rules = [
        r"\r?\n",
        "(?:" + ucd.class_regex(word) + ")+",
        r"[\x00-\x09\x0b-\xff][\x80-\xbf]*",
    ]
    text = "|".join(rules) + ucd.generated_note("examples/wordcounttable/make_rules.py")
    out_dir = sys.argv[1] if len(sys.argv) > 1 else HERE
    with open(os.path.join(out_dir, "rules.re"), "w", encoding="ascii") as f:
        f.write(text + "\n")


if __name__ == "__main__":
    main()
