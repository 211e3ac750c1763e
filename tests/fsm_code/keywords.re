if|else|while|for|return|[A-Za-z_][A-Za-z0-9_]*|[0-9]+|[ \t\n]+|.
