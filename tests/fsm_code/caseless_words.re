(?i)\bint\b|[a-z_]\w*|\s+
