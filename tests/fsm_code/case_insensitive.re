(?i)hello|wor[a-z]d
