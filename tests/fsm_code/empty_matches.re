a*|b
