# What `cmake --install` puts under the prefix: the public headers, the
# library and the debug-log object, tarnikc and uniflip, a CMake package
# (targets tarnik::tarnik, tarnik::debuglog, tarnik::tarnikc and the
# function tarnik_generate_table) and a pkg-config file. Every path in the
# package is relative to where it is installed, so `--prefix` may be chosen
# at install time.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TARNIK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarnik)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tarnik DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tarnik EXPORT tarnikTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The debug-log object goes in under a plain name, for linking by hand; the
# package declares it as the imported object library tarnik::debuglog.
install(FILES $<TARGET_OBJECTS:debuglog> DESTINATION ${CMAKE_INSTALL_LIBDIR}/tarnik
        RENAME debuglog.o)
install(TARGETS tarnikc EXPORT tarnikTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS uniflip RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT tarnikTargets NAMESPACE tarnik:: DESTINATION ${TARNIK_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tarnikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarnikConfig.cmake INSTALL_DESTINATION ${TARNIK_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
# 0.x releases change the table format and the headers freely: only the
# same minor version is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarnikConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarnikConfig.cmake
              ${PROJECT_BINARY_DIR}/tarnikConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/tarnik_generate_table.cmake
        DESTINATION ${TARNIK_CMAKE_DIR})

# pkg-config: the prefix is found from the file's own place, ${pcfiledir}.
file(RELATIVE_PATH TARNIK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TARNIK_PC_TO_PREFIX "${TARNIK_PC_TO_PREFIX}")
set(TARNIK_PC_LINK_FLAGS "")
foreach(flag ${TARNIK_SANITIZE_FLAGS})
  string(APPEND TARNIK_PC_LINK_FLAGS " ${flag}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarnik.pc.in ${PROJECT_BINARY_DIR}/tarnik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarnik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARNIK_INSTALL_EXAMPLES)
  install(TARGETS pyscan xmlnest xmlnestraw xmltags xmltidy wordcount wordcountflex
                  wordcounttable wordlist
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
