\<word\>|\bx\B|a\Bb|\<[a-z]+
