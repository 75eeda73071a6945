# libFuzzer targets (tests/fuzz). They ride on the sanitize build instead of a build of their own:
# every library is compiled with the fuzzer's coverage instrumentation (fuzzer-no-link, which the
# ASan runtime serves for the ordinary test programs), and only the fuzz targets link libFuzzer.
option(MK_FUZZ "Build the libFuzzer targets (needs clang and MK_SANITIZE)" OFF)
if(MK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT MK_SANITIZE)
    message(FATAL_ERROR "MK_FUZZ needs clang and MK_SANITIZE (the sanitize preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
