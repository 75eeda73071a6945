# The layers as the build sees them. Every library publishes its own headers, and nothing else, in
# a folder of its own below the build (headers/<target>/, links to the files in src/), and that
# folder is the only include directory it gives its users. A source file therefore sees exactly
# the headers of its own library and of the libraries it links: an include against the direction
# of the layers (setup/ from backup/, platform/host/ from a module) fails to compile, and a call
# against it fails to link.

# mk_publish_headers(target ITEMS...): publishes headers of target below src/. An item is a folder
# (every header directly in it, not in its subfolders, which are libraries of their own) or one
# header file. A program publishes to itself only.
function(mk_publish_headers target)
  set(view ${CMAKE_BINARY_DIR}/headers/${target})
  # Made anew at every configure: a header that was removed or moved leaves no link behind.
  file(REMOVE_RECURSE ${view})
  foreach(item IN LISTS ARGN)
    set(source ${PROJECT_SOURCE_DIR}/src/${item})
    if(IS_DIRECTORY ${source})
      file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src ${source}/*.h)
    elseif(EXISTS ${source})
      set(headers ${item})
    else()
      message(FATAL_ERROR "mk_publish_headers(${target}): no src/${item}")
    endif()
    foreach(header IN LISTS headers)
      get_filename_component(folder ${view}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${header} ${view}/${header} SYMBOLIC COPY_ON_ERROR)
    endforeach()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${view})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${view})
  else()
    target_include_directories(${target} PUBLIC ${view})
  endif()
endfunction()

# A quoted include is looked up beside the including file first, so "../setup/setupunit.h" would
# reach any header of the tree past the published folders. The build refuses such an include in
# every source of src/ and tests/; it checks again whenever one of them changes.
function(mk_refuse_parent_includes)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.c
       ${PROJECT_SOURCE_DIR}/tests/*.h ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.c)
  set(stamp ${CMAKE_BINARY_DIR}/parent-includes.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking that no include climbs out of its folder" VERBATIM)
  add_custom_target(mk_parent_includes ALL DEPENDS ${stamp})
endfunction()
