(?m)x$|\r|y\b
