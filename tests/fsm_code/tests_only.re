(?m)^|a\i|\j
