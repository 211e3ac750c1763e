(?m)a\n^b|x^a|c^|(\bthe|a)\w*|(a\B)+|$\n?^d|(^e|f)x*|^?g
