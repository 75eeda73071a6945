# GoogleTest is built from the sources that Debian's googletest package ships, for the host and for
# the mingw cross builds alike.
set(MK_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${MK_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# The test programs' own code (everything below tests/ but the fuzz targets, tests/CMakeLists.txt)
# and GoogleTest are compiled for a quick build: they check results and do no heavy work
# themselves, while the libraries under test keep the build's optimisation and debug
# information. Line tables stay, for backtraces and sanitizer reports. (Most of a build's time
# went to the test programs: GoogleTest's macros at -O2 -g take twice the time of -O1 -g1.)
set(MK_TEST_CODE_OPTIONS "")
if(MK_SANITIZE)
  set(MK_TEST_CODE_OPTIONS -O0 -gline-tables-only)
  if(MK_FUZZ)
    list(APPEND MK_TEST_CODE_OPTIONS -fno-sanitize=fuzzer-no-link)  # only the fuzz targets use it
  endif()
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(MK_TEST_CODE_OPTIONS -O1 -g1)
endif()
foreach(target gtest gtest_main)
  target_compile_options(${target} PRIVATE ${MK_TEST_CODE_OPTIONS})
endforeach()

# mk_test(name SOURCES ... LIBS ...): one GoogleTest program registered with CTest. Cross builds run
# it through CMAKE_CROSSCOMPILING_EMULATOR (wine). Its sources compile as one translation unit
# (with MK_UNITY): GoogleTest's headers are read and its templates compiled once per program
# instead of once per batch.
function(mk_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${MK_UNITY} UNITY_BUILD_BATCH_SIZE 0)
  mk_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "MK_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()
