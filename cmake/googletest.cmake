# GoogleTest is built from the sources that Debian's googletest package ships, for the host and for
# the mingw cross builds alike.
set(MK_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${MK_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# mk_test(name SOURCES ... LIBS ...): one GoogleTest program registered with CTest. Cross builds run
# it through CMAKE_CROSSCOMPILING_EMULATOR (wine).
function(mk_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  mk_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "MK_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()
