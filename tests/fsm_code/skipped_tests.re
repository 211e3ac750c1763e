\Aq|\bz|a\<|(?m)\A^a|b$\z
