\w|a+|\s\j\S
