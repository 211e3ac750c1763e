foo(?=bar)|fo|x(?=y|z)[a-z]
