\w+@\w+\.(com|org)
