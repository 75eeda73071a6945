# Windows programs are linked statically so that they need no DLL beside the system's.
if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  if(MINGW)
    add_link_options(-static -static-libgcc -static-libstdc++)
    # The same sources give the same program, byte for byte, whenever and wherever they are built
    # (tools/check-reproducible): the linker writes 0 for the PE header's time stamp instead of
    # the time of the link, and the paths of the tree and the build folder that reach the program
    # (__FILE__, debug information) are written relative to them. The build folder is mapped
    # last: it lies inside the tree, and the last mapping that fits a path wins.
    add_link_options(-Wl,--no-insert-timestamp)
    add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                        -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
  endif()
endif()
