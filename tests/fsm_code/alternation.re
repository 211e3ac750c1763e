(a|ab)(c|bcd)(d*)|(?s).
