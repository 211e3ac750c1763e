(?m)a$\r\nb|^c|d^e|f\>g?|a$|a\n
