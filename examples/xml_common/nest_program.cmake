# xml_nest_program(NAME): one of the outline programs, xmlnest or
# xmlnestraw. The scanner and main are shared; the program's directory holds
# its rule texts in rules.h, in the namespace named like the program.
function(xml_nest_program name)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/examples/xml_common/nest.cc
                         ${PROJECT_SOURCE_DIR}/examples/xml_common/main.cc)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                             ${PROJECT_SOURCE_DIR}/examples/xml_common)
  target_compile_definitions(${name} PRIVATE NEST_RULES=${name})
  target_link_libraries(${name} PRIVATE tarnik)
endfunction()
