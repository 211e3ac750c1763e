(ab){2,4}c|a+?b
