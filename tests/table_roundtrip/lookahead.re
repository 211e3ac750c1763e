foo(?=bar)
