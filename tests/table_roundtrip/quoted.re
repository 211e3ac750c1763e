(?q)"a.b"|c
