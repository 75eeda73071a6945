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
