[abd]z|cz
