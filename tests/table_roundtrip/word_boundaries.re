\<word\>|\bx\B
