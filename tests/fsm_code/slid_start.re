x*(c|a.*b)
