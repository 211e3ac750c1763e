(?m)^\s*abc|^\s*\}
