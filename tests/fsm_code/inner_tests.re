a\Bb|(?m)a\n^b|x\b y|(?:c\b)?d
