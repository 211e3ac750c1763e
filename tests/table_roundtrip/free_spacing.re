(?x) [a-z]+ \d*  # identifier with a number
