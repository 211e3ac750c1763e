# tarnik_generate_table, the function through which a build runs tarnikc to
# make opcode-table sources. The same file serves the library's own build
# and the installed CMake package; both name the compiler tarnik::tarnikc
# (an alias of the target built here, or the installed program).
#
# tarnik_generate_table(<output> REGEX <text> | REGEX_FILE <file>
#                       [OPTIONS <option>...] [DEPENDS <file>...])
# Writes the opcode-table source for the regex to <output> (an absolute path
# ending in .h, .hpp or .cc). The OPTIONS are joined with ';' by tarnikc, so
# "p" "n=Lexer" "z=ns" needs no quoting; the output name is added as "f=...".
# A regex holding ';' must come from a REGEX_FILE (CMake splits lists at ';').
# TARNIKC_EXECUTABLE, when set, names a tarnikc to run instead (a host build
# for a cross build without an emulator).
function(tarnik_generate_table output)
  cmake_parse_arguments(ARG "" "REGEX;REGEX_FILE" "OPTIONS;DEPENDS" ${ARGN})
  if(TARNIKC_EXECUTABLE)
    set(tool ${TARNIKC_EXECUTABLE})
  elseif(TARGET tarnik::tarnikc)
    set(tool tarnik::tarnikc)
  else()
    message(FATAL_ERROR "tarnik_generate_table(${output}): no tarnikc; set TARNIKC_EXECUTABLE")
  endif()
  if(DEFINED ARG_REGEX_FILE)
    get_filename_component(regex_file ${ARG_REGEX_FILE} ABSOLUTE)
    set(source -f ${regex_file})
    list(APPEND ARG_DEPENDS ${regex_file})
  elseif(DEFINED ARG_REGEX)
    # "--" keeps a regex that begins with '-' from being read as a flag.
    set(source -- ${ARG_REGEX})
  else()
    message(FATAL_ERROR "tarnik_generate_table(${output}): give REGEX or REGEX_FILE")
  endif()
  if(NOT IS_ABSOLUTE ${output})
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${output})
  endif()
  # The exports skip a name in a directory that does not exist.
  get_filename_component(output_dir ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${output_dir})
  add_custom_command(OUTPUT ${output}
    COMMAND ${tool} ${source} ${ARG_OPTIONS} "f=${output}"
    DEPENDS ${tool} ${ARG_DEPENDS}
    COMMENT "Generating ${output}"
    VERBATIM)
endfunction()
