^ab$|\Ac|d\z|\n
