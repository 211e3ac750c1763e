^ab$
