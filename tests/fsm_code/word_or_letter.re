\bab\b|a
