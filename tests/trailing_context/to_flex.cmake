# Writes the flex scanner of a rule set: cmake -DRULES=<file.rules>
# -DPREFIX=<symbol prefix> -DOUTPUT=<file.l> -P to_flex.cmake. Rule n (one
# pattern a line, in flex syntax) returns n; a byte no rule matches returns
# -1, as a scan that matches nothing consumes one byte.
file(STRINGS ${RULES} rules)
set(text "%option noyywrap nounput noinput never-interactive prefix=\"${PREFIX}\"\n%%\n")
set(n 1)
foreach(rule ${rules})
  string(APPEND text "${rule}\treturn ${n};\n")
  math(EXPR n "${n} + 1")
endforeach()
string(APPEND text ".|\\n\treturn -1;\n%%\n")
file(WRITE ${OUTPUT} "${text}")
